// What the window's hand-painted charts cost: a paint, and a relayout (a resize), of a history of
// 1,000 commits in five lines with the shown commit marked, and of 60 languages' stacked bars.
// Runs under the offscreen platform.
#include "LineChart.h"
#include "StackedBarChart.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QResizeEvent>

#include <cstdlib>

namespace {

constexpr int Commits = 1000;
constexpr int Languages = 60;

void FillHistory(LineChart &chart)
{
    LineChart::TimeAxis time;
    time.min = 0;
    // The points below sit 3600e3 apart and the last is number 999, so a range of 1,000 steps
    // holds the whole history with one step to spare.
    time.max = double(Commits) * 3600e3;
    time.format = QStringLiteral("yyyy-MM-dd");
    time.title = QStringLiteral("Commit date");
    chart.setTimeAxis(time);
    LineChart::ValueAxis lines;
    lines.title = QStringLiteral("Lines");
    // The tallest value on the left is 999 * 2000 = 1,998,000, in kind 0, so 2.1e6 leaves a little
    // room above it.
    lines.max = 2.1e6;
    chart.setValueAxis(LineChart::Side::Left, lines);
    LineChart::ValueAxis share;
    share.title = QStringLiteral("Comments %");
    share.max = 100;
    share.nice = false;
    share.decimals = 1;
    chart.setValueAxis(LineChart::Side::Right, share);
    std::vector<LineChart::Series> series;
    for (int kind = 0; kind < 5; ++kind) {
        // Kinds 0 to 3 climb on the left axis, each flatter than the one before; kind 4 is a
        // sawtooth of 0 to 99 on the right axis, whose maximum is 100.
        LineChart::Series line{QStringLiteral("Kind %1").arg(kind), QPen(QColor::fromHsv(kind * 60, 255, 160), 2), 4,
                               kind < 4 ? LineChart::Side::Left : LineChart::Side::Right, {}};
        for (int i = 0; i < Commits; ++i)
            line.points.append({double(i) * 3600e3, kind < 4 ? double(i * 2000 / (kind + 1)) : double(i % 100)});
        series.push_back(std::move(line));
    }
    chart.setSeries(std::move(series));
    chart.setMarker(double(Commits / 2) * 3600e3, QStringLiteral("Shown commit"), QPen(Qt::red, 2));
}

void FillBars(StackedBarChart &chart)
{
    QStringList names;
    std::vector<StackedBarChart::Stack> stacks(4);
    for (int kind = 0; kind < 4; ++kind)
        stacks[size_t(kind)] = {QStringLiteral("Kind %1").arg(kind), QColor::fromHsv(kind * 60, 255, 160), {}};
    for (int i = 0; i < Languages; ++i) {
        names.append(QStringLiteral("Language %1").arg(i));
        // Each name gets one value in each of the four stacks, which keeps the lists equally long.
        // Language 0 gets 60000, 30000, 20000 and 15000; language 59 gets 1000, 500, 333 and 250.
        for (int kind = 0; kind < 4; ++kind)
            stacks[size_t(kind)].values.append(double((Languages - i) * 1000 / (kind + 1)));
    }
    chart.setData(names, std::move(stacks));
}

// Widgets need an application; the benchmark library's own main runs before any exists.
void ensureApplication()
{
    if (QApplication::instance())
        return;
    // The zero keeps a platform the caller has already set. This has to run before the
    // QApplication is built, which picks its platform then.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // QApplication holds on to argc by reference and to argv, so both must live as long as it
    // does; hence the statics.
    static int argc = 1;
    static char name[] = "vnto_bench_charts";
    static char *argv[] = {name, nullptr};
    static QApplication application(argc, argv);
}

template <class Chart>
void Paint(benchmark::State &state, void (*fill)(Chart &))
{
    ensureApplication();
    Chart chart;
    chart.resize(900, 320);
    fill(chart);
    // Made once, outside the timed loop, at the chart's own size, so each pass paints the whole
    // widget.
    QImage image(chart.size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        chart.render(&image);
        benchmark::DoNotOptimize(image.constBits());
    }
}

template <class Chart>
void Relayout(benchmark::State &state, void (*fill)(Chart &))
{
    ensureApplication();
    Chart chart;
    chart.resize(900, 320);
    fill(chart);
    // A hidden widget defers its resize events: the event goes in by hand, as a shown one's would.
    QResizeEvent wider(QSize(901, 320), QSize(900, 320));
    QResizeEvent narrower(QSize(900, 320), QSize(901, 320));
    bool wide = false;
    for (auto _ : state) {
        // The width has to change on each pass, since a resize to the current size does nothing:
        // 900 to 901 first, then back.
        wide = !wide;
        chart.resize(wide ? 901 : 900, 320);
        // sendEvent delivers at once and leaves ownership here, so the two events on the stack can
        // be sent repeatedly; postEvent would take and delete them.
        QCoreApplication::sendEvent(&chart, wide ? &wider : &narrower);
        benchmark::ClobberMemory();
    }
}

void BM_HistoryPaint(benchmark::State &state) { Paint<LineChart>(state, &FillHistory); }
void BM_HistoryRelayout(benchmark::State &state) { Relayout<LineChart>(state, &FillHistory); }
void BM_LanguagesPaint(benchmark::State &state) { Paint<StackedBarChart>(state, &FillBars); }
void BM_LanguagesRelayout(benchmark::State &state) { Relayout<StackedBarChart>(state, &FillBars); }

BENCHMARK(BM_HistoryPaint)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HistoryRelayout)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LanguagesPaint)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LanguagesRelayout)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
