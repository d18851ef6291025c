/*
 * Drives a TSortListView through header clicks and direct calls, then checks the row order, the
 * remembered sort column and direction, and the arrow pictures in the header. Fixture builds a
 * shown two-column list, ClickHeader turns a column number into a real mouse click, and Column
 * reads the displayed order back as text. Results depend on click history: a click on a new column
 * sorts ascending, a repeated click flips the direction, and equal rows keep the order the
 * previous sort left. The arrow tests compare the bitmaps, and the image list cells built from
 * them, with one pair of shape tables.
 */
#include "SortListViews.h"

#include <QFile>
#include <QHeaderView>
#include <QSignalSpy>
#include <QTest>

#include <memory>
#include <stdexcept>

namespace {

// qRgb sets alpha to 255, so comparing with this value also demands a fully opaque pixel.
const QRgb ArrowColour = qRgb(172, 168, 153);

// First and last arrow column of each of the six rows; an empty row has first > last.
using ArrowRows = QList<QPair<int, int>>;
// The tip is the single pixel at column 4 of row 0, and the base fills columns 0 to 8 in row 4.
// Row 5 is empty.
const ArrowRows UpRows{{4, 4}, {3, 5}, {2, 6}, {1, 7}, {0, 8}, {1, 0}};
const ArrowRows DownRows{{1, 0}, {0, 8}, {1, 7}, {2, 6}, {3, 5}, {4, 4}};

// The range checks must come before rows.at(y), because arrowCells passes coordinates outside the
// shape: in a 16 x 16 cell, pixel (0, 0) becomes (-3, -5).
bool InArrow(const ArrowRows &rows, int x, int y)
{
    return x >= 0 && x < 9 && y >= 0 && y < 6 && x >= rows.at(y).first && x <= rows.at(y).second;
}

void ClickHeader(TSortListView &view, int column)
{
    // Aims at the middle of the section, since a press close to a section border can start a
    // column resize instead of a click.
    QHeaderView *header = view.header();
    const QPoint centre(header->sectionViewportPosition(column) + header->sectionSize(column) / 2, header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier, centre);
}

QStringList Column(const TSortListView &view, int column)
{
    QStringList cells;
    for (int row = 0; row < view.RowCount(); ++row)
        cells << view.CellText(row, column);
    return cells;
}

// A shown list with a caption column and a count column.
struct Fixture {
    TSortListView view;
    // Only the addresses matter: they identify a row after sorting, even where two rows show the
    // same text.
    int tags[4] = {0, 1, 2, 3};

    // The default rows hold a pair equal but for case ("A", "a"), a tie in the counts ("20"
    // twice), and numbers whose text order differs from their numeric order.
    explicit Fixture(const QList<QPair<QString, QString>> &rows = {
                         {QStringLiteral("b"), QStringLiteral("20")},
                         {QStringLiteral("A"), QStringLiteral("100")},
                         {QStringLiteral("c"), QStringLiteral("3")},
                         {QStringLiteral("a"), QStringLiteral("20")}})
    {
        view.AddColumn(QStringLiteral("Name"), 80);
        view.AddColumn(QStringLiteral("Count"), 60);
        // There are four tags, so a fifth or later row gets null instead of an address past the
        // array.
        for (int i = 0; i < rows.size(); ++i)
            view.AddRow(rows.at(i).first, {rows.at(i).second}, i < 4 ? &tags[i] : nullptr);
        view.resize(300, 200);
        view.show();
    }
};

} // namespace

class TestSortListView : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void clickSequenceTogglesAndMovesArrow();
    void textOrder_data();
    void textOrder();
    void handlerLeavesColumnUnhandled();
    void emptyListChangesOnlyState();
    void stateSurvivesClearAndRefill();
    void throwingHandlerKeepsRows();
    void arrowResources_data();
    void arrowResources();
    void arrowCells_data();
    void arrowCells();
    void suppliedImageListGrowsByThree();
};

void TestSortListView::clickSequenceTogglesAndMovesArrow()
{
    Fixture f;
    QVERIFY(QTest::qWaitForWindowExposed(&f.view));
    TSortListView &view = f.view;
    QCOMPARE(view.LastSortIndex(), -1);
    QVERIFY(view.LastSortAsc());
    // Index 0 of the view's own image list is a blank picture, so the arrows start at 1.
    QCOMPARE(view.IndexUp(), 1);
    QCOMPARE(view.IndexDown(), 2);
    view.setCurrentItem(view.topLevelItem(0));  // "b"

    ClickHeader(view, 0);
    QCOMPARE(view.LastSortIndex(), 0);
    QVERIFY(view.LastSortAsc());
    // "A" and "a" compare equal, and "A" was added first, so it stays in front.
    QCOMPARE(Column(view, 0), (QStringList{"A", "a", "b", "c"}));
    QCOMPARE(view.ColumnImageIndex(0), view.IndexUp());
    QVERIFY(!view.headerItem()->icon(0).isNull());
    // The current item follows its row: "b" was made current at row 0 and now stands at row 2.
    QCOMPARE(view.currentItem()->text(0), QStringLiteral("b"));
    QVERIFY(view.currentItem()->isSelected());

    ClickHeader(view, 0);
    QVERIFY(!view.LastSortAsc());
    // Descending order is not the ascending list read backwards, which would give c, b, a, A. The
    // tie between "A" and "a" keeps its order.
    QCOMPARE(Column(view, 0), (QStringList{"c", "b", "A", "a"}));
    QCOMPARE(view.ColumnImageIndex(0), view.IndexDown());

    ClickHeader(view, 0);
    QVERIFY(view.LastSortAsc());
    QCOMPARE(Column(view, 0), (QStringList{"A", "a", "b", "c"}));
    QCOMPARE(view.ColumnImageIndex(0), view.IndexUp());

    // A new column starts ascending and takes the arrow away from the old one.
    ClickHeader(view, 1);
    QCOMPARE(view.LastSortIndex(), 1);
    QVERIFY(view.LastSortAsc());
    QCOMPARE(view.ColumnImageIndex(0), -1);
    QVERIFY(view.headerItem()->icon(0).isNull());
    QCOMPARE(view.ColumnImageIndex(1), view.IndexUp());
    // Counts compare as text, so "100" comes before "20" and "20" before "3". The two "20" rows,
    // "a" and "b", keep the order of the preceding name sort, which leaves column 0 looking
    // unchanged.
    QCOMPARE(Column(view, 1), (QStringList{"100", "20", "20", "3"}));
    QCOMPARE(Column(view, 0), (QStringList{"A", "a", "b", "c"}));
    // Item data travels with its row.
    QCOMPARE(view.RowData(0), &f.tags[1]);
    // "c" was added third and so carries tags[2]; "A" was added second and carries tags[1].
    QCOMPARE(view.RowData(3), &f.tags[2]);
}

void TestSortListView::textOrder_data()
{
    QTest::addColumn<QStringList>("cells");
    QTest::addColumn<QStringList>("ascending");
    QTest::addColumn<QStringList>("descending");

    QTest::newRow("numbers as text") << QStringList{"20", "100", "3"} << QStringList{"100", "20", "3"}
                                     << QStringList{"3", "20", "100"};
    // A prefix sorts before longer text, and digits compare one character at a time: '1' is less
    // than '9', so "Unit10" precedes "Unit9".
    QTest::newRow("digits as text") << QStringList{"Unit9", "Unit10", "Unit"} << QStringList{"Unit", "Unit10", "Unit9"}
                                    << QStringList{"Unit9", "Unit10", "Unit"};
    // Equal rows keep the order they had, in both directions.
    QTest::newRow("case equal, stable") << QStringList{"b", "a", "A", "B"} << QStringList{"a", "A", "b", "B"}
                                        << QStringList{"b", "B", "a", "A"};
    // "x" before "_" fits a comparison in upper case: 'X' is 0x58, '_' is 0x5F and 'x' is 0x78.
    // Folding to lower case would put "_" first.
    QTest::newRow("empty cells first") << QStringList{"x", "", "_"} << QStringList{"", "x", "_"}
                                       << QStringList{"_", "x", ""};
    QTest::newRow("one row") << QStringList{"only"} << QStringList{"only"} << QStringList{"only"};
}

void TestSortListView::textOrder()
{
    QFETCH(QStringList, cells);
    QFETCH(QStringList, ascending);
    QFETCH(QStringList, descending);

    TSortListView view;
    view.AddColumn(QStringLiteral("Name"), 80);
    for (const QString &cell : cells)
        view.AddRow(cell);
    // The second call sorts the result of the first, not the rows as added. For the cells b, a, A,
    // B that decides which of two equal rows leads in the descending list.
    view.SortColumnClick(0);
    QCOMPARE(Column(view, 0), ascending);
    view.SortColumnClick(0);
    QCOMPARE(Column(view, 0), descending);
}

void TestSortListView::handlerLeavesColumnUnhandled()
{
    const QList<QPair<QString, QString>> rows{{"b", "9"}, {"a", "10"}, {"B", "100"}, {"c", "9"}};
    Fixture plain(rows);
    Fixture handled(rows);
    int calls = 0;
    // Collected with &&, so a single call that arrives with a leftover Res or Handled keeps this
    // false to the end.
    bool enteredClean = true;
    handled.view.SetOnCustomSort([&](QObject *Sender, int ColIndex, const QString &Str1, const QString &Str2, int &Res,
                                     bool &Handled) {
        ++calls;
        enteredClean = enteredClean && Sender == &handled.view && Res == 0 && !Handled;
        // Returning with Handled still false hands the pair to the built-in text order, which is
        // why column 0 must match the view without a handler.
        if (ColIndex != 1)
            return;
        // The handler answers for ascending order only and never learns the direction; the view
        // turns the result round for a descending sort.
        const int a = Str1.toInt();
        const int b = Str2.toInt();
        Res = a == b ? 0 : (a > b ? 1 : -1);
        Handled = true;
    });

    ClickHeader(plain.view, 0);
    ClickHeader(handled.view, 0);
    QVERIFY(calls > 0);
    QVERIFY(enteredClean);
    QCOMPARE(Column(handled.view, 0), Column(plain.view, 0));
    QCOMPARE(Column(handled.view, 0), (QStringList{"a", "b", "B", "c"}));

    ClickHeader(handled.view, 1);
    // As text this would be 10, 100, 9, 9. The tied "9" rows are "b" and "c", in the order the
    // name sort left them.
    QCOMPARE(Column(handled.view, 1), (QStringList{"9", "9", "10", "100"}));
    QCOMPARE(Column(handled.view, 0), (QStringList{"b", "c", "a", "B"}));
    ClickHeader(handled.view, 1);
    QCOMPARE(Column(handled.view, 1), (QStringList{"100", "10", "9", "9"}));
    QCOMPARE(Column(handled.view, 0), (QStringList{"B", "a", "b", "c"}));
    QVERIFY(enteredClean);
}

void TestSortListView::emptyListChangesOnlyState()
{
    Fixture f(QList<QPair<QString, QString>>{});
    QVERIFY(QTest::qWaitForWindowExposed(&f.view));
    // Taking rows out and putting them back would emit rowsInserted, so a count of zero shows that
    // sorting an empty list inserts nothing.
    QSignalSpy rowsInserted(f.view.model(), &QAbstractItemModel::rowsInserted);
    ClickHeader(f.view, 1);
    QCOMPARE(f.view.LastSortIndex(), 1);
    QVERIFY(f.view.LastSortAsc());
    QCOMPARE(f.view.ColumnImageIndex(1), f.view.IndexUp());
    ClickHeader(f.view, 1);
    QVERIFY(!f.view.LastSortAsc());
    QCOMPARE(f.view.ColumnImageIndex(1), f.view.IndexDown());
    QCOMPARE(f.view.RowCount(), 0);
    QCOMPARE(rowsInserted.count(), 0);
}

void TestSortListView::stateSurvivesClearAndRefill()
{
    Fixture f;
    ClickHeader(f.view, 1);
    f.view.ClearRows();
    QCOMPARE(f.view.RowCount(), 0);
    QCOMPARE(f.view.ColumnCount(), 2);
    QCOMPARE(f.view.LastSortIndex(), 1);
    QCOMPARE(f.view.ColumnImageIndex(1), f.view.IndexUp());

    // New rows stand as added until the next click, which reverses the remembered direction.
    f.view.AddRow(QStringLiteral("x"), {QStringLiteral("1")});
    f.view.AddRow(QStringLiteral("y"), {QStringLiteral("2")});
    QCOMPARE(Column(f.view, 1), (QStringList{"1", "2"}));
    // Column 1 is still remembered as ascending from before ClearRows, so this click counts as a
    // repeat and sorts descending.
    ClickHeader(f.view, 1);
    QVERIFY(!f.view.LastSortAsc());
    QCOMPARE(Column(f.view, 1), (QStringList{"2", "1"}));

    // SortRows puts them in the order the arrow shows and leaves the state alone.
    f.view.AddRow(QStringLiteral("z"), {QStringLiteral("3")});
    QCOMPARE(Column(f.view, 1), (QStringList{"2", "1", "3"}));
    // Unlike a click, SortRows does not flip the direction: 2, 1, 3 becomes 3, 2, 1 under the
    // descending order already in force.
    f.view.SortRows();
    QCOMPARE(Column(f.view, 1), (QStringList{"3", "2", "1"}));
    QVERIFY(!f.view.LastSortAsc());
    QCOMPARE(f.view.ColumnImageIndex(1), f.view.IndexDown());
    Fixture unsorted;
    // With no sort column chosen yet, SortRows has nothing to follow and leaves the rows as added.
    unsorted.view.SortRows();
    QCOMPARE(Column(unsorted.view, 0), (QStringList{"b", "A", "c", "a"}));
    QCOMPARE(unsorted.view.LastSortIndex(), -1);

    QCOMPARE(f.view.ColumnCaption(0), QStringLiteral("Name"));
    QCOMPARE(f.view.ColumnCaption(1), QStringLiteral("Count"));
    QCOMPARE(f.view.ColumnCaption(2), QString());
    QCOMPARE(f.view.CellText(5, 0), QString());
    // Row 0 exists here but was added without data, so null means "no data" and not "no such row".
    QCOMPARE(f.view.RowData(0), nullptr);
}

void TestSortListView::throwingHandlerKeepsRows()
{
    Fixture f;
    f.view.SetOnCustomSort([](QObject *, int, const QString &, const QString &, int &, bool &) {
        throw std::runtime_error("handler failed");
    });
    // Called directly instead of through a mouse click, because Qt does not support exceptions
    // passing through its event delivery.
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, f.view.SortColumnClick(0));
    QCOMPARE(f.view.RowCount(), 4);
    QStringList names = Column(f.view, 0);
    // The order after a failed sort is left open; only the loss or doubling of a row would fail.
    // This sort is case-sensitive, hence "A" before "a".
    names.sort();
    QCOMPARE(names, (QStringList{"A", "a", "b", "c"}));
    // If a sort switches repainting off, it has to switch it on again while the exception unwinds,
    // or the list would stop redrawing.
    QVERIFY(f.view.updatesEnabled());
}

void TestSortListView::arrowResources_data()
{
    QTest::addColumn<QString>("resource");
    QTest::addColumn<ArrowRows>("rows");
    QTest::newRow("up") << QStringLiteral(":/SORT_UP.bmp") << UpRows;
    QTest::newRow("down") << QStringLiteral(":/SORT_DOWN.bmp") << DownRows;
}

void TestSortListView::arrowResources()
{
    QFETCH(QString, resource);
    QFETCH(ArrowRows, rows);

    QFile file(resource);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    QCOMPARE(bytes.left(2), QByteArray("BM"));
    // Reads a little-endian number starting from its highest byte: 09 00 00 00 gives 9. The quint8
    // cast stops a byte above 127 from being sign-extended into the upper bits.
    const auto le = [&](int at, int size) {
        quint32 v = 0;
        for (int i = size - 1; i >= 0; --i)
            v = (v << 8) | quint8(bytes.at(at + i));
        return v;
    };
    // Standard BMP header fields: width at 18, height at 22, bits per pixel at 28 and compression
    // at 30, where 0 means uncompressed.
    QCOMPARE(le(18, 4), 9u);
    QCOMPARE(le(22, 4), 6u);
    QCOMPARE(le(28, 2), 24u);
    QCOMPARE(le(30, 4), 0u);

    const QImage image(resource);
    QCOMPARE(image.size(), QSize(9, 6));
    // A 24-bit bitmap has no alpha, so pixels outside the arrow are magenta here, while arrowCells
    // expects them transparent in the image list.
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 9; ++x)
            QCOMPARE(image.pixel(x, y), InArrow(rows, x, y) ? ArrowColour : qRgb(255, 0, 255));
}

void TestSortListView::arrowCells_data()
{
    QTest::addColumn<QSize>("cell");
    QTest::addColumn<QPoint>("arrowAt");
    // The arrow is centred with integer division: (16 - 9) / 2 = 3 and (16 - 6) / 2 = 5. For 12 x
    // 10 the same sum gives 1 and 2.
    QTest::newRow("16 x 16") << QSize(16, 16) << QPoint(3, 5);
    QTest::newRow("12 x 10") << QSize(12, 10) << QPoint(1, 2);
    QTest::newRow("exact fit") << QSize(9, 6) << QPoint(0, 0);
    // Smaller than the arrow: the offset truncates toward zero and the arrow is cut.
    QTest::newRow("5 x 4") << QSize(5, 4) << QPoint(-2, -1);
}

void TestSortListView::arrowCells()
{
    QFETCH(QSize, cell);
    QFETCH(QPoint, arrowAt);

    TSortListView view;
    // Declared after the view and so destroyed before it; the view has to survive the loss of a
    // supplied list.
    TImageList list(cell.width(), cell.height());
    view.SetSmallImages(&list);
    QCOMPARE(list.Count(), 3);

    const QImage blank = list.Image(0);
    const QImage up = list.Image(view.IndexUp()).convertToFormat(QImage::Format_ARGB32);
    const QImage down = list.Image(view.IndexDown()).convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < cell.height(); ++y) {
        for (int x = 0; x < cell.width(); ++x) {
            QCOMPARE(qAlpha(blank.pixel(x, y)), 0);
            // Shifts a cell pixel into arrow coordinates. In the 16 x 16 cell, (7, 5) becomes (4,
            // 0), the tip of the up arrow; in the 5 x 4 cell, (2, 0) becomes (4, 1), already one
            // row below it.
            const int ax = x - arrowAt.x();
            const int ay = y - arrowAt.y();
            QCOMPARE(up.pixel(x, y), InArrow(UpRows, ax, ay) ? ArrowColour : qRgba(0, 0, 0, 0));
            QCOMPARE(down.pixel(x, y), InArrow(DownRows, ax, ay) ? ArrowColour : qRgba(0, 0, 0, 0));
        }
    }
}

void TestSortListView::suppliedImageListGrowsByThree()
{
    Fixture f;
    TImageList *own = f.view.SmallImages();
    QVERIFY(own);
    QCOMPARE(own->Count(), 3);
    // Turns null when the list is destroyed, which shows that the view deletes its own list once
    // another is supplied.
    QPointer<TImageList> ownWatch(own);

    auto supplied = std::make_unique<TImageList>(16, 16);
    QImage picture(16, 16, QImage::Format_RGB32);
    picture.fill(Qt::green);
    supplied->Add(picture);
    f.view.SetSmallImages(supplied.get());
    QCOMPARE(supplied->Count(), 4);
    // The picture already in the list keeps index 0, so the blank goes to 1 and the arrows to 2
    // and 3.
    QCOMPARE(f.view.IndexUp(), 2);
    QCOMPARE(f.view.IndexDown(), 3);
    QCOMPARE(f.view.SmallImages(), supplied.get());
    QVERIFY(ownWatch.isNull());
    // Setting the same list again must not append a second set, which would make the count 7.
    f.view.SetSmallImages(supplied.get());
    QCOMPARE(supplied->Count(), 4);

    ClickHeader(f.view, 0);
    QCOMPARE(f.view.headerItem()->icon(0).pixmap(16, 16).toImage().convertToFormat(QImage::Format_ARGB32),
             supplied->Image(2).convertToFormat(QImage::Format_ARGB32));

    // The supplied list is not owned: when it goes, its pictures go from the header.
    supplied.reset();
    QCOMPARE(f.view.SmallImages(), nullptr);
    QVERIFY(f.view.headerItem()->icon(0).isNull());
    // Sorting goes on without pictures: the direction still flips, and only the icon is missing.
    ClickHeader(f.view, 0);
    QVERIFY(!f.view.LastSortAsc());
    QVERIFY(f.view.headerItem()->icon(0).isNull());

    // Back to an own list: the arrows return.
    f.view.SetSmallImages(nullptr);
    QVERIFY(f.view.SmallImages());
    QCOMPARE(f.view.SmallImages()->Count(), 3);
    QCOMPARE(f.view.IndexDown(), 2);
    // The arrow returns without another click, so SetSmallImages itself has to refresh the header
    // from the kept sort state.
    QVERIFY(!f.view.headerItem()->icon(0).isNull());
}

// The moc include that follows is needed because the Q_OBJECT class is defined in this source file
// and not in a header.
QTEST_MAIN(TestSortListView)
#include "tst_sortlistview.moc"
