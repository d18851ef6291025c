// Header-click sorting of the sortable list view at 100,000 rows: text order, a numeric handler,
// and the reversal of an already sorted column. Then the model-backed view the Detailed View
// uses, filled and sorted at 100,000 and 1,000,000 rows of the Detailed View's shape, against
// its targets. Runs under the offscreen platform.
#include "NumberFormat.h"
#include "SortListViews.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace {

constexpr int Rows = 100000;
constexpr int Columns = 10;

void Fill(TSortListView &view)
{
    for (int column = 0; column < Columns; ++column)
        view.AddColumn(QString::number(column), 60);
    QList<QTreeWidgetItem *> rows;
    rows.reserve(Rows);
    for (int i = 0; i < Rows; ++i) {
        // Scrambled but repeatable cells: names, counts and a few duplicates.
        QStringList cells{QStringLiteral("Unit%1").arg((i * 7919) % Rows)};
        for (int column = 1; column < Columns; ++column)
            cells << QString::number((i * 31 + column * 17) % 5000);
        rows << new QTreeWidgetItem(cells);
    }
    view.addTopLevelItems(rows);
}

void NumericHandler(QObject *, int ColIndex, const QString &Str1, const QString &Str2, int &Res, bool &Handled)
{
    if (ColIndex == 0)
        return;
    const int a = Str1.toInt();
    const int b = Str2.toInt();
    Res = a == b ? 0 : (a > b ? 1 : -1);
    Handled = true;
}

// Each iteration clicks two different columns, so every click is a full sort from another order.
void SortClicks(benchmark::State &state, int first, int second, bool handler)
{
    TSortListView view;
    Fill(view);
    if (handler)
        view.SetOnCustomSort(NumericHandler);
    view.resize(800, 600);
    view.show();
    QCoreApplication::processEvents();
    for (auto _ : state) {
        view.SortColumnClick(first);
        QCoreApplication::processEvents();
        view.SortColumnClick(second);
        QCoreApplication::processEvents();
    }
    state.counters["rows"] = Rows;
    state.SetItemsProcessed(int64_t(state.iterations()) * 2 * Rows);
}

void BM_SortAsText(benchmark::State &state) { SortClicks(state, 0, 1, false); }
void BM_SortWithNumericHandler(benchmark::State &state) { SortClicks(state, 2, 3, true); }
// A second click on the same column: the reversal of sorted rows.
void BM_ReverseSortedColumn(benchmark::State &state) { SortClicks(state, 0, 0, false); }

BENCHMARK(BM_SortAsText)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SortWithNumericHandler)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReverseSortedColumn)->Unit(benchmark::kMillisecond);

// Rows shaped as the Detailed View's: a name, five counts and four "%8.2f" percentages, formatted
// when asked; counts and percentages sort by keys as the window's rows do.
class DetailLikeRows : public TSortRowSource
{
public:
    explicit DetailLikeRows(int count)
        : m_count(count)
    {
    }
    int Count() const override { return m_count; }
    QStringList Cells(int source) const override
    {
        QStringList cells{Cell(source, 0)};
        const auto c = counts(source);
        for (qint64 value : c)
            cells << QString::number(value);
        for (int i = 1; i < 5; ++i)
            cells << FormatFixed(percent(c[size_t(i)], c[0]), 8);
        return cells;
    }
    QString Cell(int source, int column) const override
    {
        if (column == 0)
            return QStringLiteral("Unit%1").arg((qint64(source) * 7919) % m_count);
        return Cells(source).value(column);
    }
    bool NumericKeys(int column, std::vector<qint64> &keys) const override
    {
        if (column < 1 || column > 9)
            return false;
        keys.resize(size_t(m_count));
        for (int source = 0; source < m_count; ++source) {
            const auto c = counts(source);
            if (column <= 5) {
                keys[size_t(source)] = c[size_t(column - 1)];
                continue;
            }
            const QString text = QString::number(percent(c[size_t(column - 5)], c[0]), 'f', 2);
            qint64 value = 0;
            for (const QChar ch : text)
                if (ch.isDigit())
                    value = value * 10 + ch.digitValue();
            keys[size_t(source)] = value;
        }
        return true;
    }

private:
    static double percent(qint64 count, qint64 total) { return total > 0 ? double(count) / double(total) * 100.0 : 0.0; }
    std::array<qint64, 5> counts(int source) const
    {
        const qint64 normal = (qint64(source) * 31) % 400, mixed = source % 7, comment = (source * 13) % 50,
                     empty = (source * 5) % 60;
        return {normal + mixed + comment + empty, normal, mixed, comment, empty};
    }
    int m_count;
};

double residentMegabytes()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields.at(1).toDouble() * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0) : 0;
}

// Milliseconds of one step and the paint that follows it, best of `rounds`.
template <class Step>
double bestMs(int rounds, Step step)
{
    double best = 1e300;
    for (int round = 0; round < rounds; ++round) {
        QElapsedTimer timer;
        timer.start();
        step();
        QCoreApplication::processEvents();
        best = std::min(best, timer.nsecsElapsed() / 1e6);
    }
    return best;
}

// The Detailed View's steps at one size: fill, fill that follows a kept sort, and a header click
// on every column (each from the order another column left, so every click is a full sort).
bool MeasureModelView(int rows, int rounds)
{
    static const char *const captions[] = {"FileName", "Total", "Normal", "Mixed", "Comment",
                                           "Empty", "Normal%", "Mixed%", "Com.%", "Empty%"};
    const double before = residentMegabytes();
    TSortModelView view;
    for (const char *caption : captions)
        view.AddColumn(QString::fromLatin1(caption), 65);
    view.resize(900, 600);
    view.show();
    QCoreApplication::processEvents();

    const double fill = bestMs(rounds, [&] { view.SetRowSource(std::make_unique<DetailLikeRows>(rows)); });
    const double filled = residentMegabytes();
    std::printf("\nmodel view, %d rows (best of %d)\n", rows, rounds);
    std::printf("  %-34s %9.1f ms\n", "fill", fill);
    double worstSort = 0;
    for (int column = 0; column < 10; ++column) {
        double best = 1e300;
        for (int round = 0; round < rounds; ++round) {
            view.SortColumnClick(column == 0 ? 1 : 0);
            QCoreApplication::processEvents();
            best = std::min(best, bestMs(1, [&] { view.SortColumnClick(column); }));
        }
        worstSort = std::max(worstSort, best);
        std::printf("  sort by %-26s %9.1f ms\n", captions[column], best);
    }
    const double reverse = bestMs(rounds, [&] { view.SortColumnClick(view.LastSortIndex()); });
    std::printf("  %-34s %9.1f ms\n", "reverse the sorted column", reverse);
    view.SortColumnClick(0);
    const double keptFill = bestMs(rounds, [&] {
        view.SetRowSource(std::make_unique<DetailLikeRows>(rows));
        view.SortRows();
    });
    std::printf("  %-34s %9.1f ms\n", "fill, then the kept sort by name", keptFill);
    if (rows > 100000) {
        // Smaller lists fit in what the list view benchmarks above freed, so only this one shows.
        std::printf("  %-34s %9.1f MB\n", "resident growth with the rows", filled - before);
        return true;
    }
    const bool met = fill <= 200 && keptFill <= 200 && worstSort <= 150 && reverse <= 150;
    std::printf("target: fill at most 200 ms (%.1f, kept sort %.1f), any sort at most 150 ms (worst %.1f): %s\n",
                fill, keptFill, worstSort, met ? "met" : "MISSED");
    return met;
}

} // namespace

int main(int argc, char **argv)
{
    if (!std::getenv("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    MeasureModelView(100000, 3);
    MeasureModelView(1000000, 2);
    return 0;
}
