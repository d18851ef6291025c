// Header-click sorting of the sortable list view at 100,000 rows: text order, a numeric handler,
// and the reversal of an already sorted column. Runs under the offscreen platform.
#include "SortListViews.h"

#include <benchmark/benchmark.h>

#include <QApplication>

#include <cstdlib>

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
    return 0;
}
