// Opening things the way the desktop does (command line, drop) and finding the file behind a
// Detailed View row.
#include "f_main.h"
#include "MainWindowHarness.h"
#include "ProgramOptions.h"
#include "SortListViews.h"
#include "StandardHandler.h"
#include "ui_f_main.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Creates missing parent folders first, so "sub/Unit1.pas" needs no separate step. A failed check
// marks the running test as failed but returns only from this function.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(path));
    // The file is closed when it goes out of scope, so the bytes are on disk once the function
    // returns.
    QCOMPARE(file.write(bytes), bytes.size());
}

// The shared harness, with the steps this test drives.
struct Harness : MainWindowHarness
{
    // Finds the command by its visible text, ignoring the "&" that marks a keyboard mnemonic. The
    // text is a copy, so the action keeps its own. Returns null when there is no such command,
    // which callers check.
    QAction *allLanguagesCommand()
    {
        for (QAction *action : window.findChildren<QAction *>()) {
            if (action->text().remove(QLatin1Char('&')) == QLatin1String("Open for All Languages"))
                return action;
        }
        return nullptr;
    }

    // The summary fields and every row's cells: all a run shows.
    QStringList results()
    {
        // The summary comes before the rows, so its fields keep fixed positions;
        // projectArgumentMatchesOpenDialog() reads the project path at index 1.
        QStringList texts = summary();
        TSortModelView *list = window.DetailsList();
        for (int row = 0; row < list->RowCount(); ++row) {
            QStringList cells;
            for (int column = 0; column < list->ColumnCount(); ++column)
                cells.append(list->CellText(row, column));
            texts.append(cells.join(QLatin1Char('|')));
        }
        return texts;
    }

    // Plays a drag in the order the desktop does: enter first, and the drop only if the window
    // accepted the enter. A refused enter therefore ends quietly, and the caller sees an unchanged
    // window.
    void drop(const QList<QUrl> &urls)
    {
        // Both events keep only a pointer to this data, so it must outlive them.
        QMimeData data;
        data.setUrls(urls);
        const QPoint at = window.rect().center();
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&window, &enter);
        if (!enter.isAccepted())
            return;
        QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&window, &drop);
        // Lets work that the drop handler may have queued run before the caller compares results.
        QCoreApplication::processEvents();
    }
};

// Stands in for the desktop's default application: takes what QDesktopServices would open.
class UrlCatcher : public QObject
{
    Q_OBJECT
public:
    // The handler is set for the whole process and its slot is called by name, so open() must
    // remain a slot under that name. While a catcher lives, no real application is started for a
    // file.
    UrlCatcher() { QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "open"); }
    ~UrlCatcher() override { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }
    // In the order they were opened, so a test can check both how many there were and which came
    // last.
    QList<QUrl> urls;
public Q_SLOTS:
    void open(const QUrl &url) { urls.append(url); }
};

// A project with a unit beside it and one in a subfolder, both named alike.
struct ProjectTree
{
    // Removes the folder when destroyed. Tests declare the tree before the harness, so the window
    // goes first and the files last.
    QTemporaryDir dir;
    ProjectTree()
    {
        writeFile(dir.filePath("Unit1.pas"), "unit Unit1;\n// note\n\ninterface\n");
        writeFile(dir.filePath("sub/Unit1.pas"), "unit Unit1;\nx := 1; // why\n");
        // The project lists two units, so opening it gives two rows. Opening the folder gives
        // three, as the .dpr file is then counted too.
        writeFile(dir.filePath("Proj.dpr"),
                  "program Proj;\nuses\n  Unit1 in 'Unit1.pas',\n  Other in 'sub/Unit1.pas';\nbegin\nend.\n");
    }
    QString path(const char *name) const { return dir.filePath(QString::fromLatin1(name)); }
};

} // namespace

// Each test builds its own window and, where needed, its own files, so the class has no members.
// The current folder, PATH and the URL handler belong to the whole process, and a test that
// changes one puts it back.
class TestOpenPaths : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void programOptions_data();
    void programOptions();
    void folderArgumentMatchesAllLanguagesCommand();
    void projectArgumentMatchesOpenDialog_data();
    void projectArgumentMatchesOpenDialog();
    void pathsThatCannotBeOpened_data();
    void pathsThatCannotBeOpened();
    void dropRunsTheDroppedProject();
    void dropRunsTheDroppedFolder();
    void dropsThatAreRefused_data();
    void dropsThatAreRefused();
    void rowTooltipShowsFullPath();
    void rowActivationOpensTheFile();
    void rowCommands_data();
    void rowCommands();
    void rowMenuOffersTheCommands();
    void openingWithoutAHandlerSaysWhy();
};

// An exit code of -1 stands for a program that goes on to open its window; 0 or more means that it
// stops after printing. The output column holds only the beginning of the text.
void TestOpenPaths::programOptions_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("smoke");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("output");

    const QString here = QDir::currentPath();
    QTest::newRow("nothing") << QStringList{} << QString() << false << -1 << QString();
    // The path is both made absolute and cleaned: "src/../app" becomes the current folder plus
    // "/app". Neither folder has to exist.
    QTest::newRow("relative path made absolute") << QStringList{"src/../app"} << here + "/app" << false << -1 << QString();
    // rootPath() keeps the row valid on Windows, where an absolute path begins with a drive.
    const QString absolute = QDir::rootPath() + QStringLiteral("srv/p.dpr");
    QTest::newRow("absolute path") << QStringList{absolute} << absolute << false << -1 << QString();
    QTest::newRow("smoke and path") << QStringList{"--smoke", "x"} << here + "/x" << true << -1 << QString();
    QTest::newRow("help") << QStringList{"--help"} << QString() << false << 0 << "Usage: varnetto [options] [PATH]\n";
    QTest::newRow("version") << QStringList{"--version"} << QString() << false << 0 << "varnetto ";
    // Wrong usage stops with code 2, while a request for help or the version stops with 0.
    QTest::newRow("two paths") << QStringList{"a", "b"} << QString() << false << 2 << "varnetto: one folder";
    QTest::newRow("unknown option") << QStringList{"--bogus"} << QString() << false << 2 << "varnetto: Unknown option";
    QTest::newRow("empty path") << QStringList{""} << QString() << false << 2 << "varnetto: the path is empty";
}

void TestOpenPaths::programOptions()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, path);
    QFETCH(bool, smoke);
    QFETCH(int, exitCode);
    QFETCH(QString, output);
    // The first entry is the program's own name, as in a real argument list, so the row's
    // arguments start at the second.
    const ProgramOptions options = ReadProgramOptions(QStringList{QStringLiteral("varnetto")} + arguments);
    QCOMPARE(options.Stop, exitCode >= 0);
    // A stopped program opens nothing, so path and smoke are left uncompared.
    if (options.Stop) {
        QCOMPARE(options.ExitCode, exitCode);
        QVERIFY2(options.Output.startsWith(output), qPrintable(options.Output));
        return;
    }
    QCOMPARE(options.Path, path);
    QCOMPARE(options.Smoke, smoke);
}

// `varnetto FOLDER` and File > Open Folder > Open for All Languages show the same run.
void TestOpenPaths::folderArgumentMatchesAllLanguagesCommand()
{
    QTemporaryDir tree;
    writeFile(tree.filePath("Unit1.pas"), "unit Unit1;\n// note\n");
    writeFile(tree.filePath("src/main.cpp"), "int main() {} // why\n\n");
    writeFile(tree.filePath("src/tool.py"), "# note\nprint(1)\n");
    writeFile(tree.filePath("readme.txt"), "not counted\n");

    Harness fromDialog;
    QAction *command = fromDialog.allLanguagesCommand();
    QVERIFY(command);
    // Set before the trigger, because the command asks for its folder while it runs.
    fromDialog.folderAnswer = tree.path();
    command->trigger();
    QVERIFY2(fromDialog.messages.isEmpty(), qPrintable(fromDialog.messages.join('\n')));
    const QStringList expected = fromDialog.results();
    // Two empty results would be equal too. This makes sure that at least the .pas, .cpp and .py
    // files were counted before the runs are compared.
    QVERIFY(fromDialog.window.DetailsList()->RowCount() >= 3);

    // Relative, as a shell hands it over.
    const QString previous = QDir::currentPath();
    // Puts the current folder back even when a check below returns early.
    const auto restore = qScopeGuard([&] { QDir::setCurrent(previous); });
    // Moves to the folder above the tree, so that the tree's bare name is a valid relative path.
    // For a tree at /tmp/abc the current folder is /tmp and the argument is "abc".
    QVERIFY(QDir::setCurrent(QFileInfo(tree.path()).absolutePath()));
    const ProgramOptions options = ReadProgramOptions({QStringLiteral("varnetto"), QFileInfo(tree.path()).fileName()});
    Harness fromArgument;
    fromArgument.window.OpenPath(options.Path);
    QVERIFY2(fromArgument.messages.isEmpty(), qPrintable(fromArgument.messages.join('\n')));
    QCOMPARE(fromArgument.results(), expected);
}

void TestOpenPaths::projectArgumentMatchesOpenDialog_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("project") << "Proj.dpr";
    QTest::newRow("upper-case suffix") << "PROJ2.DPR";
    QTest::newRow("package") << "Pack.dpk";
}

// `varnetto PROJECT` and File > Open Project File show the same run.
void TestOpenPaths::projectArgumentMatchesOpenDialog()
{
    QFETCH(QString, name);
    ProjectTree tree;
    // The other names are copies of the same project, so only the file name and its suffix differ
    // between rows.
    if (name != QLatin1String("Proj.dpr"))
        QVERIFY(QFile::copy(tree.path("Proj.dpr"), tree.dir.filePath(name)));

    Harness fromDialog;
    fromDialog.fileAnswer = tree.dir.filePath(name);
    fromDialog.ui().mnuOpenProjectFile->trigger();
    const QStringList expected = fromDialog.results();
    // The second summary field shows the full project path. value() gives an empty string if the
    // list is too short, so this fails instead of reading past the end.
    QCOMPARE(expected.value(1), tree.dir.filePath(name));
    QCOMPARE(fromDialog.window.DetailsList()->RowCount(), 2);

    // The argument as a shell hands it over: relative to the current folder.
    const QString previous = QDir::currentPath();
    QVERIFY(QDir::setCurrent(tree.dir.path()));
    const ProgramOptions options = ReadProgramOptions({QStringLiteral("varnetto"), name});
    // The old folder is back before the path is opened. A path that ReadProgramOptions() had left
    // relative would no longer lead to the project.
    QVERIFY(QDir::setCurrent(previous));
    Harness fromArgument;
    fromArgument.window.OpenPath(options.Path);
    QVERIFY2(fromArgument.messages.isEmpty(), qPrintable(fromArgument.messages.join('\n')));
    QCOMPARE(fromArgument.results(), expected);
}

// The temporary folder does not exist yet when the rows are made, so "@" holds its place in both
// path and message.
void TestOpenPaths::pathsThatCannotBeOpened_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("message");
    QTest::newRow("missing file") << "@/gone.dpr" << "The file or folder \"@/gone.dpr\" does not exist.";
    // The message repeats the path as it was given, including the closing slash.
    QTest::newRow("missing folder") << "@/gone/" << "The file or folder \"@/gone/\" does not exist.";
#ifdef Q_OS_UNIX
    // Windows makes a shortcut of QFile::link and has no /dev.
    QTest::newRow("broken link") << "@/dangling" << "The file or folder \"@/dangling\" does not exist.";
#endif
    QTest::newRow("empty") << "" << "The file or folder \"\" does not exist.";
    QTest::newRow("not a project") << "@/Unit1.pas"
                                   << "\"@/Unit1.pas\" is neither a folder nor a Delphi project or package file (.dpr, .dpk).";
#ifdef Q_OS_UNIX
    QTest::newRow("special file") << "/dev/null"
                                  << "\"/dev/null\" is neither a folder nor a Delphi project or package file (.dpr, .dpk).";
#endif
}

// A path that cannot be opened gets one message and leaves the last run's results alone.
void TestOpenPaths::pathsThatCannotBeOpened()
{
    QFETCH(QString, path);
    QFETCH(QString, message);
    ProjectTree tree;
    // Nothing ever creates "nowhere", so the link exists but leads to no file.
    QVERIFY(QFile::link(tree.path("nowhere"), tree.path("dangling")));
    path.replace(QLatin1Char('@'), tree.dir.path());
    message.replace(QLatin1Char('@'), tree.dir.path());

    Harness h;
    // A good run comes first, so that there are results and a parser that a refused path could
    // disturb.
    h.window.OpenPath(tree.path("Proj.dpr"));
    const QStringList before = h.results();
    TqzProjectParser *parser = h.window.ProjectParser();

    h.window.OpenPath(path);
    // The list holds the messages of both calls, so this also shows that the good run gave none.
    QCOMPARE(h.messages, QStringList{message});
    QCOMPARE(h.results(), before);
    // The same pointer means that the refused path did not put a new parser in place of the old
    // one.
    QCOMPARE(h.window.ProjectParser(), parser);
    QVERIFY(h.window.isEnabled());
}

void TestOpenPaths::dropRunsTheDroppedProject()
{
    ProjectTree tree;
    Harness fromDialog;
    fromDialog.fileAnswer = tree.path("Proj.dpr");
    fromDialog.ui().mnuOpenProjectFile->trigger();

    Harness h;
    // Qt delivers no drag events to a widget that does not accept drops.
    QVERIFY(h.window.acceptDrops());
    h.drop({QUrl::fromLocalFile(tree.path("Proj.dpr"))});
    QVERIFY2(h.messages.isEmpty(), qPrintable(h.messages.join('\n')));
    QCOMPARE(h.results(), fromDialog.results());
}

void TestOpenPaths::dropRunsTheDroppedFolder()
{
    ProjectTree tree;
    Harness fromDialog;
    QAction *command = fromDialog.allLanguagesCommand();
    QVERIFY(command);
    fromDialog.folderAnswer = tree.dir.path();
    command->trigger();

    Harness h;
    h.drop({QUrl::fromLocalFile(tree.dir.path())});
    QVERIFY2(h.messages.isEmpty(), qPrintable(h.messages.join('\n')));
    // The dropped folder must show the same as the all-languages command, down to each row's
    // cells.
    QCOMPARE(h.results(), fromDialog.results());
    QCOMPARE(h.window.DetailsList()->RowCount(), 3); // both units and the project file itself
}

// An empty message means a silent refusal: nothing is shown to the user and no run starts.
void TestOpenPaths::dropsThatAreRefused_data()
{
    QTest::addColumn<QList<QUrl>>("urls");
    QTest::addColumn<QString>("message");
    QTest::newRow("two files") << QList<QUrl>{QUrl::fromLocalFile("@/Proj.dpr"), QUrl::fromLocalFile("@/Unit1.pas")}
                               << QString();
    QTest::newRow("web address") << QList<QUrl>{QUrl(QStringLiteral("https://example.org/Proj.dpr"))} << QString();
    // Refused at the drop, as a file the window cannot open.
    QTest::newRow("not a project") << QList<QUrl>{QUrl::fromLocalFile("@/Unit1.pas")} << QString();
    QTest::newRow("missing") << QList<QUrl>{QUrl::fromLocalFile("@/Gone.dpr")} << QString();
}

// Only one local file or folder is taken; one the window cannot open gets its message.
void TestOpenPaths::dropsThatAreRefused()
{
    QFETCH(QList<QUrl>, urls);
    QFETCH(QString, message);
    ProjectTree tree;
    for (QUrl &url : urls) {
        // Only local addresses hold the "@" mark; the web address is passed on as it is.
        if (url.isLocalFile())
            url = QUrl::fromLocalFile(url.toLocalFile().replace(QLatin1Char('@'), tree.dir.path()));
    }
    message.replace(QLatin1Char('@'), tree.dir.path());
    Harness h;
    const QStringList before = h.results();
    h.drop(urls);
    QCOMPARE(h.messages, message.isEmpty() ? QStringList() : QStringList{message});
    QCOMPARE(h.results(), before);
    // No parser exists in a window that has run nothing, so this shows that the drop did not start
    // a run.
    QVERIFY(!h.window.ProjectParser());
}

// Two rows of the same unit name: the tooltip tells them apart.
void TestOpenPaths::rowTooltipShowsFullPath()
{
    ProjectTree tree;
    Harness h;
    // Units the project names relative to the current folder still show their full path.
    const QString previous = QDir::currentPath();
    // Declared after the tree, so it runs first: the current folder is moved out of the tree
    // before the tree is removed.
    const auto restore = qScopeGuard([&] { QDir::setCurrent(previous); });
    QVERIFY(QDir::setCurrent(tree.dir.path()));
    h.window.OpenPath(tree.path("Proj.dpr"));
    TSortModelView *list = h.window.DetailsList();
    QCOMPARE(list->RowCount(), 2);
    // The rows follow the order of the project's uses clause.
    const QStringList paths{tree.path("Unit1.pas"), tree.path("sub/Unit1.pas")};
    for (int row = 0; row < 2; ++row) {
        // Both rows read "Unit1", though the project calls the second unit "Other", so the name
        // alone cannot tell them apart.
        QCOMPARE(list->CellText(row, 0), QStringLiteral("Unit1"));
        for (int column = 0; column < list->ColumnCount(); ++column)
            QCOMPARE(list->model()->index(row, column).data(Qt::ToolTipRole).toString(), paths.at(row));
        QCOMPARE(h.window.RowFilePath(row), paths.at(row));
    }
    // With two rows the valid numbers are 0 and 1. The numbers just outside on either side give an
    // empty path.
    QCOMPARE(h.window.RowFilePath(-1), QString());
    QCOMPARE(h.window.RowFilePath(2), QString());
}

// Double click and Return open the row's file through the desktop's default application.
void TestOpenPaths::rowActivationOpensTheFile()
{
    ProjectTree tree;
    Harness h;
    h.window.OpenPath(tree.path("Proj.dpr"));
    // The list has to be on the visible page, or its rows have no place on screen to click.
    h.ui().PageControl1->setCurrentWidget(h.ui().tabTextView);
    h.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&h.window));
    TSortModelView *list = h.window.DetailsList();
    // Must exist before the first click, or the desktop's own application would be started.
    UrlCatcher catcher;

    const QRect second = list->visualRect(list->model()->index(1, 0));
    // A double click as a mouse makes it: a click, then the second press that doubles it.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, second.center());
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, second.center());
    // Exactly one address: the first click alone opens nothing, and the double click opens the
    // file once.
    QCOMPARE(catcher.urls, QList<QUrl>{QUrl::fromLocalFile(tree.path("sub/Unit1.pas"))});

    list->setFocus();
    // The double click was on row 1. Moving to row 0 shows that Return follows the current row.
    list->SetCurrentRow(0);
    QTest::keyClick(list, Qt::Key_Return);
    QCOMPARE(catcher.urls.size(), 2);
    QCOMPARE(catcher.urls.last(), QUrl::fromLocalFile(tree.path("Unit1.pas")));
}

// An empty "opened" means that nothing may be opened, and an empty "copied" that the clipboard
// must keep its text.
void TestOpenPaths::rowCommands_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("opened");
    QTest::addColumn<QString>("copied");
    QTest::newRow("Open") << "actOpenRowFile" << "@/sub/Unit1.pas" << QString();
    QTest::newRow("Open Containing Folder") << "actOpenRowFolder" << "@/sub" << QString();
    QTest::newRow("Copy Path") << "actCopyRowPath" << QString() << "@/sub/Unit1.pas";
}

void TestOpenPaths::rowCommands()
{
    QFETCH(QString, command);
    QFETCH(QString, opened);
    QFETCH(QString, copied);
    ProjectTree tree;
    opened.replace(QLatin1Char('@'), tree.dir.path());
    copied.replace(QLatin1Char('@'), tree.dir.path());
    Harness h;
    auto *action = h.window.findChild<QAction *>(command);
    QVERIFY(action);
    UrlCatcher catcher;
    // A known text, so that an untouched clipboard can be told from a changed one.
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));

    // Without a row the command does nothing.
    action->trigger();
    QVERIFY(catcher.urls.isEmpty());
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("before"));

    h.window.OpenPath(tree.path("Proj.dpr"));
    h.window.DetailsList()->SetCurrentRow(1);
    action->trigger();
    // Both effects are checked for each command: copying must open nothing, and opening must leave
    // the clipboard alone.
    QCOMPARE(catcher.urls, opened.isEmpty() ? QList<QUrl>() : QList<QUrl>{QUrl::fromLocalFile(opened)});
    QCOMPARE(QGuiApplication::clipboard()->text(), copied.isEmpty() ? QStringLiteral("before") : copied);
}

void TestOpenPaths::rowMenuOffersTheCommands()
{
    ProjectTree tree;
    Harness h;
    h.window.OpenPath(tree.path("Proj.dpr"));
    h.ui().PageControl1->setCurrentWidget(h.ui().tabTextView);
    h.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&h.window));
    TSortModelView *list = h.window.DetailsList();
    // Starts on the first row, so that the later check for row 1 proves that the right click moved
    // it.
    list->SetCurrentRow(0);

    // A right click on the second row makes it the one the commands act on.
    const QPoint at = list->visualRect(list->model()->index(1, 0)).center();
    // The event goes to the viewport, so it carries the point in viewport coordinates and again in
    // screen coordinates.
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, list->viewport()->mapToGlobal(at));
    QCoreApplication::sendEvent(list->viewport(), &event);
    QMenu *menu = h.window.RowMenu();
    // Keeps checking while events are processed, as the menu need not be visible as soon as the
    // event returns.
    QTRY_VERIFY(menu->isVisible());
    QStringList texts;
    for (QAction *action : menu->actions())
        texts.append(action->text());
    QCOMPARE(texts, (QStringList{"Open", "Open Containing Folder", "Copy Path", "Copy"}));
    QCOMPARE(list->CurrentRow(), 1);
    // Closed before the second click; a menu still open would satisfy the next visibility check by
    // itself.
    menu->close();

    // Below the last row there is nothing to act on but the current row.
    const QPoint below(4, list->viewport()->height() - 2);
    // Makes sure the point, two pixels above the lower edge, is really clear of the rows;
    // otherwise the test would click a row.
    QVERIFY(!list->indexAt(below).isValid());
    QContextMenuEvent empty(QContextMenuEvent::Mouse, below, list->viewport()->mapToGlobal(below));
    QCoreApplication::sendEvent(list->viewport(), &empty);
    QTRY_VERIFY(menu->isVisible());
    QCOMPARE(list->CurrentRow(), 1);
    menu->close();
}

// No desktop handler to be had (nothing on the path that could start one): the user is told.
void TestOpenPaths::openingWithoutAHandlerSaysWhy()
{
#ifdef Q_OS_WIN
    QSKIP("Windows opens folders through the shell itself, whatever the PATH holds");
#endif
    // No UrlCatcher here: the request has to reach the real desktop service for it to fail.
    ProjectTree tree;
    Harness h;
    h.window.OpenPath(tree.path("Proj.dpr"));
    h.window.DetailsList()->SetCurrentRow(1);
    const QByteArray path = qgetenv("PATH");
    // An empty folder as the whole PATH leaves no program to be found that could open anything.
    QTemporaryDir empty;
    qputenv("PATH", empty.path().toLocal8Bit());
    h.window.OpenRowFolderAction()->trigger();
    // Restored before the first check, since a failing check returns at once and would leave later
    // code with the empty PATH.
    qputenv("PATH", path);
    QCOMPARE(h.messages.size(), 1);
    // Only the beginning is compared. The path in it is the folder "sub", not the unit's file,
    // because the folder command was used.
    QVERIFY2(h.messages.first().startsWith(QStringLiteral("No application is set up to open \"%1\"")
                                               .arg(tree.path("sub"))),
             qPrintable(h.messages.first()));
}

// Creates the QApplication that the windows, the clipboard and the sent events need. The .moc file
// is included because the classes with Q_OBJECT are defined in this source file.
QTEST_MAIN(TestOpenPaths)
#include "tst_openpaths.moc"
