// The all-languages run through the real main window: its command, its columns and export, the
// Languages page, the ignore rules, and the way back to the single-language look.
#include "CodeBaseParser.h"
#include "f_main.h"
#include "LanguagesPage.h"
#include "MainWindowHarness.h"
#include "ResultsTable.h"
#include "SortListViews.h"
#include "StandardHandler.h"
#include "TextLines.h"
#include "ui_f_main.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// The Qt Test checks here record a failure and return from this helper alone, so a calling test
// goes on with its next line. The size comparison catches a short write. The file is closed when
// `file` goes out of scope, so the bytes are on disk before a run reads the folder.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(path));
    QCOMPARE(file.write(bytes), bytes.size());
}

// Opens without text mode, so line ends come back untranslated and the export comparisons are
// exact to the byte. A file that cannot be opened yields the marker text, which a failed
// comparison then shows, instead of looking like an empty file.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Six files of five languages and one file of none. Lines per language: C++ 12, Python 5,
// JavaScript 4, Markdown 4, Makefile 2; their normal shares all differ.
void writeMixedTree(const QString &root)
{
    // Together with lib/util.cpp this makes the C++ figures the tests expect: 6 + 2 = 8 normal
    // lines, 1 mixed, 2 comment and 1 empty, 12 in all. Changing any line here means changing the
    // totals, shares and filter texts further down.
    QByteArray cpp;
    for (int i = 0; i < 6; ++i)
        cpp += "x = 1;\n";
    cpp += "x = 1; // why\n// note\n// note\n\n";
    writeFile(root + "/main.cpp", cpp);
    writeFile(root + "/lib/util.cpp", "a();\nb();\n");
    // One line each of comment, empty and mixed, and two normal ones: 2 of 5 gives the 40.00
    // expected on the Languages page.
    writeFile(root + "/tools/gen.py", "# gen\nimport os\n\nprint(1)  # why\nx = 2\n");
    writeFile(root + "/web/app.js", "a();\nb();\nc();\n// note\n");
    // The heading counts as a normal line although it starts with "#", so Markdown has 2 normal
    // and 2 empty lines and no comment.
    writeFile(root + "/README.md", "# Title\n\n\ntext\n");
    writeFile(root + "/Makefile", "all:\n\techo\n");
    // Must leave every result unchanged: the runs still report 6 files and 27 lines.
    writeFile(root + "/notes.txt", "no language\n");
}

// The shared harness, with the steps this test drives.
struct Harness : MainWindowHarness
{
    // `folderAnswer` is what the harness hands back in place of a folder dialog, so it has to be
    // set before the command is triggered. Callers read the results straight after this returns,
    // without waiting.
    void runAllLanguages(const QString &folder)
    {
        folderAnswer = folder;
        ui().mnuOpenForAllLanguages->trigger();
    }

    // The Detailed View or the Languages page list: the same reading API.
    template <class List>
    static QList<QStringList> rowsOf(List *list)
    {
        // Reads the cells as text, row by row in the order the list shows them, so sorting and
        // filtering are visible in the result.
        QList<QStringList> all;
        for (int row = 0; row < list->RowCount(); ++row) {
            QStringList cells;
            for (int column = 0; column < list->ColumnCount(); ++column)
                cells.append(list->CellText(row, column));
            all.append(cells);
        }
        return all;
    }
    QList<QStringList> rows() { return rowsOf(window.DetailsList()); }

    QStringList captions()
    {
        QStringList all;
        for (int column = 0; column < window.DetailsList()->ColumnCount(); ++column)
            all.append(window.DetailsList()->ColumnCaption(column));
        return all;
    }

    // `index` must be a column the list has at that moment: `at` does not tolerate one past the
    // end. In the Detailed View, columns 10 (language) and 11 (path) exist after an all-languages
    // run but not after a single-language one.
    template <class List>
    QStringList column(List *list, int index)
    {
        QStringList cells;
        for (const QStringList &row : rowsOf(list))
            cells.append(row.at(index));
        return cells;
    }

    // The page stays in the tab widget when it is not wanted and just its tab is hidden, so the
    // test has to ask for visibility rather than for presence.
    bool languagesTabVisible()
    {
        return ui().PageControl1->isTabVisible(ui().PageControl1->indexOf(window.LanguagesView()));
    }

    // Sets the answer for the file dialog, runs the command and reads back what it wrote. Use a
    // fresh path for each save: if the command writes nothing, the result is then the missing-file
    // marker and not the content of an earlier save.
    QByteArray save(const QString &path, QAction *command)
    {
        fileAnswer = path;
        command->trigger();
        return readFile(path);
    }

    // Clicks a header section as a user would. The tab holding `list` must already be the current
    // one, which callers see to first, and the list needs at least one row for the scroll below to
    // have a target.
    void clickHeader(QTreeView *list, int column)
    {
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QHeaderView *header = list->header();
        // Brings the column into view first, since the last columns may lie beyond the right edge.
        // The position below is relative to the scrolled view, so it has to be worked out after
        // this.
        list->scrollTo(list->model()->index(0, column));
        const QPoint at(header->sectionViewportPosition(column) + header->sectionSize(column) / 2,
                        header->height() / 2);
        // The click goes to the viewport, which is the widget that receives a header's mouse
        // events. The middle of the section keeps it clear of the edges, where a press would start
        // a resize.
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
    }
};

// What the engine counts in `folder`, in the twelve cells of an all-languages row.
QList<QStringList> engineRows(const QString &folder, const TqzProjectParser::TqzExclusion &exclusion = {})
{
    // A parser of its own, apart from the window's, so that the expected rows do not come from the
    // object under test. They are in the parser's order, so comparing them directly with the
    // window's rows works only while no other sort is in force.
    TqzCodeBaseParser parser;
    parser.SetExclusion(exclusion);
    parser.AnalyzeFolder(folder, true);
    QList<QStringList> rows;
    for (int i = 0; i < parser.Count(); ++i)
        rows.append(LanguageDocumentRowCells(*parser.Documents(i)));
    return rows;
}

// Returns the program's standard output, or a text starting with "vnto failed: " and its error
// output. The caller compares the result with an export, so a failed start, a timeout or an error
// exit shows up as a mismatch that carries its reason.
QByteArray vntoCount(const QString &format, const QString &folder)
{
    QProcess vnto;
    vnto.start(QStringLiteral(VNTO_BINARY), {QStringLiteral("--format"), format, QStringLiteral("count"), folder});
    // The order matters: the wait is false when the program did not start or ran past 60 seconds,
    // and an exit code means something only after a normal exit.
    if (!vnto.waitForFinished(60000) || vnto.exitStatus() != QProcess::NormalExit || vnto.exitCode() != 0)
        return "vnto failed: " + vnto.readAllStandardError();
#ifdef Q_OS_WIN
    // vnto writes UTF-8 everywhere; the window's exports are in the ANSI code page on Windows.
    return EncodeExportText(QString::fromUtf8(vnto.readAllStandardOutput()));
#else
    return vnto.readAllStandardOutput();
#endif
}

// Returns false when git does not start, takes longer than 30 seconds, crashes or exits with an
// error. In those cases `output` is left untouched, so read it only after a true result.
bool runGit(const QString &folder, const QStringList &arguments, QByteArray *output = nullptr)
{
    QProcess git;
    git.setWorkingDirectory(folder);
    git.start(QStringLiteral("git"), arguments);
    if (!git.waitForFinished(30000) || git.exitStatus() != QProcess::NormalExit || git.exitCode() != 0)
        return false;
    if (output)
        *output = git.readAllStandardOutput();
    return true;
}

} // namespace

// Qt Test runs the private slots in the order declared here and pairs each one with the `_data`
// slot of the same name, running it once per data row. Every test builds its own window, so none
// depends on what an earlier one left behind.
class TestAllLanguages : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void commandBeforeAnyRun();
    void allLanguagesRun_data();
    void allLanguagesRun();
    void slotRunsWithoutDialog();
    void exportOfManyRowsMatchesVnto();
    void skipIgnoredFiles_data();
    void skipIgnoredFiles();
    void unreadableRepository_data();
    void unreadableRepository();
    void singleLanguageRunAfterAllLanguages_data();
    void singleLanguageRunAfterAllLanguages();
    void pathSortArrowReturnsWithItsColumn();
    void languagesPageRows();
    void languagesPageSort_data();
    void languagesPageSort();
    void countLexically();
    void realNamesInAllLanguagesRows();
    void detailsFilter_data();
    void detailsFilter();
    void copyTakesEverySelectedRow();
};

// Pins the state right after start: the ignore option is on, the commands sit in the Open Folder
// menu, and the list still has the single-language columns with the Languages tab hidden.
void TestAllLanguages::commandBeforeAnyRun()
{
    Harness h;
    QCOMPARE(h.ui().mnuOpenForAllLanguages->shortcut(), QKeySequence(QStringLiteral("Ctrl+Shift+O")));
    QVERIFY(!h.ui().mnuOpenForAllLanguages->statusTip().isEmpty());
    QVERIFY(!h.ui().mnuSkipIgnoredFiles->statusTip().isEmpty());
    QVERIFY(h.ui().mnuSkipIgnoredFiles->isCheckable());
    QVERIFY(h.ui().mnuSkipIgnoredFiles->isChecked());
    QCOMPARE(h.ui().mnuOpenForAllLanguages->parent(), &h.window);
    QVERIFY(h.ui().mnuOpenFolder->actions().contains(h.ui().mnuOpenForAllLanguages));
    QVERIFY(h.ui().mnuOpenFolder->actions().contains(h.ui().mnuSkipIgnoredFiles));
    QCOMPARE(h.ui().ToolButtonAllLanguages->size(), QSize(107, 63));
    // An icon reports no size larger than it can supply, so getting back the full 100 by 43 shows
    // that it holds a picture big enough for the button.
    QCOMPARE(h.ui().ToolButtonAllLanguages->icon().actualSize(QSize(100, 43)), QSize(100, 43));
    QCOMPARE(h.captions(), DetailColumnCaptions());
    QVERIFY(!h.languagesTabVisible());
}

// Three ways to start the same command. The test handles "menu" and "toolbar" by name and treats
// any other value as the shortcut, so a new row needs its own branch there.
void TestAllLanguages::allLanguagesRun_data()
{
    QTest::addColumn<QString>("trigger");
    QTest::newRow("menu") << "menu";
    QTest::newRow("toolbar") << "toolbar";
    QTest::newRow("Ctrl+Shift+O") << "shortcut";
}

void TestAllLanguages::allLanguagesRun()
{
    QFETCH(QString, trigger);
    QTemporaryDir dir;
    writeMixedTree(dir.filePath("src"));
    Harness h;
    h.folderAnswer = dir.filePath("src");
    if (trigger == QLatin1String("menu")) {
        h.ui().mnuOpenForAllLanguages->trigger();
    } else if (trigger == QLatin1String("toolbar")) {
        QTest::mouseClick(h.ui().ToolButtonAllLanguages, Qt::LeftButton);
    } else {
        // A shortcut is delivered only in the active window, so the window has to be shown and
        // active before the key press. The other two triggers work without this.
        h.window.show();
        h.window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&h.window));
        QTest::keyClick(&h.window, Qt::Key_O, Qt::ControlModifier | Qt::ShiftModifier);
    }
    // Comparing the whole list shows that the folder dialog ran exactly once and that no other
    // dialog came up.
    QCOMPARE(h.dialogsRun, QStringList{QStringLiteral("Choose Folder...")});
    QVERIFY2(h.messages.isEmpty(), qPrintable(h.messages.join('\n')));

    QCOMPARE(h.ui().edtDocumentsFound->text(), QStringLiteral("6"));
    QCOMPARE(h.ui().edtProjectName->text(), QString());
    // 12 + 5 + 4 + 4 + 2 lines; notes.txt adds nothing.
    QCOMPARE(h.ui().edtTotalLineCount->text(), QStringLiteral("27"));
    QVERIFY(h.ui().lblTimeStats->text().startsWith(QLatin1String("Parsed in ")));
    QCOMPARE(h.captions(), LanguageDetailColumnCaptions());
    QCOMPARE(h.column(h.window.DetailsList(), 10),
             (QStringList{"C++", "Makefile", "Markdown", "C++", "Python", "JavaScript"}));
    // The order before any header click: the files in the root folder first, without regard to
    // case, then those in subfolders. The sort by path below gives a different order, so the click
    // has a visible effect.
    QCOMPARE(h.column(h.window.DetailsList(), 11),
             (QStringList{"main.cpp", "Makefile", "README.md", "lib/util.cpp", "tools/gen.py", "web/app.js"}));
    const QList<QStringList> expected = engineRows(dir.filePath("src"));
    QCOMPARE(h.rows(), expected);
    QVERIFY(h.languagesTabVisible());

    // Both exports are the bytes the built `vnto count --format csv|tsv` writes for the folder.
    const QByteArray csv = h.save(dir.filePath("out.csv"), h.ui().mnuSaveToTextFile1);
    // Compared in two steps so that a failure tells where to look: first against the shared
    // formatter fed with the engine's rows, then against the separate program. The exports are
    // saved beside src and not in it, so they cannot end up among the counted files.
    QCOMPARE(csv, FormatDelimited(LanguageDetailColumnCaptions(), expected, QLatin1Char(';')));
    QCOMPARE(csv, vntoCount(QStringLiteral("csv"), dir.filePath("src")));
    QCOMPARE(h.save(dir.filePath("out.tsv"), h.ui().mnuSaveToTabDelimited),
             vntoCount(QStringLiteral("tsv"), dir.filePath("src")));
    QVERIFY2(h.messages.isEmpty(), qPrintable(h.messages.join('\n')));

    // Language and Path sort as text, like the file names.
    h.ui().PageControl1->setCurrentWidget(h.ui().tabTextView);
    h.clickHeader(h.window.DetailsList(), 11);
    QCOMPARE(h.column(h.window.DetailsList(), 11),
             (QStringList{"lib/util.cpp", "main.cpp", "Makefile", "README.md", "tools/gen.py", "web/app.js"}));
    h.clickHeader(h.window.DetailsList(), 10);
    QCOMPARE(h.column(h.window.DetailsList(), 10),
             (QStringList{"C++", "C++", "JavaScript", "Makefile", "Markdown", "Python"}));
}

// The entry point for folders that come from the command line or a drop: no dialog, and a
// folder that is not there is reported rather than passed over.
// The export encodes its text a piece at a time: thousands of rows with names beyond ASCII (a
// surrogate pair among them) still give the bytes vnto writes.
void TestAllLanguages::exportOfManyRowsMatchesVnto()
{
    QTemporaryDir dir;
    const QString root = dir.filePath(QStringLiteral("src"));
    for (int i = 0; i < 6000; ++i) {
        // Spreads the files over 12 folders of 500, numbered 0 to 11, whose names also hold a
        // character beyond ASCII.
        const QString folder = root + QStringLiteral("/d\u00fc%1").arg(i / 500);
        // Between one and four copies of a two-line text, so files have 2, 4, 6 or 8 lines and
        // neighbouring rows differ. With identical counts, a row swapped or repeated would be
        // harder to notice.
        writeFile(folder + QStringLiteral("/m\u00e4\U0001F600%1.py").arg(i), QByteArray("x = 1\n# note\n").repeated(1 + i % 4));
    }
    Harness h;
    h.runAllLanguages(root);
    QCOMPARE(h.window.DetailsList()->RowCount(), 6000);
    const QByteArray csv = h.save(dir.filePath("out.csv"), h.ui().mnuSaveToTextFile1);
    // Longer than one of the export's pieces of 2^18 characters.
    QVERIFY(QString::fromUtf8(csv).size() > (1 << 18));
    QCOMPARE(csv, vntoCount(QStringLiteral("csv"), root));
    QVERIFY2(h.messages.isEmpty(), qPrintable(h.messages.join('\n')));
}

// Covers the slot called directly with a path. The second half shows that a folder that does not
// exist changes nothing: one message, the same rows, the same parser object and an enabled window.
void TestAllLanguages::slotRunsWithoutDialog()
{
    QTemporaryDir dir;
    writeMixedTree(dir.path());
    Harness h;
    h.window.OpenFolderForAllLanguages(dir.path());
    QVERIFY(h.dialogsRun.isEmpty());
    QVERIFY2(h.messages.isEmpty(), qPrintable(h.messages.join('\n')));
    QCOMPARE(h.rows(), engineRows(dir.path()));
    const QList<QStringList> before = h.rows();
    // Kept to compare addresses later: a refused folder must not replace the parser whose results
    // are still on show.
    TqzProjectParser *parser = h.window.ProjectParser();

    const QString missing = dir.filePath("missing");
    h.window.OpenFolderForAllLanguages(missing);
    QCOMPARE(h.messages, QStringList{QStringLiteral("Folder \"%1\" not found").arg(missing)});
    QCOMPARE(h.rows(), before);
    QCOMPARE(h.window.ProjectParser(), parser);
    QVERIFY(h.window.isEnabled());
}

void TestAllLanguages::skipIgnoredFiles_data()
{
    QTest::addColumn<bool>("skip");
    QTest::newRow("checked: git's list") << true;
    QTest::newRow("unchecked: every file") << false;
}

void TestAllLanguages::skipIgnoredFiles()
{
    QFETCH(bool, skip);
    if (QStandardPaths::findExecutable(QStringLiteral("git")).isEmpty())
        QSKIP("git is not installed");
    QTemporaryDir dir;
    // A real repository is needed, as the expected list comes from git itself. Nothing is added to
    // it, so every file stays untracked.
    QVERIFY(runGit(dir.path(), {QStringLiteral("init"), QStringLiteral("-q")}));
    // One rule names a file and the other a whole folder, so both kinds are tried: ignored.cpp by
    // the first and build/gen.cpp by the second.
    writeFile(dir.filePath(".gitignore"), "ignored.cpp\nbuild/\n");
    writeFile(dir.filePath("kept.cpp"), "a();\n");
    writeFile(dir.filePath("ignored.cpp"), "a();\n");
    writeFile(dir.filePath("build/gen.cpp"), "a();\n");
    writeFile(dir.filePath("src/tool.py"), "a()\n");

    Harness h;
    h.ui().mnuSkipIgnoredFiles->setChecked(skip);
    h.runAllLanguages(dir.path());
    QVERIFY2(h.messages.isEmpty(), qPrintable(h.messages.join('\n')));
    // Both sides are sorted before they are compared, because this test is about which files are
    // counted and not about their order.
    QStringList counted = h.column(h.window.DetailsList(), 11);
    counted.sort();

    QStringList expected;
    if (skip) {
        // What git itself would list, of the files whose language is known.
        QByteArray listed;
        // Asks for tracked files plus untracked ones that no ignore rule covers. As nothing is
        // tracked here, the names all come from the second group.
        QVERIFY(runGit(dir.path(), {QStringLiteral("ls-files"), QStringLiteral("--cached"), QStringLiteral("--others"),
                                    QStringLiteral("--exclude-standard")},
                       &listed));
        for (const QByteArray &line : listed.split('\n')) {
            const QString path = QString::fromUtf8(line);
            // The output ends with a line break, so the split leaves an empty last piece, which is
            // skipped. Names without a known language are dropped because a run does not count
            // them either.
            if (!path.isEmpty() && LanguageOfFileName(QFileInfo(path).fileName()))
                expected.append(path);
        }
        // Checks the expectation itself: if git had listed the ignored file, a window that wrongly
        // counted it would still match.
        QVERIFY(!expected.contains(QStringLiteral("ignored.cpp")));
    } else {
        // With the option off the ignored files are counted, yet .gitignore is not, and nothing
        // from the .git folder appears.
        expected = QStringList{"build/gen.cpp", "ignored.cpp", "kept.cpp", "src/tool.py"};
    }
    expected.sort();
    QCOMPARE(counted, expected);
}

void TestAllLanguages::unreadableRepository_data()
{
    QTest::addColumn<bool>("skip");
    QTest::newRow("checked: reported like a failed run") << true;
    QTest::newRow("unchecked: git is not asked") << false;
}

// The same damaged repository is run both ways. With the option on, the run ends in one message
// and no results; with it off, the index plays no part and the file is counted as usual.
void TestAllLanguages::unreadableRepository()
{
    QFETCH(bool, skip);
    if (QStandardPaths::findExecutable(QStringLiteral("git")).isEmpty())
        QSKIP("git is not installed");
    QTemporaryDir dir;
    QVERIFY(runGit(dir.path(), {QStringLiteral("init"), QStringLiteral("-q")}));
    writeFile(dir.filePath("kept.cpp"), "a();\n");
    // Keeps the four letters a git index starts with and follows them with text that is no valid
    // index, so the file is present but cannot be read as one.
    writeFile(dir.filePath(".git/index"), "DIRC but not an index at all");

    Harness h;
    h.ui().mnuSkipIgnoredFiles->setChecked(skip);
    h.runAllLanguages(dir.path());
    // These hold for both rows: a failed run too must enable the window again and hide the
    // progress bar.
    QVERIFY(h.window.isEnabled());
    QVERIFY(h.ui().ProgressBar->isHidden());
    if (skip) {
        QCOMPARE(h.messages.size(), 1);
        // Only the start is compared, as the rest of the message gives the detail of the failure.
        QVERIFY2(h.messages.first().startsWith(QStringLiteral("Cannot read the git repository of \"%1\"")
                                                   .arg(QDir(dir.path()).absolutePath())),
                 qPrintable(h.messages.first()));
        QCOMPARE(h.window.DetailsList()->RowCount(), 0);
        QVERIFY(h.ui().edtDocumentsFound->text().isEmpty());
        // After a failed run the count and the time stay blank, so the failure cannot be taken for
        // a run that found zero files.
        QVERIFY(h.ui().lblTimeStats->text().isEmpty());
    } else {
        QVERIFY2(h.messages.isEmpty(), qPrintable(h.messages.join('\n')));
        QCOMPARE(h.column(h.window.DetailsList(), 11), QStringList{"kept.cpp"});
    }
}

void TestAllLanguages::singleLanguageRunAfterAllLanguages_data()
{
    // The values are the object names of the actions, which the test looks up in the window. A
    // misspelt name would give a null action and crash the test.
    QTest::addColumn<QString>("command");
    QTest::newRow("Open for Delphi") << "mnuOpenforDelphi";
    QTest::newRow("Open Project File") << "mnuOpenProjectFile";
}

void TestAllLanguages::singleLanguageRunAfterAllLanguages()
{
    QFETCH(QString, command);
    QTemporaryDir dir;
    writeFile(dir.filePath("Unit1.pas"), "x := 1;\n// note\n");
    // The project names Unit1, and both commands are expected to show that unit alone: neither the
    // project file nor tool.py gets a row.
    writeFile(dir.filePath("Proj.dpr"), "program Proj;\nuses\n  Unit1 in 'Unit1.pas';\nbegin\nend.\n");
    writeFile(dir.filePath("tool.py"), "a()\n");
    Harness h;
    h.runAllLanguages(dir.path());
    QCOMPARE(h.captions(), LanguageDetailColumnCaptions());
    // Makes the Languages page current on purpose, so that the next run has to move away from it
    // as well as hide its tab.
    h.ui().PageControl1->setCurrentWidget(h.window.LanguagesView());

    // One command asks for a folder and the other for a file, so both answers are set and the same
    // steps serve both rows.
    h.folderAnswer = dir.path();
    h.fileAnswer = dir.filePath("Proj.dpr");
    h.window.findChild<QAction *>(command)->trigger();
    QVERIFY2(h.messages.isEmpty(), qPrintable(h.messages.join('\n')));
    QCOMPARE(h.captions(), DetailColumnCaptions());
    QCOMPARE(h.rows(), (QList<QStringList>{{"Unit1", "2", "1", "0", "1", "0", "   50.00", "    0.00", "   50.00",
                                            "    0.00"}}));
    QVERIFY(!h.languagesTabVisible());
    QVERIFY(!h.ui().PageControl1->isTabVisible(h.ui().PageControl1->indexOf(h.window.HistoryView())));
    QVERIFY(h.ui().PageControl1->currentWidget() != h.window.LanguagesView());
    QCOMPARE(h.window.LanguagesView()->list()->RowCount(), 0);

    const QByteArray saved = h.save(dir.filePath("out.txt"), h.ui().mnuSaveToTextFile1);
    // Written out in full rather than built with the formatter, so this pins the format itself:
    // ten columns, a semicolon after the last cell too, shares padded to eight characters, and a
    // carriage return with each line feed.
    QCOMPARE(saved, QByteArray("FileName;Total;Normal;Mixed;Comment;Empty;Normal%;Mixed%;Com.%;Empty%;\r\n"
                               "Unit1;2;1;0;1;0;   50.00;    0.00;   50.00;    0.00;\r\n"));
}

// The Path column goes away for a single-language run and comes back with the next all-languages
// run; the kept sort by it must come back with its arrow, or the rows stand in an order the
// header does not show.
void TestAllLanguages::pathSortArrowReturnsWithItsColumn()
{
    QTemporaryDir dir;
    writeMixedTree(dir.path());
    writeFile(dir.filePath("Unit1.pas"), "x := 1;\n");
    Harness h;
    h.runAllLanguages(dir.path());
    h.ui().PageControl1->setCurrentWidget(h.ui().tabTextView);
    h.clickHeader(h.window.DetailsList(), 11);
    // The same view serves all three runs, so the pointer stays good while its columns come and
    // go.
    TSortModelView *list = h.window.DetailsList();
    QCOMPARE(list->ColumnImageIndex(11), list->IndexUp());

    h.folderAnswer = dir.path();
    h.ui().mnuOpenforDelphi->trigger();
    QCOMPARE(list->ColumnCount(), 10);
    // With the Path column gone, no other column may show an arrow in its place.
    for (int column = 0; column < 10; ++column)
        QCOMPARE(list->ColumnImageIndex(column), -1);

    h.runAllLanguages(dir.path());
    QCOMPARE(list->ColumnImageIndex(11), list->IndexUp());
    // The expected order is made from the list's own paths, so the test does not depend on the
    // fixture's names. The comparison ignores case, as the list's sort does.
    QStringList sorted = h.column(list, 11);
    std::sort(sorted.begin(), sorted.end(),
              [](const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    QCOMPARE(h.column(list, 11), sorted);
}

void TestAllLanguages::languagesPageRows()
{
    QTemporaryDir dir;
    writeMixedTree(dir.path());
    Harness h;
    h.runAllLanguages(dir.path());
    LanguagesPage *page = h.window.LanguagesView();
    // A tab widget keeps its pages in an inner stack, so the tab widget is the page's grandparent
    // and not its parent.
    QCOMPARE(page->parentWidget()->parentWidget(), h.ui().PageControl1);
    QCOMPARE(h.ui().PageControl1->tabText(h.ui().PageControl1->indexOf(page)), QStringLiteral("Languages"));

    // Languages come with the most lines first, and JavaScript stands before Markdown although
    // both have 4. The shares are of the language's own lines: for C++, 8 of 12 gives 66.67.
    QCOMPARE(Harness::rowsOf(page->list()),
             (QList<QStringList>{
                 {"C++", "2", "12", "8", "1", "2", "1", "   66.67", "    8.33", "   16.67", "    8.33"},
                 {"Python", "1", "5", "2", "1", "1", "1", "   40.00", "   20.00", "   20.00", "   20.00"},
                 {"JavaScript", "1", "4", "3", "0", "1", "0", "   75.00", "    0.00", "   25.00", "    0.00"},
                 {"Markdown", "1", "4", "2", "0", "0", "2", "   50.00", "    0.00", "    0.00", "   50.00"},
                 {"Makefile", "1", "2", "2", "0", "0", "0", "  100.00", "    0.00", "    0.00", "    0.00"},
             }));

    // One bar per language, the most lines on top, split into the four kinds.
    const StackedBarChart *chart = page->chartView();
    QCOMPARE(chart->categories(), (QStringList{"C++", "Python", "JavaScript", "Markdown", "Makefile"}));
    // Each list holds one kind of line across all languages, in the order of the categories above.
    // Read downwards, the first values 8, 1, 2 and 1 are the 12 lines of C++.
    const QList<std::pair<QString, QList<double>>> bars{{"Normal", {8, 2, 3, 2, 2}},
                                                        {"Mixed", {1, 1, 0, 0, 0}},
                                                        {"Comment", {2, 1, 1, 0, 0}},
                                                        {"Empty", {1, 1, 0, 2, 0}}};
    // Has to come before the loop: a failed comparison ends the test here, so the loop cannot
    // index past the chart's stacks.
    QCOMPARE(int(chart->stacks().size()), bars.size());
    for (int i = 0; i < bars.size(); ++i) {
        QCOMPARE(chart->stacks()[size_t(i)].name, bars.at(i).first);
        QCOMPARE(chart->stacks()[size_t(i)].values, bars.at(i).second);
    }

    // A run that finds nothing leaves the page empty, and the chart without bars.
    QTemporaryDir empty;
    // Runs over an empty folder in the same window, so the rows and bars of the earlier run have
    // to be cleared.
    h.runAllLanguages(empty.path());
    QCOMPARE(page->list()->RowCount(), 0);
    QVERIFY(page->chartView()->isEmpty());
    QVERIFY(page->chartView()->stacks().empty());
}

// Each row gives the order after one click on that column. Four languages have a single file, so
// the Files row also shows that ties keep the page's own order, most lines first.
void TestAllLanguages::languagesPageSort_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<QStringList>("firstClick");
    QTest::newRow("Language as text") << 0 << QStringList{"C++", "JavaScript", "Makefile", "Markdown", "Python"};
    QTest::newRow("Files as number, ties kept in order")
        << 1 << QStringList{"Python", "JavaScript", "Markdown", "Makefile", "C++"};
    // Ascending totals are 2, 4, 4, 5 and 12. Compared as text, 12 would come before 2 and C++
    // would lead the list.
    QTest::newRow("Total as number") << 2 << QStringList{"Makefile", "JavaScript", "Markdown", "Python", "C++"};
    QTest::newRow("Normal% as number") << 7 << QStringList{"Python", "Markdown", "C++", "JavaScript", "Makefile"};
}

void TestAllLanguages::languagesPageSort()
{
    QFETCH(int, column);
    QFETCH(QStringList, firstClick);
    QTemporaryDir dir;
    writeMixedTree(dir.path());
    Harness h;
    h.runAllLanguages(dir.path());
    LanguagesPage *page = h.window.LanguagesView();
    h.ui().PageControl1->setCurrentWidget(page);
    h.clickHeader(page->list(), column);
    QCOMPARE(h.column(page->list(), 0), firstClick);

    // The next run's rows follow the arrow the header kept.
    h.runAllLanguages(dir.path());
    QCOMPARE(h.column(page->list(), 0), firstClick);
}

// Checked at start, beside Skip Ignored Files: all-languages runs count lexically; unchecked, by
// the comment markers alone.
void TestAllLanguages::countLexically()
{
    QTemporaryDir dir;
    // The indexing in the second line ends in "]]", which also closes a block comment in Lua. That
    // makes the two ways of counting disagree on this small file.
    writeFile(dir.filePath("a.lua"), "x = 1\nlocal v = t[keys[i]]\n-- c\n");
    Harness h;
    QAction *lexical = h.ui().mnuCountLexically;
    QVERIFY(lexical->isCheckable());
    QVERIFY(lexical->isChecked());
    QVERIFY(!lexical->statusTip().isEmpty());
    const QList<QAction *> menu = h.ui().mnuOpenFolder->actions();
    QCOMPARE(menu.indexOf(lexical), menu.indexOf(h.ui().mnuSkipIgnoredFiles) + 1);

    h.runAllLanguages(dir.path());
    // Cells 1 to 5 are total, normal, mixed, comment and empty. `value(0)` gives an empty row when
    // there is none, so a run without results fails the comparison instead of crashing.
    QCOMPARE(h.rows().value(0).mid(1, 5), (QStringList{"3", "2", "0", "1", "0"}));
    // The option takes effect with the next run, so the folder has to be run again before the rows
    // can change.
    lexical->setChecked(false);
    h.runAllLanguages(dir.path());
    // The marker rule takes "]]" for a block's end and counts the line above it into the comments.
    QCOMPARE(h.rows().value(0).mid(1, 5), (QStringList{"3", "1", "0", "2", "0"}));
}

// Names the identifier rule leaves empty are shown whole in an all-languages run, in the window
// and in vnto's formats alike; a Delphi run over the same folder keeps the rule.
void TestAllLanguages::realNamesInAllLanguagesRows()
{
    QTemporaryDir dir;
    writeFile(dir.filePath("sample - form.pas"), "x := 1;\n");
    writeFile(dir.filePath("my-lib.c"), "int x;\n");
    writeFile(dir.filePath(".hidden.py"), "x = 1\n");
    Harness h;
    h.runAllLanguages(dir.path());
    QVERIFY2(h.messages.isEmpty(), qPrintable(h.messages.join('\n')));
    QCOMPARE(h.column(h.window.DetailsList(), 0), (QStringList{".hidden", "my-lib", "sample - form"}));
    QCOMPARE(h.rows(), engineRows(dir.path()));
    QCOMPARE(h.save(dir.filePath("out.tsv"), h.ui().mnuSaveToTabDelimited), vntoCount(QStringLiteral("tsv"), dir.path()));
    const QByteArray json = vntoCount(QStringLiteral("json"), dir.path());
    // Accepts the pair with or without a space after the colon, as the spacing of the JSON is not
    // what is tested.
    QVERIFY2(json.contains("\"name\": \"sample - form\"") || json.contains("\"name\":\"sample - form\""), json.constData());

    h.folderAnswer = dir.path();
    h.ui().mnuOpenforDelphi->trigger();
    // One row whose name is empty, which is not the same as no rows: the .pas file is still
    // counted, and the other two files are not part of a Delphi run.
    QCOMPARE(h.column(h.window.DetailsList(), 0), QStringList{QString()});
}

void TestAllLanguages::detailsFilter_data()
{
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QStringList>("paths");
    QTest::addColumn<QString>("totals");
    // Written in capitals while the folder is in small letters, which shows that the filter
    // ignores case.
    QTest::newRow("part of a path") << "LIB/" << QStringList{"lib/util.cpp"}
                                    << "1 of 6 files: 2 lines, 2 normal, 0 mixed, 0 comment, 0 empty";
    // Matches the language and not the path, and the plus signs stand for themselves. The totals
    // are those of main.cpp and lib/util.cpp added up.
    QTest::newRow("a language") << "c++" << QStringList{"main.cpp", "lib/util.cpp"}
                                << "2 of 6 files: 12 lines, 8 normal, 1 mixed, 2 comment, 1 empty";
    // The question mark stands for exactly one character, so of the six names only app.js fits.
    QTest::newRow("a glob on the name") << "*.?s" << QStringList{"web/app.js"}
                                        << "1 of 6 files: 4 lines, 3 normal, 0 mixed, 1 comment, 0 empty";
    QTest::newRow("nothing") << "nothing" << QStringList{} << "0 of 6 files: 0 lines, 0 normal, 0 mixed, 0 comment, 0 empty";
    // Without a filter the text gives the plain number of files, with no "of" part.
    QTest::newRow("no filter") << "" << QStringList{"main.cpp", "Makefile", "README.md", "lib/util.cpp", "tools/gen.py", "web/app.js"}
                               << "6 files: 27 lines, 17 normal, 2 mixed, 4 comment, 4 empty";
}

// The filter narrows the rows, the totals beside it add up the rows left, and the saves write
// those rows only.
void TestAllLanguages::detailsFilter()
{
    QFETCH(QString, filter);
    QFETCH(QStringList, paths);
    QFETCH(QString, totals);
    QTemporaryDir dir;
    writeMixedTree(dir.filePath("src"));
    Harness h;
    h.runAllLanguages(dir.filePath("src"));
    h.window.SetDetailsFilter(filter);
    QCOMPARE(h.column(h.window.DetailsList(), 11), paths);
    QCOMPARE(h.window.DetailsTotalsLabel()->text(), totals);

    QList<QStringList> expected;
    // The expected rows come from the engine and are picked by path, so a fault in the window's
    // filter cannot also alter what it is compared with.
    for (const QStringList &row : engineRows(dir.filePath("src"))) {
        if (paths.contains(row.at(11)))
            expected.append(row);
    }
    // The header's order: sort the engine's rows as the list shows them.
    std::sort(expected.begin(), expected.end(),
              [&](const QStringList &a, const QStringList &b) { return paths.indexOf(a.at(11)) < paths.indexOf(b.at(11)); });
    if (!paths.isEmpty())
        QCOMPARE(h.save(dir.filePath("out.csv"), h.ui().mnuSaveToTextFile1),
                 FormatDelimited(LanguageDetailColumnCaptions(), expected, QLatin1Char(';')));

    // A new run keeps the filter for its own rows.
    h.runAllLanguages(dir.filePath("src"));
    // The filter is not set again here: the rows and the totals have to be narrowed by what the
    // window kept from before.
    QCOMPARE(h.column(h.window.DetailsList(), 11), paths);
    QCOMPARE(h.window.DetailsTotalsLabel()->text(), totals);
}

void TestAllLanguages::copyTakesEverySelectedRow()
{
    QTemporaryDir dir;
    writeMixedTree(dir.filePath("src"));
    Harness h;
    h.runAllLanguages(dir.filePath("src"));
    TSortModelView *list = h.window.DetailsList();
    h.ui().PageControl1->setCurrentWidget(h.ui().tabTextView);
    // Each call adds a whole row to the selection. Rows 0 and 3 are not neighbours, so copying the
    // range between them, or just the current row, would give a different text.
    list->selectionModel()->select(list->model()->index(0, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    list->selectionModel()->select(list->model()->index(3, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    // Emptied before each copy, so that text left from an earlier one cannot make the comparison
    // pass.
    QGuiApplication::clipboard()->clear();
    h.window.CopyRowsAction()->trigger();
    const QList<QStringList> rows = h.rows();
    // Cells are joined by tabs and every row ends in a line feed, the last one too.
    QCOMPARE(QGuiApplication::clipboard()->text(), rows.at(0).join('\t') + '\n' + rows.at(3).join('\t') + '\n');

    // Ctrl+C in the list does the same, not the current cell alone.
    QGuiApplication::clipboard()->clear();
    list->setFocus();
    QTest::keyClick(list, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QGuiApplication::clipboard()->text(), rows.at(0).join('\t') + '\n' + rows.at(3).join('\t') + '\n');
}

QTEST_MAIN(TestAllLanguages)
#include "tst_alllanguages.moc"
