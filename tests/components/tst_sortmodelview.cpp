/*
 * Checks TSortModelView, which displays rows supplied by a TSortRowSource, largely by running it
 * beside a TSortListView with the same rows and demanding equal text after each click. TableRows
 * is the source, RandomTable makes repeatable rows with many ties, and Shown reads either view
 * into a Table. A column is ordered by numeric keys from the source, by the custom sort handler or
 * by its text, and the tests choose the route through the numericCounts flag and SetOnCustomSort.
 * Ties keep the previous order, so the whole click sequence matters. Small hand-written tables
 * cover the current row, kept sort state, changing columns, exceptions and filtering.
 */
#include "SortListViews.h"

#include <QHeaderView>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTest>

#include <memory>
#include <stdexcept>

namespace {

using Table = QList<QStringList>;

// Rows held as text; column 1 optionally sorts by the number it holds, as an owner's keys do.
class TableRows : public TSortRowSource
{
public:
    TableRows(Table rows, bool numericCounts)
        : m_rows(std::move(rows))
        , m_numericCounts(numericCounts)
    {
    }
    int Count() const override { return int(m_rows.size()); }
    QStringList Cells(int source) const override { return m_rows.at(source); }
    // Returning false leaves `keys` untouched and the column to the handler or the text order.
    // Returning true promises one key per row, in source order.
    bool NumericKeys(int column, std::vector<qint64> &keys) const override
    {
        if (!m_numericCounts || column != 1)
            return false;
        // value(1) yields an empty string for a row without that cell, and toLongLong turns text
        // that is no number into 0, so each row still adds exactly one key.
        for (const QStringList &row : m_rows)
            keys.push_back(row.value(1).toLongLong());
        return true;
    }
    // Points into m_rows, so the address holds only while this source lives. The const_cast serves
    // the void * interface; the tests only read through it.
    void *Data(int source) const override { return const_cast<QStringList *>(&m_rows.at(source)); }
    // Numbered by source index, not by the row on screen, so a tip stays with its row after a
    // sort.
    QString ToolTip(int source) const override { return QStringLiteral("tip %1").arg(source); }

private:
    Table m_rows;
    bool m_numericCounts;
};

// Gives column 1 the same order as the keys of TableRows, so both routes can be held against one
// reference list.
void NumericHandler(QObject *, int ColIndex, const QString &Str1, const QString &Str2, int &Res, bool &Handled)
{
    if (ColIndex != 1)
        return;
    const qint64 a = Str1.toLongLong();
    const qint64 b = Str2.toLongLong();
    // Compares instead of subtracting, because a 64-bit difference may not fit the int result.
    Res = a == b ? 0 : (a > b ? 1 : -1);
    Handled = true;
}

template <class View>
Table Shown(const View &view)
{
    // Rows are read in displayed order, so comparing two of these tables compares the sort
    // results, ties included.
    Table all;
    for (int row = 0; row < view.RowCount(); ++row) {
        QStringList cells;
        for (int column = 0; column < view.ColumnCount(); ++column)
            cells << view.CellText(row, column);
        all << cells;
    }
    return all;
}

void ClickHeader(QTreeView &view, int column)
{
    QHeaderView *header = view.header();
    const QPoint centre(header->sectionViewportPosition(column) + header->sectionSize(column) / 2, header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier, centre);
}

// Names that differ only in case, share prefixes or are empty; counts with many ties.
Table RandomTable(int rows, quint32 seed)
{
    // A fixed seed yields the same table on each run, so a failure can be repeated.
    QRandomGenerator random(seed);
    // Long names that first differ after their eighth character, or only in length there.
    const QStringList names{"a", "A", "b", "Unit9", "Unit10", "unit10", "", "_x", "Zed", "zed", "\u00e9t\u00e9", "~",
                            "Unit_long_b", "UNIT_LONG_A", "unit_long_a2", "unit_lon", "unit_lon\u00e9"};
    Table table;
    // Counts run from 0 to 11 and kinds from 0 to 2. Among 300 rows that is 25 per count on
    // average, enough ties to expose an unstable sort, and "10" against "2" separates text order
    // from numeric order.
    for (int i = 0; i < rows; ++i)
        table << QStringList{names.at(random.bounded(int(names.size()))), QString::number(random.bounded(12)),
                             QString::number(random.bounded(3))};
    return table;
}

// The list view filled with the same rows: the authority on order and arrows.
void FillReference(TSortListView &list, const Table &table)
{
    for (const char *caption : {"Name", "Count", "Kind"})
        list.AddColumn(QString::fromLatin1(caption), 60);
    // The first cell is the row's caption and the others follow as further columns, so the cells
    // line up with those of the model view.
    for (const QStringList &row : table)
        list.AddRow(row.first(), row.mid(1));
}

void FillModel(TSortModelView &view, const Table &table, bool numericCounts)
{
    for (const char *caption : {"Name", "Count", "Kind"})
        view.AddColumn(QString::fromLatin1(caption), 60);
    // The view takes ownership of the source, which holds its own copy of the table.
    view.SetRowSource(std::make_unique<TableRows>(table, numericCounts));
}

} // namespace

class TestSortModelView : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void ordersAsTheListView_data();
    void ordersAsTheListView();
    void clicksMoveTheArrowAsTheListView();
    void currentRowFollowsItsRow();
    void keptSortAppliesToNewRows();
    void columnsComeAndGoKeepingTheRest();
    void throwingHandlerKeepsRows();
    void cellsAndRoles();
    void filteredRowsSortWithTheirCurrentRow_data();
    void filteredRowsSortWithTheirCurrentRow();
};

void TestSortModelView::ordersAsTheListView_data()
{
    QTest::addColumn<QList<int>>("clicks");
    QTest::addColumn<bool>("numericKeys");
    QTest::newRow("text, then reversed") << QList<int>{0, 0, 0} << false;
    // The same clicks run once with the handler and once with keys; the reference list uses the
    // handler in both cases, so the two routes must agree.
    QTest::newRow("counts by handler") << QList<int>{1, 1} << false;
    QTest::newRow("counts by keys") << QList<int>{1, 1} << true;
    // Ties keep the order the previous sort left.
    QTest::newRow("keys after text, text after keys") << QList<int>{0, 1, 2, 1, 0, 2, 2} << true;
    // Moving to another column starts ascending, so only the last click, the repeated 1, sorts
    // descending.
    QTest::newRow("handler after text") << QList<int>{2, 0, 1, 0, 1, 1} << false;
}

void TestSortModelView::ordersAsTheListView()
{
    QFETCH(QList<int>, clicks);
    QFETCH(bool, numericKeys);
    const Table table = RandomTable(300, 7);
    TSortListView list;
    FillReference(list, table);
    list.SetOnCustomSort(NumericHandler);
    TSortModelView view;
    FillModel(view, table, numericKeys);
    // The handler is set only when the source gives no keys, so each data row tests one numeric
    // route for column 1.
    if (!numericKeys)
        view.SetOnCustomSort(NumericHandler);
    // Before the first click both views must show the rows as added; otherwise ties would already
    // start from different orders.
    QCOMPARE(Shown(view), Shown(list));
    for (int column : clicks) {
        list.SortColumnClick(column);
        view.SortColumnClick(column);
        // Compared after each click, since a wrong tie order could be hidden by a later sort or
        // carried on into it.
        QCOMPARE(Shown(view), Shown(list));
    }
}

void TestSortModelView::clicksMoveTheArrowAsTheListView()
{
    const Table table = RandomTable(20, 3);
    TSortListView list;
    FillReference(list, table);
    list.SetOnCustomSort(NumericHandler);
    TSortModelView view;
    FillModel(view, table, true);
    for (QTreeView *shown : {static_cast<QTreeView *>(&list), static_cast<QTreeView *>(&view)}) {
        shown->resize(300, 200);
        shown->show();
        QVERIFY(QTest::qWaitForWindowExposed(shown));
    }
    QCOMPARE(view.IndexUp(), list.IndexUp());
    QCOMPARE(view.IndexDown(), list.IndexDown());
    // Covers a repeat (0, 0), two changes of column, and three clicks in a row that go ascending,
    // descending, ascending.
    for (int column : {0, 0, 2, 1, 1, 1}) {
        ClickHeader(list, column);
        ClickHeader(view, column);
        QCOMPARE(view.LastSortIndex(), list.LastSortIndex());
        QCOMPARE(view.LastSortAsc(), list.LastSortAsc());
        for (int c = 0; c < 3; ++c) {
            QCOMPARE(view.ColumnImageIndex(c), list.ColumnImageIndex(c));
            // The header icon comes from the model's decoration role, which must be valid for the
            // sorted column alone.
            const QVariant icon = view.model()->headerData(c, Qt::Horizontal, Qt::DecorationRole);
            QCOMPARE(icon.isValid(), c == column);
        }
        QCOMPARE(Shown(view), Shown(list));
    }
    // Clicks outside the columns change nothing.
    view.SortColumnClick(3);
    // -1 lies before the first column and 3 just past the last of three. Neither can be reached by
    // mouse, hence the direct calls.
    view.SortColumnClick(-1);
    QCOMPARE(view.LastSortIndex(), 1);
}

void TestSortModelView::currentRowFollowsItsRow()
{
    TSortModelView view;
    FillModel(view, {{"c", "1", ""}, {"a", "3", ""}, {"b", "2", ""}}, true);
    // Row 2 is "b". Sorting by name gives a, b, c and moves it to row 1; sorting by count gives c,
    // b, a and keeps it there.
    view.SetCurrentRow(2);
    QCOMPARE(view.CurrentRow(), 2);
    view.SortColumnClick(0);
    QCOMPARE(view.CellText(view.CurrentRow(), 0), QStringLiteral("b"));
    QVERIFY(view.selectionModel()->isRowSelected(view.CurrentRow(), {}));
    // RowData takes a displayed row and has to map it to the source row, or it would return the
    // data of another row after a sort.
    QCOMPARE(static_cast<QStringList *>(view.RowData(view.CurrentRow()))->first(), QStringLiteral("b"));
    view.SortColumnClick(1);
    QCOMPARE(view.CurrentRow(), 1);
    QCOMPARE(view.CellText(1, 0), QStringLiteral("b"));
    // Exactly one selected row shows that the selection moved along and left nothing behind at the
    // old position.
    QCOMPARE(view.selectionModel()->selectedRows().size(), 1);
    view.SetCurrentRow(-1);
    QCOMPARE(view.CurrentRow(), -1);
}

void TestSortModelView::keptSortAppliesToNewRows()
{
    TSortModelView view;
    FillModel(view, {{"x", "1", ""}, {"y", "2", ""}}, true);
    view.SortColumnClick(1);
    // The second click makes the kept direction descending, so the refill below can tell it from
    // the initial ascending state.
    view.SortColumnClick(1);
    view.ClearRows();
    QCOMPARE(view.RowCount(), 0);
    QCOMPARE(view.CellText(0, 0), QString());
    QCOMPARE(view.RowData(0), nullptr);
    QCOMPARE(view.ColumnImageIndex(1), view.IndexDown());

    // New rows stand as they came until SortRows follows the arrow.
    view.SetRowSource(std::make_unique<TableRows>(Table{{"p", "5", ""}, {"q", "7", ""}, {"r", "6", ""}}, true));
    QCOMPARE(Shown(view), (Table{{"p", "5", ""}, {"q", "7", ""}, {"r", "6", ""}}));
    // Follows the kept descending order without flipping it: 5, 7, 6 becomes 7, 6, 5.
    view.SortRows();
    QCOMPARE(Shown(view), (Table{{"q", "7", ""}, {"r", "6", ""}, {"p", "5", ""}}));
    QVERIFY(!view.LastSortAsc());

    TSortModelView unsorted;
    FillModel(unsorted, {{"b", "1", ""}, {"a", "2", ""}}, false);
    // No column has been clicked, so SortRows leaves "b" ahead of "a".
    unsorted.SortRows();
    QCOMPARE(unsorted.CellText(0, 0), QStringLiteral("b"));
}

// The Language and Path columns of one run go away in the next; the rest keep width and arrow.
void TestSortModelView::columnsComeAndGoKeepingTheRest()
{
    TSortModelView view;
    FillModel(view, {{"b", "1", "k"}, {"a", "2", "j"}}, true);
    view.setColumnWidth(0, 123);
    view.SortColumnClick(0);
    // Drops only the third column. The source still holds its cells, yet CellText answers with an
    // empty string for a column the view no longer has.
    view.SetColumnCount(2);
    QCOMPARE(view.ColumnCount(), 2);
    QCOMPARE(view.ColumnCaption(2), QString());
    QCOMPARE(view.CellText(0, 2), QString());
    QCOMPARE(view.columnWidth(0), 123);
    QCOMPARE(view.ColumnImageIndex(0), view.IndexUp());
    // Wider than any style's smallest section (Windows' is near 47 pixels).
    QCOMPARE(view.AddColumn(QStringLiteral("Kind"), 80), 2);
    QCOMPARE(view.columnWidth(2), 80);
    QCOMPARE(view.ColumnCaption(2), QStringLiteral("Kind"));
    // The cell text comes back from the source without a refill. Row 0 is "a" after the name sort,
    // hence its "j".
    QCOMPARE(view.CellText(0, 2), QStringLiteral("j"));
    QCOMPARE(view.ColumnImageIndex(2), -1);
}

void TestSortModelView::throwingHandlerKeepsRows()
{
    TSortModelView view;
    const Table table{{"b", "1", ""}, {"a", "2", ""}, {"c", "0", ""}};
    FillModel(view, table, true);
    view.SetOnCustomSort([](QObject *, int, const QString &, const QString &, int &, bool &) {
        throw std::runtime_error("handler failed");
    });
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, view.SortColumnClick(0));
    // Compared with the exact starting order: a failed sort must leave the rows where they were,
    // not merely keep them all.
    QCOMPARE(Shown(view), table);
    // A column with keys never asks the handler.
    view.SortColumnClick(1);
    QCOMPARE(view.CellText(0, 1), QStringLiteral("0"));
}

void TestSortModelView::cellsAndRoles()
{
    TSortModelView view;
    // The rows differ in length on purpose: the first lacks a third cell, and the second has a
    // fourth that no column shows.
    FillModel(view, {{"b", "1"}, {"a", "2", "x", "beyond"}}, false);
    QCOMPARE(view.CellText(0, 2), QString());
    QCOMPARE(view.CellText(1, 3), QString());
    QCOMPARE(view.CellText(1, -1), QString());
    QCOMPARE(view.ColumnCaption(1), QStringLiteral("Count"));
    const QModelIndex second = view.model()->index(1, 2);
    QCOMPARE(second.data().toString(), QStringLiteral("x"));
    QCOMPARE(second.data(Qt::ToolTipRole).toString(), QStringLiteral("tip 1"));
    QVERIFY(!second.data(Qt::DecorationRole).isValid());
    // RowData reaches the whole source row, including the cell beyond the last column.
    QCOMPARE(*static_cast<QStringList *>(view.RowData(1)), (QStringList{"a", "2", "x", "beyond"}));
    // The model is flat, so a cell has no child rows.
    QCOMPARE(view.model()->rowCount(second), 0);
    QCOMPARE(view.model()->headerData(0, Qt::Vertical), QVariant());
}

void TestSortModelView::filteredRowsSortWithTheirCurrentRow_data()
{
    QTest::addColumn<bool>("numericCounts");
    QTest::newRow("keys") << true;
    QTest::newRow("text") << false;
}

// A filtered model holds fewer rows than its source: a sort that moves the current row must
// still find it by source index (the last source rows lie beyond the filtered count).
void TestSortModelView::filteredRowsSortWithTheirCurrentRow()
{
    QFETCH(bool, numericCounts);
    TSortModelView view;
    // The filter below keeps source rows 2, 3 and 4 ("c", "a", "b") as displayed rows 0 to 2, so
    // source indexes 3 and 4 exceed the displayed count.
    FillModel(view, {{"x", "9", ""}, {"y", "8", ""}, {"c", "1", ""}, {"a", "3", ""}, {"b", "2", ""}}, numericCounts);
    view.SetRowFilter([](const TSortRowSource &rows, int source) { return rows.Cells(source).first() < "x"; });
    QCOMPARE(Shown(view), (Table{{"c", "1", ""}, {"a", "3", ""}, {"b", "2", ""}}));
    // Displayed row 2 is "b", source row 4. After the sort it has to be found again at displayed
    // row 1.
    view.SetCurrentRow(2);
    view.SortColumnClick(1);
    // The counts are single digits, so text and numeric order agree and both data rows share this
    // expectation.
    QCOMPARE(Shown(view), (Table{{"c", "1", ""}, {"b", "2", ""}, {"a", "3", ""}}));
    QCOMPARE(view.CellText(view.CurrentRow(), 0), QStringLiteral("b"));

    // Rows filled later take the filter; an empty filter gives every row back in the sorted order.
    view.SetRowSource(std::make_unique<TableRows>(Table{{"y", "8", ""}, {"a", "3", ""}}, numericCounts));
    QCOMPARE(Shown(view), (Table{{"a", "3", ""}}));
    view.SetRowFilter({});
    // The source lists "y" before "a"; the ascending sort on column 1 still holds and puts 3
    // before 8.
    QCOMPARE(Shown(view), (Table{{"a", "3", ""}, {"y", "8", ""}}));

    view.selectionModel()->select(view.model()->index(0, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    view.selectionModel()->select(view.model()->index(1, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    // Cells are joined by tabs and each row ends with a line feed. The empty third cell still gets
    // its tab, which keeps the columns aligned.
    QCOMPARE(view.SelectedRowsText(), QStringLiteral("a\t3\t\ny\t8\t\n"));
}

QTEST_MAIN(TestSortModelView)
#include "tst_sortmodelview.moc"
