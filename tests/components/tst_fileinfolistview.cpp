/*
 * Checks the tree widget that shows a file's version information as rows of caption and value. The
 * tests fill it either by giving it a parent or by calling SetFileName, then read it back through
 * RowCaption, RowValue and the column widths. The helpers column() and headers() turn the visible
 * contents into string lists, so a whole column is compared at once. A missing file raises
 * EVntoError and leaves the earlier rows in place.
 */
#include "o_FileInfoListView.h"

#include "Exceptions.h"

#include <QCoreApplication>
#include <QTest>

namespace {

QString fixture(const char *name)
{
    return QStringLiteral(VNTO_FIXTURES "/") + QString::fromLatin1(name);
}

// Captions are compared exactly and in row order, including the uneven spacing of "CompanyName"
// and "FileName" beside "File Version".
const QStringList captions{QStringLiteral("CompanyName"),      QStringLiteral("File Description"),
                           QStringLiteral("FileName"),         QStringLiteral("File Version"),
                           QStringLiteral("Internal Name"),    QStringLiteral("Legal Copyright"),
                           QStringLiteral("Legal TradeMarks"), QStringLiteral("Original Filename"),
                           QStringLiteral("Product Name"),     QStringLiteral("Product Version")};

// Passing 0 for which collects the captions; any other number collects the values.
QStringList column(const TqzFileInfoListView &view, int which)
{
    QStringList out;
    for (int row = 0; row < view.topLevelItemCount(); ++row)
        out << (which == 0 ? view.RowCaption(row) : view.RowValue(row));
    return out;
}

QStringList headers(const TqzFileInfoListView &view)
{
    QStringList out;
    for (int c = 0; c < view.columnCount(); ++c)
        out << view.headerItem()->text(c);
    return out;
}

} // namespace

class TestFileInfoListView : public QObject
{
    Q_OBJECT

private slots:
    void unplacedListHasNoColumnsOrRows();
    void placingOnAWindowFillsTheRows();
    void fileNameShowsItsValues();
    void columnsAreHalfTheWidth_data();
    void columnsAreHalfTheWidth();
    void reparentingRebuildsAndUndoesColumnWidths();
    void missingFileRaisesAndKeepsTheRows_data();
    void missingFileRaisesAndKeepsTheRows();
    void blankNameShowsTheRunningExecutable_data();
    void blankNameShowsTheRunningExecutable();
};

// A list with neither a parent nor a file name stays empty, and asking for a row that does not
// exist gives an empty string.
void TestFileInfoListView::unplacedListHasNoColumnsOrRows()
{
    TqzFileInfoListView view;
    QCOMPARE(view.columnCount(), 0);
    QCOMPARE(view.topLevelItemCount(), 0);
    QCOMPARE(view.size(), QSize(254, 166));
    QVERIFY(!view.rootIsDecorated());
    QCOMPARE(view.RowCaption(0), QString());
}

void TestFileInfoListView::placingOnAWindowFillsTheRows()
{
    // The window is declared before the view so that the view is destroyed first and detaches
    // itself. In the other order the window would try to delete a child that lives on the stack.
    QWidget window;
    TqzFileInfoListView view;
    view.setParent(&window);
    QCOMPARE(headers(view), QStringList({QStringLiteral("Key"), QStringLiteral("Value")}));
    QCOMPARE(column(view, 0), captions);
    QCOMPARE(column(view, 1), QStringList(10, QString()));

    // Passing the parent to the constructor must fill the rows just as a later setParent does.
    const TqzFileInfoListView bornOnAWindow(&window);
    QCOMPARE(column(bornOnAWindow, 0), captions);
}

// Row 3 is the reader's file name; Comments is not shown.
void TestFileInfoListView::fileNameShowsItsValues()
{
    // The view has no parent here, so SetFileName has to build the rows by itself.
    TqzFileInfoListView view;
    const QString file = fixture("versioned32.dll");
    view.SetFileName(file);
    QCOMPARE(view.property("FileName").toString(), file);
    QCOMPARE(column(view, 0), captions);
    QCOMPARE(column(view, 1),
             QStringList({QStringLiteral("First Company"), QString(), file, QStringLiteral("1.0.25.6"),
                          QString(), QStringLiteral("Copyright First"), QStringLiteral("Mark First"),
                          QStringLiteral("first.dll"), QStringLiteral("First Product"),
                          QStringLiteral("1.0.25.0")}));
}

void TestFileInfoListView::columnsAreHalfTheWidth_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("half");
    // Halves are rounded down: 247 / 2 gives 123 and 1 / 2 gives 0.
    QTest::newRow("odd") << 247 << 123;
    QTest::newRow("default") << 254 << 127;
    QTest::newRow("narrow") << 1 << 0;
}

void TestFileInfoListView::columnsAreHalfTheWidth()
{
    QFETCH(int, width);
    QFETCH(int, half);
    QWidget window;
    TqzFileInfoListView view(&window);
    view.resize(width, 166);
    view.SetFileName(fixture("versioned64.dll"));
    window.show();
    // Waiting lets the show and layout events run before the widths are compared.
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(view.columnWidth(0), half);
    QCOMPARE(view.columnWidth(1), half);
}

void TestFileInfoListView::reparentingRebuildsAndUndoesColumnWidths()
{
    QWidget first, second;
    TqzFileInfoListView view(&first);
    view.SetFileName(fixture("versioned64.dll"));
    // Both widths differ from 127, half of the default 254, so the checks below can tell that they
    // were reset.
    view.setColumnWidth(0, 100);
    view.setColumnWidth(1, 135);
    // The edited text must vanish too, which shows that changing the parent refills the rows and
    // does more than resize the columns.
    view.topLevelItem(0)->setText(1, QStringLiteral("edited"));
    view.setParent(&second);
    QCOMPARE(view.columnWidth(0), 127);
    QCOMPARE(view.columnWidth(1), 127);
    QCOMPARE(view.RowValue(0), QStringLiteral("First Company"));
}

void TestFileInfoListView::missingFileRaisesAndKeepsTheRows_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("missing") << QStringLiteral("/no/such/dir/missing.exe");
    // The blanks must survive in both FileName() and the message, which therefore has two spaces
    // before "file".
    QTest::newRow("kept untrimmed") << QStringLiteral(" missing.exe ");
    QTest::newRow("folder") << QStringLiteral(VNTO_FIXTURES);
}

void TestFileInfoListView::missingFileRaisesAndKeepsTheRows()
{
    QFETCH(QString, name);
    TqzFileInfoListView view;
    view.SetFileName(fixture("versioned64.dll"));
    // This copy of the value column is what the view must still show after the failed assignment.
    const QStringList before = column(view, 1);
    try {
        view.SetFileName(name);
        // QFAIL records the failure and returns from the test, so the checks after the handler run
        // only when the exception was raised.
        QFAIL("no exception");
    } catch (const EVntoError &e) {
        QCOMPARE(e.message(), QStringLiteral("%1 file does not exist!").arg(name));
    }
    // The view already reports the rejected name while its rows still describe the earlier file,
    // so after an error the two disagree.
    QCOMPARE(view.FileName(), name);
    QCOMPARE(column(view, 0), captions);
    QCOMPARE(column(view, 1), before);
}

void TestFileInfoListView::blankNameShowsTheRunningExecutable_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("empty") << QString();
    QTest::newRow("blanks") << QStringLiteral("   ");
}

void TestFileInfoListView::blankNameShowsTheRunningExecutable()
{
    QFETCH(QString, name);
    TqzFileInfoListView view;
    view.SetFileName(name);
    // Unlike TqzFileInfo, the view returns the blank name as given; the path of the executable
    // appears only in row 2.
    QCOMPARE(view.FileName(), name);
    QCOMPARE(view.RowValue(2), QCoreApplication::applicationFilePath());
    QCOMPARE(view.RowValue(0), QStringLiteral("Quzamo"));
    QCOMPARE(view.RowValue(9), QStringLiteral("1.0.25.0"));
}

// Widgets need a QApplication, which QTEST_MAIN creates when the GUI and widgets modules are in
// use.
QTEST_MAIN(TestFileInfoListView)
#include "tst_fileinfolistview.moc"
