/*
 * Drives the main window through its menu actions, buttons, list headers and shortcuts, and
 * compares what it then shows and writes with values worked out by hand. A typical test writes
 * small sources with known line kinds into a temporary folder, sets the answer the harness will
 * give to the dialog, triggers a command and reads the summary, rows and gauges directly
 * afterwards. The answer must be set before the command is triggered. Expected numbers pass
 * through the system's decimal separator, so the tests hold under a point as well as a comma
 * locale.
 */
#include "f_main.h"
#include "Gauge.h"
#include "MainWindowHarness.h"
#include "o_QZProjectParser.h"
#include "SortListViews.h"
#include "StandardHandler.h"
#include "ui_f_main.h"
#include "VntoConfig.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLocale>
#include <QProgressBar>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The QVERIFY and QCOMPARE macros return from the function they stand in, so on failure they leave
// this helper, mark the test as failed and let the caller go on. They also need the helper to
// return void.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(path));
    QCOMPARE(file.write(bytes), bytes.size());
}

// The marker text keeps a file that cannot be opened apart from an empty one, and shows up in the
// output of a failed comparison.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// A source text of the four line kinds in the C-family and Pascal comment style alike.
QByteArray sourceText(int normal, int mixed, int comment, int empty)
{
    // Each line ends in a line feed, so the file has exactly as many lines as the arguments add up
    // to: sourceText(80, 5, 20, 15) gives 120. The parameters run normal, mixed, comment, empty,
    // which is also the order of the list's columns.
    QByteArray text;
    for (int i = 0; i < normal; ++i)
        text += "x := 1;\n";
    for (int i = 0; i < mixed; ++i)
        text += "x := 1; // why\n";
    for (int i = 0; i < comment; ++i)
        text += "// note\n";
    for (int i = 0; i < empty; ++i)
        text += "\n";
    return text;
}

// The decimal separator every formatted cell is expected to carry in this run.
QString point()
{
    return QLocale::system().decimalPoint();
}

// Replaces every dot in the text, so it is meant for numbers alone: "   66.67 %" becomes "   66,67
// %" under a comma locale and stays as it is under a point.
QString withPoint(QString text)
{
    return text.replace(QLatin1Char('.'), point());
}

// The shared harness, with the steps this test drives.
struct Harness : MainWindowHarness
{
    // Sets the answer for the folder dialog, then triggers the command, by default the Delphi one,
    // which looks for .pas files. The run is over when trigger() returns, so callers read the
    // results at once.
    void runFolder(const QString &folder, QAction *command = nullptr)
    {
        folderAnswer = folder;
        (command ? command : ui().mnuOpenforDelphi)->trigger();
    }


    // The cells as text, in the row order the list has at this moment; after a header click the
    // same call gives the new order.
    QList<QStringList> rows()
    {
        QList<QStringList> all;
        TSortModelView *list = window.DetailsList();
        for (int row = 0; row < list->RowCount(); ++row) {
            QStringList cells;
            for (int column = 0; column < list->ColumnCount(); ++column)
                cells.append(list->CellText(row, column));
            all.append(cells);
        }
        return all;
    }

    // The rows' names, in the order the list shows them.
    QStringList names()
    {
        QStringList shown;
        for (const QStringList &row : rows())
            shown.append(row.first());
        return shown;
    }

    // Pairs of value and maximum in the order normal, mixed, empty, comment. The last two stand
    // the other way round in the list's columns, so expected values cannot be copied from a row.
    QList<std::pair<qint64, qint64>> gauges()
    {
        QList<std::pair<qint64, qint64>> all;
        for (TGauge *gauge : {ui().NormalLineCountGauge, ui().MixedLineCountGauge, ui().EmptyLineCountGauge,
                              ui().CommentLineCountGauge})
            all.append({gauge->Progress(), gauge->MaxValue()});
        return all;
    }

    // Sorts as a user does, by a real click on the header. The page with the list has to be in
    // front and the window exposed first, as the header sections have no usable geometry before
    // that.
    void clickHeader(int column)
    {
        ui().PageControl1->setCurrentWidget(ui().tabTextView);
        window.show();
        QHeaderView *header = window.DetailsList()->header();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The middle of the section, away from its edges, where a press would begin a resize
        // instead of a click.
        const QPoint at(header->sectionViewportPosition(column) + header->sectionSize(column) / 2,
                        header->height() / 2);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
    }
};

using Rows = QList<QStringList>;

} // namespace

// Each test builds its own Harness, so no window state such as sort order or results passes from
// one to the next.
class TestMainWindow : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void startsWithToolbarOnly();
    void folderRunShowsResults();
    void runWithoutDocuments();
    void languageCommands_data();
    void languageCommands();
    void projectRun();
    void failedRunLeavesNothingStale();
    void commandsDisabledWhileRunning();
    void answeredDialogsThatChangeNothing_data();
    void answeredDialogsThatChangeNothing();
    void headerClicksSortByValue_data();
    void headerClicksSortByValue();
    void percentTiesKeepTheOrderTheCellsShow();
    void newRunTakesTheOrderTheSortArrowShows_data();
    void newRunTakesTheOrderTheSortArrowShows();
    void focusAfterRunGoesToAVisibleControl_data();
    void focusAfterRunGoesToAVisibleControl();
    void exportWritesListInDisplayOrder_data();
    void exportWritesListInDisplayOrder();
    void exportWithoutRowsAsksNothing();
    void failedExportLeavesFilesAlone_data();
    void failedExportLeavesFilesAlone();
    void exportWritesIntoLinkedAndSpecialFiles();
    void shortcutsAndLogo();
    void aboutShowsTheAboutWindow();
};

void TestMainWindow::initTestCase()
{
    // The comma run of this test must really run under a comma locale.
    const QByteArray expected = qgetenv("VNTO_EXPECT_DECIMAL_POINT");
    // With the variable unset, any locale is accepted. With it set, a run that did not get its
    // locale has to fail here: the expected texts follow point(), so the other tests would pass
    // under the wrong separator too.
    if (!expected.isEmpty())
        QCOMPARE(point(), QString::fromUtf8(expected));
}

void TestMainWindow::startsWithToolbarOnly()
{
    Harness h;
    h.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&h.window));
    QCOMPARE(h.window.windowTitle(), QStringLiteral("Quzamo - Varnetto (VNTO)"));
    QCOMPARE(h.window.centralWidget()->size(), QSize(907, 583));
    QVERIFY(!(h.window.windowFlags() & Qt::WindowMaximizeButtonHint));
    // The results and the progress bar stay out of sight until a run needs them.
    QVERIFY(!h.ui().MainPageControl->isVisible());
    QVERIFY(!h.ui().ProgressBar->isVisible());
    QCOMPARE(h.ui().MainToolBar->y(), 0);
    QCOMPARE(h.ui().ToolButton6->size(), QSize(107, 63));
    QCOMPARE(h.ui().ToolButton6->icon().actualSize(QSize(100, 43)), QSize(100, 43));
    QVERIFY(!h.ui().LogoImage->pixmap().isNull());
    QCOMPARE(h.ui().LogoImage->pixmap().size(), QSize(246, 63));
    QCOMPARE(h.window.MenuImageList()->Count(), 7);
    QCOMPARE(h.window.ToolBarImageList()->Count(), 6);
    QVERIFY(h.ui().lblTimeStats->text().isEmpty());
    // Other tests depend on these two facts: the focus test looks for this object name, and
    // clickHeader brings tabTextView to the front to reach the list.
    QCOMPARE(h.window.DetailsList()->objectName(), QStringLiteral("DetailsListView"));
    QCOMPARE(h.window.DetailsList()->parentWidget(), h.ui().tabTextView);
}

// The reference case, one file of 120 lines checked in every view, followed by a second run in the
// same window to show that its results replace the first.
void TestMainWindow::folderRunShowsResults()
{
    QTemporaryDir dir;
    writeFile(dir.filePath("Unit1.pas"), sourceText(80, 5, 20, 15));
    Harness h;
    h.runFolder(dir.path());

    QCOMPARE(h.dialogsRun, QStringList{QStringLiteral("Choose Folder...")});
    QVERIFY2(h.messages.isEmpty(), qPrintable(h.messages.join('\n')));
    // The summary runs: documents, project file, total, normal, empty, comment, mixed, then the
    // shares of normal, mixed, comment and empty. The project file is empty for a folder run. The
    // shares are of the total, for example 80 of 120 is 66.67 % and 5 of 120 is 4.17 %.
    QCOMPARE(h.summary(), (QStringList{"1", "", "120", "80", "15", "20", "5", withPoint("   66.67 %"),
                                       withPoint("    4.17 %"), withPoint("   16.67 %"), withPoint("   12.50 %")}));
    using Gauges = QList<std::pair<qint64, qint64>>;
    QCOMPARE(h.gauges(), (Gauges{{80, 120}, {5, 120}, {15, 120}, {20, 120}}));
    // 80 of 120 is 66.67 percent, and the gauge cuts it to 66 instead of rounding to 67.
    QCOMPARE(h.ui().NormalLineCountGauge->PercentDone(), 66);
    QCOMPARE(h.rows(), (Rows{{"Unit1", "120", "80", "5", "20", "15", withPoint("   66.67"), withPoint("    4.17"),
                              withPoint("   16.67"), withPoint("   12.50")}}));
    // A row carries a pointer to its document in the current parser, so the rows must not be used
    // after that parser is gone.
    QCOMPARE(h.window.DetailsList()->RowData(0), static_cast<void *>(h.window.ProjectParser()->Documents(0)));
    // The time differs from run to run, so only its form is checked: whole seconds, the separator
    // and two decimals. The separator is escaped because a plain dot would match any character.
    QVERIFY(QRegularExpression(QStringLiteral("^Parsed in \\d+%1\\d\\d seconds$").arg(QRegularExpression::escape(point())))
                .match(h.ui().lblTimeStats->text()).hasMatch());
    // isHidden() is used because this window is never shown: isVisible() would be false for all
    // its children, whatever the run did.
    QVERIFY(!h.ui().MainPageControl->isHidden());
    QVERIFY(h.ui().ProgressBar->isHidden());
    QVERIFY(h.window.isEnabled());

    // A second run replaces the first; nothing accumulates.
    QTemporaryDir second;
    // Four lines here and two in the subfolder make 6, of which 3 + 2 = 5 are normal. Totals
    // carried over from the first run would give 126.
    writeFile(second.filePath("a.pas"), sourceText(3, 0, 0, 1));
    writeFile(second.filePath("sub/b.pas"), sourceText(2, 0, 0, 0));
    h.runFolder(second.path());
    QCOMPARE(h.summary().mid(0, 3), (QStringList{"2", "", "6"}));
    QCOMPARE(h.rows().size(), 2);
    QCOMPARE(h.gauges().first(), (std::pair<qint64, qint64>{5, 6}));
}

// With a total of zero the shares have to read 0.00 and the gauges 0 of 0, without a division by
// zero. Finding nothing is a normal result, so no message appears and the time is still shown.
void TestMainWindow::runWithoutDocuments()
{
    QTemporaryDir dir;
    writeFile(dir.filePath("readme.txt"), "not a source\n");
    Harness h;
    h.runFolder(dir.path());
    QVERIFY(h.messages.isEmpty());
    const QString zero = withPoint("    0.00 %");
    QCOMPARE(h.summary(), (QStringList{"0", "", "0", "0", "0", "0", "0", zero, zero, zero, zero}));
    using Gauges = QList<std::pair<qint64, qint64>>;
    QCOMPARE(h.gauges(), (Gauges{{0, 0}, {0, 0}, {0, 0}, {0, 0}}));
    QCOMPARE(h.window.DetailsList()->RowCount(), 0);
    QVERIFY(h.ui().lblTimeStats->text().startsWith(QLatin1String("Parsed in ")));
}

// The names show what each mask takes. The two C++ commands list Cpp once, so Cpp.h is not
// counted, and Form1.Designer.cs appears as Form1, its name up to the first dot.
void TestMainWindow::languageCommands_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QStringList>("names");
    QTest::newRow("Delphi") << "mnuOpenforDelphi" << "ToolButton6" << QStringList{"Pas"};
    QTest::newRow("CBuilder") << "mnuOpenforCBuilder" << "ToolButton5" << QStringList{"Cpp"};
    QTest::newRow("VC++") << "mnuOpenforVCPlusPlus" << "ToolButton1" << QStringList{"Cpp"};
    QTest::newRow("VC#") << "mnuOpenforVCSharp" << "ToolButton2" << QStringList{"Form1", "Sharp"};
    QTest::newRow("VB.net") << "mnuOpenforVBnet" << "ToolButton3" << QStringList{"Basic"};
}

// Each command searches its one mask through subfolders, from the menu and from the toolbar alike.
void TestMainWindow::languageCommands()
{
    QFETCH(QString, action);
    QFETCH(QString, button);
    QFETCH(QStringList, names);
    QTemporaryDir dir;
    writeFile(dir.filePath("Pas.pas"), sourceText(1, 0, 0, 0));
    writeFile(dir.filePath("deep/Cpp.cpp"), sourceText(1, 0, 0, 0));
    writeFile(dir.filePath("deep/Cpp.h"), sourceText(1, 0, 0, 0));
    writeFile(dir.filePath("Form1.Designer.cs"), sourceText(1, 0, 0, 0));
    writeFile(dir.filePath("deep/er/Sharp.cs"), sourceText(1, 0, 0, 0));
    // The comment is written in Basic's own style, since sourceText() covers only the C-family and
    // Pascal one.
    writeFile(dir.filePath("Basic.vb"), "x = 1 ' why\n");

    Harness h;
    // Looked up by object name because the data rows hold names; a name that matches nothing gives
    // null and stops the test here.
    auto *menuItem = h.window.findChild<QAction *>(action);
    auto *toolButton = h.window.findChild<QToolButton *>(button);
    QVERIFY(menuItem && toolButton);
    QCOMPARE(toolButton->text(), menuItem->text());

    h.runFolder(dir.path(), menuItem);
    QStringList shown;
    for (const QStringList &row : h.rows())
        shown.append(row.first());
    // The order counts too: Form1 in the chosen folder comes before Sharp two levels down.
    QCOMPARE(shown, names);
    const QStringList fromMenu = h.summary();

    h.folderAnswer = dir.path();
    QTest::mouseClick(toolButton, Qt::LeftButton);
    // The same folder through the toolbar button must give the same summary, which shows that the
    // button and the menu item start the same command.
    QCOMPARE(h.summary(), fromMenu);
    QCOMPARE(h.dialogsRun.size(), 2);
    QVERIFY(h.messages.isEmpty());
}

void TestMainWindow::projectRun()
{
    QTemporaryDir dir;
    writeFile(dir.filePath("Unit1.pas"), sourceText(4, 0, 1, 0));
    // The project names two units but only Unit1.pas exists. The missing one is left out without a
    // message, so the result is one document of 4 + 1 = 5 lines.
    writeFile(dir.filePath("Proj.dpr"), "program Proj;\nuses\n  Unit1 in 'Unit1.pas',\n  Gone in 'Gone.pas';\nbegin\nend.\n");
    writeFile(dir.filePath("Empty.dpk"), "package Empty;\nend.\n");
    Harness h;
    h.fileAnswer = dir.filePath("Proj.dpr");
    h.ui().mnuOpenProjectFile->trigger();
    QCOMPARE(h.dialogsRun, QStringList{QStringLiteral("OpenDialog")});
    QVERIFY2(h.messages.isEmpty(), qPrintable(h.messages.join('\n')));
    QCOMPARE(h.summary().mid(0, 3), (QStringList{"1", dir.filePath("Proj.dpr"), "5"}));

    QFileDialog *open = h.window.OpenDialog();
    QCOMPARE(open->nameFilters(), (QStringList{"All Types (*.dpr *.dpk)", "Delphi Project (*.dpr)", "Delphi Package (*.dpk)"}));
    QCOMPARE(open->selectedNameFilter(), QStringLiteral("All Types (*.dpr *.dpk)"));

    // A project that names no unit yields nothing, and a folder run clears the project name.
    h.fileAnswer = dir.filePath("Empty.dpk");
    h.ui().mnuOpenProjectFile->trigger();
    QCOMPARE(h.summary().mid(0, 3), (QStringList{"0", dir.filePath("Empty.dpk"), "0"}));
    // The folder run finds Unit1.pas through the .pas mask and does not count the project files
    // lying beside it.
    h.runFolder(dir.path());
    QCOMPARE(h.summary().mid(0, 3), (QStringList{"1", "", "5"}));
}

// Before, the gauges and the "Parsed in" time of the run before stayed beside the emptied fields.
void TestMainWindow::failedRunLeavesNothingStale()
{
    QTemporaryDir good;
    writeFile(good.filePath("Unit1.pas"), sourceText(80, 5, 20, 15));
    QTemporaryDir bad;
    // A readable file beside the one that fails, so the run has something it could count; none of
    // it may be shown afterwards.
    writeFile(bad.filePath("a.pas"), sourceText(1, 0, 0, 0));
    // Write-only even to root, so opening it for reading fails everywhere.
    const QString writeOnly = QStringLiteral("/proc/sys/vm/compact_memory");
    if (!QFileInfo(writeOnly).isFile())
        QSKIP("this kernel has no /proc/sys/vm/compact_memory");
    QVERIFY(QFile::link(writeOnly, bad.filePath("x.pas")));

    Harness h;
    // A successful run first, so that there are results which could be left standing.
    h.runFolder(good.path());
    QVERIFY(!h.ui().lblTimeStats->text().isEmpty());

    h.runFolder(bad.path());
    QCOMPARE(h.messages.size(), 1);
    QVERIFY2(h.messages.first().startsWith(QStringLiteral("Cannot open file \"%1\".").arg(bad.filePath("x.pas"))),
             qPrintable(h.messages.first()));
    // All eleven fields are empty, not zero: "0" is what a run that found nothing shows, as in
    // runWithoutDocuments.
    QCOMPARE(h.summary(), QStringList(11, QString()));
    QCOMPARE(h.window.DetailsList()->RowCount(), 0);
    using Gauges = QList<std::pair<qint64, qint64>>;
    QCOMPARE(h.gauges(), (Gauges{{0, 0}, {0, 0}, {0, 0}, {0, 0}}));
    QCOMPARE(h.ui().lblTimeStats->text(), QString());
    // The window has to be usable again after the failure, with the progress bar gone and a parser
    // still in place.
    QVERIFY(h.window.isEnabled());
    QVERIFY(h.ui().ProgressBar->isHidden());
    QVERIFY(!h.ui().MainPageControl->isHidden());
    QVERIFY(h.window.ProjectParser());
}

// Looks at the window from inside a run through OnRunStep, tries to start further commands there,
// and checks afterwards that none of them had any effect.
void TestMainWindow::commandsDisabledWhileRunning()
{
    QTemporaryDir dir;
    for (int i = 0; i < 5; ++i)
        writeFile(dir.filePath(QStringLiteral("U%1.pas").arg(i)), sourceText(2, 0, 0, 0));
    Harness h;
    h.window.show();
    int steps = 0;
    // Collected in flags because a QVERIFY inside the lambda would return from the lambda alone
    // and let the run go on.
    bool alwaysDisabled = true;
    bool barAlwaysShown = true;
    h.window.OnRunStep = [&] {
        ++steps;
        // The commands are disabled; the window itself stays alive for its Stop.
        alwaysDisabled = alwaysDisabled && h.window.isEnabled() && !h.ui().MainMenu->isEnabled()
                      && !h.ui().MainToolBar->isEnabled() && !h.ui().MainPageControl->isEnabled();
        barAlwaysShown = barAlwaysShown && h.ui().ProgressBar->isVisible() && h.ui().btnStop->isVisible()
                      && h.ui().btnStop->isEnabled() && h.ui().lblRunStatus->isVisible();
        // A second command cannot start while one runs.
        h.ui().mnuOpenforVCSharp->trigger();
        h.ui().mnuOpenProjectFile->trigger();
        h.ui().mnuSaveToTextFile1->trigger();
    };
    h.runFolder(dir.path());
    // Ten steps for five files, which comes to two a file.
    QCOMPARE(steps, 10);
    QVERIFY(alwaysDisabled);
    QVERIFY(barAlwaysShown);
    // Only the dialog of the run itself was opened. Had one of the commands triggered in between
    // got through, it would have added its own.
    QCOMPARE(h.dialogsRun.size(), 1);
    QCOMPARE(h.ui().ProgressBar->value(), 5);
    QVERIFY(h.ui().MainMenu->isEnabled());
    QVERIFY(h.ui().MainToolBar->isEnabled());
    QVERIFY(!h.ui().ProgressBar->isVisible());
    QVERIFY(!h.ui().btnStop->isVisible());
    QCOMPARE(h.window.DetailsList()->RowCount(), 5);
}

// An empty answer stands for a cancelled dialog, and @ for the temporary folder, whose path is not
// known until the test runs.
void TestMainWindow::answeredDialogsThatChangeNothing_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("answer");
    QTest::newRow("folder chooser cancelled") << "mnuOpenforDelphi" << "";
    QTest::newRow("folder that does not exist") << "mnuOpenforCBuilder" << "@/missing";
    QTest::newRow("a file instead of a folder") << "mnuOpenforVBnet" << "@/Unit1.pas";
    QTest::newRow("open dialog cancelled") << "mnuOpenProjectFile" << "";
    QTest::newRow("save dialog cancelled") << "mnuSaveToTextFile1" << "";
}

// Takes a copy of everything the first run shows, gives the dialog an answer that cannot be used,
// and expects the window to be exactly as before.
void TestMainWindow::answeredDialogsThatChangeNothing()
{
    QFETCH(QString, command);
    QFETCH(QString, answer);
    QTemporaryDir dir;
    writeFile(dir.filePath("Unit1.pas"), sourceText(80, 5, 20, 15));
    Harness h;
    h.runFolder(dir.path());
    const QStringList summary = h.summary();
    const Rows rows = h.rows();
    const auto gauges = h.gauges();
    const QString time = h.ui().lblTimeStats->text();
    // The pointer is kept to show that the command did not even replace the parser, on whose
    // documents the rows depend.
    TqzProjectParser *parser = h.window.ProjectParser();

    answer.replace(QLatin1Char('@'), dir.path());
    // Both answers are set because the data rows mix folder and file dialogs; each command takes
    // the one it asks for.
    h.folderAnswer = answer;
    h.fileAnswer = answer;
    h.window.findChild<QAction *>(command)->trigger();
    // One dialog from the first run and one from this command, so the command did ask and was not
    // simply disabled.
    QCOMPARE(h.dialogsRun.size(), 2);
    QCOMPARE(h.summary(), summary);
    QCOMPARE(h.rows(), rows);
    QCOMPARE(h.gauges(), gauges);
    QCOMPARE(h.ui().lblTimeStats->text(), time);
    QCOMPARE(h.window.ProjectParser(), parser);
    QVERIFY(h.messages.isEmpty());
    // A cancelled save must not leave a file in the folder.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"Unit1.pas"});
}

void TestMainWindow::headerClicksSortByValue_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<QStringList>("firstClick");
    // File totals: a 9, B 10, c 100; normal shares 1/9, 10/10, 5/100.
    QTest::newRow("FileName as text") << 0 << QStringList{"a", "B", "c"};
    // Text order would differ: "10", "100", "9" gives B, c, a. In the Normal column text order
    // would put B with 10 before c with 5. The FileName row also shows that case is ignored, as B
    // would otherwise come before a.
    QTest::newRow("Total as number") << 1 << QStringList{"a", "B", "c"};
    QTest::newRow("Normal as number") << 2 << QStringList{"a", "c", "B"};
    QTest::newRow("Normal% as number") << 6 << QStringList{"c", "a", "B"};
    QTest::newRow("Empty% as number") << 9 << QStringList{"B", "a", "c"};
}

// The first click on a column sorts ascending and the second turns it round. No two files share a
// value in the tested columns, so the second order is the exact reverse of the first.
void TestMainWindow::headerClicksSortByValue()
{
    QFETCH(int, column);
    QFETCH(QStringList, firstClick);
    QTemporaryDir dir;
    writeFile(dir.filePath("B.cpp"), sourceText(10, 0, 0, 0));
    writeFile(dir.filePath("a.cpp"), sourceText(1, 0, 0, 8));
    writeFile(dir.filePath("c.cpp"), sourceText(5, 0, 0, 95));
    Harness h;
    h.runFolder(dir.path(), h.ui().mnuOpenforCBuilder);
    h.clickHeader(column);
    QCOMPARE(h.names(), firstClick);
    h.clickHeader(column);
    QStringList reversed = firstClick;
    std::reverse(reversed.begin(), reversed.end());
    QCOMPARE(h.names(), reversed);
}

// Percentages sort by the value their cells show: 1 in 3 and 3333 in 10000 both read 33.33 and
// keep the order they had, where their exact shares would put 3333 in 10000 first.
void TestMainWindow::percentTiesKeepTheOrderTheCellsShow()
{
    QTemporaryDir dir;
    writeFile(dir.filePath("a.cpp"), sourceText(1, 0, 0, 2));
    writeFile(dir.filePath("b.cpp"), sourceText(3333, 0, 0, 6667));
    writeFile(dir.filePath("c.cpp"), sourceText(1, 0, 0, 0));
    Harness h;
    h.runFolder(dir.path(), h.ui().mnuOpenforCBuilder);
    // Sorting by name first gives the ties a known order, a before b, for the next sort to keep.
    h.clickHeader(0);
    h.clickHeader(6);
    QCOMPARE(h.names(), (QStringList{"a", "b", "c"}));
    QCOMPARE(h.rows().at(0).at(6), h.rows().at(1).at(6));
    // Descending moves c to the front but leaves a before b: rows that tie are not reversed with
    // the rest.
    h.clickHeader(6);
    QCOMPARE(h.names(), (QStringList{"c", "a", "b"}));
    // Two clicks sort the names descending, c, b, a. The sort by share then keeps b before a and
    // puts c, with 100, last.
    h.clickHeader(0);
    h.clickHeader(0);
    h.clickHeader(6);
    QCOMPARE(h.names(), (QStringList{"b", "a", "c"}));
}

void TestMainWindow::newRunTakesTheOrderTheSortArrowShows_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("clicks");
    QTest::addColumn<QStringList>("afterRun");
    // Found in the order a, B, c; totals a 50, B 10, c 100.
    QTest::newRow("Total ascending") << 1 << 1 << QStringList{"B", "a", "c"};
    QTest::newRow("Total descending") << 1 << 2 << QStringList{"c", "a", "B"};
    QTest::newRow("FileName descending") << 0 << 2 << QStringList{"c", "B", "a"};
}

// Before, the rows of a new run stood in the order of analysis under the kept arrow, and the next
// click on that column gave the order the arrow already claimed.
void TestMainWindow::newRunTakesTheOrderTheSortArrowShows()
{
    QFETCH(int, column);
    QFETCH(int, clicks);
    QFETCH(QStringList, afterRun);
    QTemporaryDir first;
    // A single row is enough to set column and direction; the order of the second run is what is
    // tested.
    writeFile(first.filePath("Z.cpp"), sourceText(1, 0, 0, 0));
    QTemporaryDir second;
    writeFile(second.filePath("B.cpp"), sourceText(10, 0, 0, 0));
    writeFile(second.filePath("a.cpp"), sourceText(40, 0, 0, 10));
    writeFile(second.filePath("c.cpp"), sourceText(5, 0, 0, 95));
    QTemporaryDir out;
    Harness h;
    h.runFolder(first.path(), h.ui().mnuOpenforCBuilder);
    for (int click = 0; click < clicks; ++click)
        h.clickHeader(column);
    TSortModelView *list = h.window.DetailsList();
    // The header image of the column stands for its direction. It must stay the same through the
    // new run and change with the click at the end.
    const int arrow = list->ColumnImageIndex(column);

    h.runFolder(second.path(), h.ui().mnuOpenforCBuilder);
    QCOMPARE(h.names(), afterRun);
    QCOMPARE(list->ColumnImageIndex(column), arrow);

    // The export writes the view as it stands.
    h.fileAnswer = out.filePath("out.txt");
    h.ui().mnuSaveToTextFile1->trigger();
    QStringList exported;
    // Skips the header line, takes the three rows and cuts each at its first semicolon, which
    // leaves the name.
    for (const QByteArray &line : readFile(h.fileAnswer).split('\n').mid(1, 3))
        exported.append(QString::fromUtf8(line.left(line.indexOf(';'))));
    QCOMPARE(exported, afterRun);

    // One more click has to reverse the order. If the new rows had not been sorted, this click
    // would only bring them into the order already claimed.
    h.clickHeader(column);
    std::reverse(afterRun.begin(), afterRun.end());
    QCOMPARE(h.names(), afterRun);
    QVERIFY(list->ColumnImageIndex(column) != arrow);
}

// qt_tabwidget_tabbar is the object name QTabWidget itself gives to its tab bar.
void TestMainWindow::focusAfterRunGoesToAVisibleControl_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("focus");
    QTest::newRow("graphical view: its tabs") << "TabSheet1" << "qt_tabwidget_tabbar";
    QTest::newRow("detailed view: the list") << "tabTextView" << "DetailsListView";
}

// Before, the hidden details list took the keys while the graphical view was shown.
void TestMainWindow::focusAfterRunGoesToAVisibleControl()
{
    QFETCH(QString, page);
    QFETCH(QString, focus);
    QTemporaryDir dir;
    writeFile(dir.filePath("Unit1.pas"), sourceText(3, 0, 0, 0));
    Harness h;
    h.window.show();
    h.window.activateWindow();
    // Qt reports a focus widget only for an active window, so the test cannot go on before
    // activation.
    QVERIFY(QTest::qWaitForWindowActive(&h.window));
    // The page is chosen before the run, because the run decides where the focus goes by the page
    // that is in front.
    h.ui().PageControl1->setCurrentWidget(h.window.findChild<QWidget *>(page));
    h.runFolder(dir.path());
    QWidget *focused = QApplication::focusWidget();
    QVERIFY(focused);
    QCOMPARE(focused->objectName(), focus);
    QVERIFY(focused->isVisible());
    // Visible is not enough: the focus has to be inside the page area and not, for instance, on
    // the toolbar.
    QVERIFY(h.ui().PageControl1->isAncestorOf(focused));
}

void TestMainWindow::exportWritesListInDisplayOrder_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("delimiter");
    QTest::newRow("Save To CSV") << "mnuSaveToTextFile1" << ";";
    QTest::newRow("Save To Tab Delimited") << "mnuSaveToTabDelimited" << "\t";
}

void TestMainWindow::exportWritesListInDisplayOrder()
{
    QFETCH(QString, command);
    QFETCH(QString, delimiter);
    QTemporaryDir dir;
    writeFile(dir.filePath("src/Unit1.pas"), sourceText(80, 5, 20, 15));
    writeFile(dir.filePath("src/Main.pas"), sourceText(6, 0, 1, 3));
    writeFile(dir.filePath("src/my-unit.pas"), sourceText(1, 0, 0, 0));
    // The old text is there to be replaced, so none of it may remain in the export.
    writeFile(dir.filePath("out.txt"), "an older export that is replaced\n");
    Harness h;
    h.runFolder(dir.filePath("src"));
    // Two clicks on Total sort it descending: 120, 10, 1.
    h.clickHeader(1);
    h.clickHeader(1);

    h.fileAnswer = dir.filePath("out.txt");
    h.window.findChild<QAction *>(command)->trigger();
    QVERIFY2(h.messages.isEmpty(), qPrintable(h.messages.join('\n')));
    QCOMPARE(h.dialogsRun.last(), QStringLiteral("SaveDialog"));

    // Each line, the header included, ends with a delimiter and then CR LF. The last row is
    // my-unit.pas, whose FileName cell is expected to be empty.
    QString expected = QStringLiteral(
        "FileName;Total;Normal;Mixed;Comment;Empty;Normal%;Mixed%;Com.%;Empty%;\r\n"
        "Unit1;120;80;5;20;15;   66.67;    4.17;   16.67;   12.50;\r\n"
        "Main;10;6;0;1;3;   60.00;    0.00;   10.00;   30.00;\r\n"
        ";1;1;0;0;0;  100.00;    0.00;    0.00;    0.00;\r\n");
    // This also turns the header "Com.%" into "Com,%" under a comma locale. The last replacement
    // puts that back, as a heading does not follow the locale. With a point all of it changes
    // nothing.
    expected.replace(QLatin1Char('.'), point());
    expected.replace(QLatin1Char(';'), delimiter);
    expected.replace(QStringLiteral("Com") + point() + QLatin1Char('%'), QStringLiteral("Com.%"));
    QCOMPARE(QString::fromUtf8(readFile(dir.filePath("out.txt"))), expected);
    // The comparison as text comes first for a readable failure; this one also catches bytes that
    // differ but decode to the same text.
    QCOMPARE(readFile(dir.filePath("out.txt")), expected.toUtf8());
    // Only the export itself may be left in the folder, with no temporary or backup file beside
    // it.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"out.txt"});

    QFileDialog *save = h.window.SaveDialog();
    QCOMPARE(save->nameFilters(), QStringList{"Text Files (*.txt)"});
    QCOMPARE(save->defaultSuffix(), QStringLiteral("txt"));
    // With this option the dialog does not ask before an existing file is chosen, so the export
    // above replaces out.txt without a question.
    QVERIFY(save->testOption(QFileDialog::DontConfirmOverwrite));
}

// The window has had no run, so there is nothing to export and neither command may open its
// dialog.
void TestMainWindow::exportWithoutRowsAsksNothing()
{
    Harness h;
    h.fileAnswer = QDir::temp().filePath(QStringLiteral("never-written.txt"));
    h.ui().mnuSaveToTextFile1->trigger();
    h.ui().mnuSaveToTabDelimited->trigger();
    QVERIFY(h.dialogsRun.isEmpty());
    QVERIFY(!QFile::exists(h.fileAnswer));
}

void TestMainWindow::failedExportLeavesFilesAlone_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("fileTooLarge");
    QTest::addColumn<QString>("reason");
    QTest::newRow("a folder as the file name") << "@/folder" << false << QString();
    QTest::newRow("missing parent folder") << "@/missing/out.txt" << false << QString::fromLocal8Bit(strerror(ENOENT));
    QTest::newRow("short write commits no truncated file") << "@/out.txt" << true << QString::fromLocal8Bit(strerror(EFBIG));
}

// Makes the export fail in three ways, then checks that there is one message naming the file and
// the cause, and that the folder and the list are as they were.
void TestMainWindow::failedExportLeavesFilesAlone()
{
    QFETCH(QString, target);
    QFETCH(bool, fileTooLarge);
    QFETCH(QString, reason);
    QTemporaryDir src;
    writeFile(src.filePath("Unit1.pas"), sourceText(80, 5, 20, 15));
    QTemporaryDir dir;
    QDir(dir.path()).mkdir(QStringLiteral("folder"));
    writeFile(dir.filePath("out.txt"), "old");
    Harness h;
    h.runFolder(src.path());
    const Rows rows = h.rows();

    h.fileAnswer = target.replace(QLatin1Char('@'), dir.path());
    // Only the soft limit is lowered, so the process may raise it to the old value again. SIGXFSZ
    // has to be ignored first, because by default it ends the process; ignored, the write fails
    // with EFBIG instead.
    rlimit saved{};
    if (fileTooLarge) {
        // Root ignores permissions, but not the file size limit: every write past 16 bytes fails.
        std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &saved);
        rlimit small = saved;
        small.rlim_cur = 16;
        setrlimit(RLIMIT_FSIZE, &small);
    }
    h.ui().mnuSaveToTextFile1->trigger();
    // Restored right after the command and before any check, since a failing check returns from
    // the function and the limit would stay on for the rest of the process.
    if (fileTooLarge)
        setrlimit(RLIMIT_FSIZE, &saved);

    QCOMPARE(h.messages.size(), 1);
    QVERIFY2(h.messages.first().startsWith(QStringLiteral("Cannot write file \"%1\". ").arg(h.fileAnswer)),
             qPrintable(h.messages.first()));
    // Something has to follow the file name in every case, also where the data row names no
    // particular reason.
    QVERIFY(h.messages.first().size() > QStringLiteral("Cannot write file \"%1\". ").arg(h.fileAnswer).size());
    QVERIFY2(h.messages.first().endsWith(reason), qPrintable(h.messages.first()));
    QCOMPARE(readFile(dir.filePath("out.txt")), QByteArray("old"));
    QVERIFY(QFileInfo(dir.filePath("folder")).isDir());
    // Hidden files are listed as well, so that a leftover temporary file would be seen.
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             (QStringList{"folder", "out.txt"}));
    QCOMPARE(h.rows(), rows);
    // The list must accept repaints again after the failure, or it would look frozen.
    QVERIFY(h.window.DetailsList()->updatesEnabled());
}

// Replacing the target by a renamed new file would leave a hard link's other name with the old
// text and a FIFO's reader with nothing.
void TestMainWindow::exportWritesIntoLinkedAndSpecialFiles()
{
    QTemporaryDir src;
    writeFile(src.filePath("Unit1.pas"), sourceText(80, 5, 20, 15));
    QTemporaryDir dir;
    writeFile(dir.filePath("h1.txt"), "old");
    // h2.txt becomes a second name for the same file. It shows the new text only if the export
    // writes into that file and does not put another in its place.
    QVERIFY(::link(QFile::encodeName(dir.filePath("h1.txt")).constData(),
                   QFile::encodeName(dir.filePath("h2.txt")).constData()) == 0);
    QVERIFY(::mkfifo(QFile::encodeName(dir.filePath("fifo")).constData(), 0600) == 0);
    // A reader waiting on the FIFO, so that opening it for writing does not block.
    const int reader = ::open(QFile::encodeName(dir.filePath("fifo")).constData(), O_RDONLY | O_NONBLOCK);
    QVERIFY(reader >= 0);
    // Closes the descriptor on every way out, including the early return of a failed check.
    const auto closeReader = qScopeGuard([reader] { ::close(reader); });

    Harness h;
    h.runFolder(src.path());
    h.fileAnswer = dir.filePath("h1.txt");
    h.ui().mnuSaveToTextFile1->trigger();
    h.fileAnswer = dir.filePath("fifo");
    h.ui().mnuSaveToTextFile1->trigger();
    QVERIFY2(h.messages.isEmpty(), qPrintable(h.messages.join('\n')));

    const QByteArray exported = readFile(dir.filePath("h1.txt"));
    QVERIFY(exported.startsWith("FileName;Total;"));
    QCOMPARE(readFile(dir.filePath("h2.txt")), exported);
    // The buffer is 16 bytes larger than the export, so surplus bytes would raise the count that
    // read() returns. The text is small enough to wait in the pipe, which is why it can be read
    // after the export is finished.
    QByteArray piped(exported.size() + 16, '\0');
    QCOMPARE(::read(reader, piped.data(), piped.size()), qsizetype(exported.size()));
    QCOMPARE(piped.left(exported.size()), exported);
    // The name must still be the FIFO: an export that replaced it would have left a regular file
    // there.
    QVERIFY(!QFileInfo(dir.filePath("fifo")).isFile());
}

// Takes the place of the browser. QDesktopServices calls its handler by slot name, so this has to
// be a QObject with a slot named open that takes a QUrl.
class UrlCatcher : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> urls;
public Q_SLOTS:
    void open(const QUrl &url) { urls.append(url); }
};

void TestMainWindow::shortcutsAndLogo()
{
    Harness h;
    h.window.show();
    // Key events reach the shortcuts only in the active window.
    h.window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&h.window));

    QTest::keyClick(&h.window, Qt::Key_O, Qt::ControlModifier);
    QCOMPARE(h.dialogsRun, QStringList{QStringLiteral("OpenDialog")});

    UrlCatcher catcher;
    const QUrl home(QString::fromUtf8(VntoConfig::HomePage));
    // Registered for the home page's scheme, so the click on the logo lands in the catcher and
    // opens nothing on the machine.
    QDesktopServices::setUrlHandler(home.scheme(), &catcher, "open");
    QCOMPARE(h.ui().LogoImage->cursor().shape(), Qt::PointingHandCursor);
    QCOMPARE(h.ui().LogoImage->toolTip(), QStringLiteral("Visit Varnetto Home"));
    QTest::mouseClick(h.ui().LogoImage, Qt::LeftButton);
    // Taken back before the catcher goes out of scope, and before the comparison that may return
    // early, so that no later URL is sent to a destroyed object.
    QDesktopServices::unsetUrlHandler(home.scheme());
    QCOMPARE(catcher.urls, QList<QUrl>{home});

    // Last, because Ctrl+Q closes the window the other steps need.
    QTest::keyClick(&h.window, Qt::Key_Q, Qt::ControlModifier);
    QVERIFY(!h.window.isVisible());
}

void TestMainWindow::aboutShowsTheAboutWindow()
{
    Harness h;
    QString shown;
    // The trigger below does not return until the modal dialog is closed, so the check is queued
    // beforehand and runs in the dialog's own event loop. It notes the class name and closes the
    // dialog. If no dialog is open by then, `shown` stays empty and the comparison fails.
    QTimer::singleShot(0, [&] {
        if (QWidget *dialog = QApplication::activeModalWidget()) {
            shown = QString::fromLatin1(dialog->metaObject()->className());
            dialog->close();
        }
    });
    h.ui().mnuAbout->trigger();
    QCOMPARE(shown, QStringLiteral("TFrmAbout"));
    QVERIFY(h.messages.isEmpty());
    QVERIFY(!QApplication::activeModalWidget());
}

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
