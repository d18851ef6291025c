// The Changes page: two commits Ctrl+clicked in the History page's list or chart, their changes against
// `vnto diff` on the same commits, and Save Report against what `vnto` writes for the same view.
#include "ChangesPage.h"
#include "DetachedThreads.h"
#include "GitFixture.h"
#include "HistoryPage.h"
#include "MainWindowHarness.h"
#include "SortListViews.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include <limits>

namespace {

// Parent folders are made first, so a path such as src/a.c needs no earlier mkpath. WriteOnly
// truncates, which lets a later commit replace a file's whole text. A failed open or a short write
// gives false, for the caller's QVERIFY.
bool WriteFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A file that cannot be opened reads as empty. The comparisons with Vnto() still fail then,
// because a failed vnto run returns a message and not an empty array.
QByteArray ReadFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Runs the command line tool, whose output is the expected value in these tests. A failure comes
// back as text beginning "vnto failed: ", so a QCOMPARE against it fails and prints the reason.
// Where the output is parsed as JSON, that text parses to an empty object.
QByteArray Vnto(const QStringList &arguments)
{
    QProcess vnto;
    vnto.start(QStringLiteral(VNTO_BINARY), arguments);
    // waitForFinished is also false when the program could not be started. The exit status is
    // tested before the exit code, which means nothing after a crash.
    if (!vnto.waitForFinished(60000) || vnto.exitStatus() != QProcess::NormalExit || vnto.exitCode() != 0)
        return "vnto failed: " + vnto.readAllStandardError();
    return vnto.readAllStandardOutput();
}

// Reads the cells in the list's present row order, so a comparison with it checks the sorting as
// well as the contents.
QList<QStringList> ListRows(const TSortModelView &list)
{
    QList<QStringList> rows;
    for (int row = 0; row < list.RowCount(); ++row) {
        QStringList cells;
        for (int column = 0; column < list.ColumnCount(); ++column)
            cells << list.CellText(row, column);
        rows << cells;
    }
    return rows;
}

// The four names stand in the order of the page's last four columns, Same, Modified, Added and
// Removed. A kind that is absent from the JSON becomes "0", since a missing value converts to an
// empty object and then to 0.
QStringList ChangeTotals(const QJsonObject &counts)
{
    QStringList cells;
    for (const char *change : {"same", "modified", "added", "removed"})
        cells << QString::number(counts.value(QLatin1String(change)).toObject().value(u"total").toInteger());
    return cells;
}

} // namespace

class TestChangesPage : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void ctrlClickedCommitsMatchVntoDiff_data();
    void ctrlClickedCommitsMatchVntoDiff();
    void saveReportWritesWhatVntoWrites_data();
    void saveReportWritesWhatVntoWrites();
    void saveReportFailureIsShownAndWritesNothing();
    void stopEndsTheComparison();
    void cleanupTestCase();

private:
    // Runs git in `repo` under a date in January 2024 chosen by `day`, which has to be a valid day
    // of that month.
    bool Git(const QString &repo, const QStringList &arguments, int day = 1);
    // The window with `repo` counted and its History page built and shown.
    bool OpenHistory(MainWindowHarness &harness, const QString &repo, int commits);
    static void ClickCommit(HistoryPage &page, int row, Qt::KeyboardModifiers modifiers);

    // Holds both repositories and the files the tests save. It is removed with the test object, so
    // nothing may still be reading the repositories by then.
    QTemporaryDir m_dir;
    QString m_git;
    // Four small commits. The tests only read it, so they can run in any order.
    QString m_repo;
    // Two commits of 3000 files each, used for the Stop test.
    QString m_bigRepo;
};

bool TestChangesPage::Git(const QString &repo, const QStringList &arguments, int day)
{
    // Pads the day to two digits: day 3 becomes 2024-01-03T12:00:00Z. Rising days give the commits
    // distinct dates in the order they are made.
    return RunGit(m_git, m_dir.path(), repo, arguments, QStringLiteral("2024-01-%1T12:00:00Z").arg(day, 2, 10, QLatin1Char('0')));
}

void TestChangesPage::initTestCase()
{
    m_git = QStandardPaths::findExecutable(QStringLiteral("git"));
    // A QSKIP in initTestCase skips all the tests of the class instead of failing them.
    if (m_git.isEmpty())
        QSKIP("git is not installed");
    QVERIFY(m_dir.isValid());
    // Edits, a line turning from code into comment, an added, a renamed and edited, a deleted and
    // a binary file.
    m_repo = m_dir.filePath(QStringLiteral("repo"));
    QVERIFY(QDir().mkpath(m_repo));
    QVERIFY(Git(m_repo, {"init", "-q"}));
    QVERIFY(WriteFile(m_repo + "/src/a.c", "/* a */\nint a;\nint b;\n\nint c; // c\n"));
    QVERIFY(WriteFile(m_repo + "/src/util.h", "// util\nint util(void);\n"));
    QVERIFY(WriteFile(m_repo + "/b.py", "# b\nimport os\n\nprint(os.name)\nprint(1)\nprint(2)\n"));
    // The explicit length is needed: built from the literal alone, the array would end at the zero
    // byte and hold one byte instead of three.
    QVERIFY(WriteFile(m_repo + "/src/blob.c", QByteArray("\x01\x00\x02", 3)));
    QVERIFY(Git(m_repo, {"add", "."}, 1) && Git(m_repo, {"commit", "-qm", "first"}, 1));
    // Against the first commit, `int b;` is now commented out and `int d;` is a new line at the
    // end.
    QVERIFY(WriteFile(m_repo + "/src/a.c", "/* a */\nint a;\n// int b;\n\nint c; // c\nint d;\n"));
    QVERIFY(WriteFile(m_repo + "/c.py", "x = 1\n"));
    QVERIFY(Git(m_repo, {"add", "."}, 2) && Git(m_repo, {"commit", "-qm", "second"}, 2));
    // The target folder has to exist before `git mv` can move a file into it. The edit that
    // follows changes one line of six, so the file is moved and modified within one commit.
    QVERIFY(QDir().mkpath(m_repo + "/tools") && Git(m_repo, {"mv", "b.py", "tools/b.py"}, 3));
    QVERIFY(WriteFile(m_repo + "/tools/b.py", "# b\nimport os\n\nprint(os.name)\nprint(1)\nprint(3)\n"));
    QVERIFY(Git(m_repo, {"rm", "-q", "src/util.h"}, 3));
    QVERIFY(WriteFile(m_repo + "/src/blob.c", QByteArray("\x01\x00\x03", 3)));
    QVERIFY(Git(m_repo, {"add", "-A"}, 3) && Git(m_repo, {"commit", "-qm", "third"}, 3));
    // This commit lies outside the compared pair, the first and the third. In that pair c.py is a
    // new file of one line; a comparison that took the newest state instead would count two.
    QVERIFY(WriteFile(m_repo + "/c.py", "x = 1\ny = 2\n"));
    QVERIFY(Git(m_repo, {"add", "."}, 4) && Git(m_repo, {"commit", "-qm", "fourth"}, 4));

    // Enough files that a comparison is still at work when Stop is pressed.
    m_bigRepo = m_dir.filePath(QStringLiteral("big"));
    QVERIFY(QDir().mkpath(m_bigRepo));
    QVERIFY(Git(m_bigRepo, {"init", "-q"}));
    for (int version = 1; version <= 2; ++version) {
        for (int i = 0; i < 3000; ++i) {
            QByteArray text;
            for (int line = 0; line < 20; ++line)
                text += "int v" + QByteArray::number(line * version) + " = " + QByteArray::number(i) + ";\n";
            // Files are spread over 30 folders, 100 in each: file 31 goes to d1/f31.c.
            QVERIFY(WriteFile(QStringLiteral("%1/d%2/f%3.c").arg(m_bigRepo).arg(i % 30).arg(i), text));
        }
        QVERIFY(Git(m_bigRepo, {"add", "."}, version) && Git(m_bigRepo, {"commit", "-qm", "v"}, version));
    }
}

void TestChangesPage::cleanupTestCase()
{
    // Work that a page or window has let go may still be running on its own thread. It has to end
    // before m_dir deletes the repositories it reads.
    DetachedThreads::waitForAll();
    HistoryPage::waitForStoppedBuilds();
}

// Gives false if the window is not exposed or the history is not complete within a minute.
// `commits` must be the exact number in the repository, because the wait ends only when the list
// holds that many rows.
bool TestChangesPage::OpenHistory(MainWindowHarness &harness, const QString &repo, int commits)
{
    harness.window.resize(1100, 900);
    harness.window.show();
    if (!QTest::qWaitForWindowExposed(&harness.window))
        return false;
    harness.window.OpenFolderForAllLanguages(repo);
    HistoryPage &page = *harness.window.HistoryView();
    harness.ui().PageControl1->setCurrentWidget(&page);
    // Both conditions are needed: a page that has not begun building is not building either, and
    // its list is still empty.
    return QTest::qWaitFor([&] { return !page.isBuilding() && page.commitList()->topLevelItemCount() == commits; }, 60000);
}

void TestChangesPage::ClickCommit(HistoryPage &page, int row, Qt::KeyboardModifiers modifiers)
{
    QTreeWidget &list = *page.commitList();
    // Item rectangles are in viewport coordinates, so the click goes to the viewport and not to
    // the tree widget itself. The row has to exist.
    QTest::mouseClick(list.viewport(), Qt::LeftButton, modifiers, list.visualItemRect(list.topLevelItem(row)).center());
}

// Rows of the list are newest first: 3 is the first commit, 1 the third.
void TestChangesPage::ctrlClickedCommitsMatchVntoDiff_data()
{
    QTest::addColumn<int>("firstRow");
    QTest::addColumn<int>("secondRow");
    QTest::addColumn<bool>("onChart");
    QTest::newRow("older first") << 3 << 1 << false;
    QTest::newRow("newer first") << 1 << 3 << false;
    QTest::newRow("points on the chart") << 3 << 1 << true;
}

// Clicks two commits in the order the data row gives, then checks the page against vnto's JSON,
// the sorted tab-delimited export and the HTML report in turn.
void TestChangesPage::ctrlClickedCommitsMatchVntoDiff()
{
    QFETCH(int, firstRow);
    QFETCH(int, secondRow);
    QFETCH(bool, onChart);
    MainWindowHarness harness;
    QVERIFY(OpenHistory(harness, m_repo, 4));
    HistoryPage &history = *harness.window.HistoryView();
    // The expected old and new names come from fixed rows, not from the click order, so clicking
    // the newer commit first must still compare from older to newer.
    const QString older = history.commitList()->topLevelItem(3)->text(0);
    const QString newer = history.commitList()->topLevelItem(1)->text(0);
    for (const int row : {firstRow, secondRow}) {
        // With four commits, list row 3 is point 0 and row 1 is point 2.
        if (onChart) // the chart's points run oldest first
            QTest::mouseClick(history.chartView(), Qt::LeftButton, Qt::ControlModifier, history.pointPosition(3 - row));
        else
            ClickCommit(history, row, Qt::ControlModifier);
    }

    ChangesPage &changes = *harness.window.ChangesView();
    QTRY_VERIFY_WITH_TIMEOUT(changes.result() != nullptr, 60000);
    QCOMPARE(harness.ui().PageControl1->currentWidget(), &changes);
    QCOMPARE(changes.oldName(), older);
    QCOMPARE(changes.newName(), newer);
    QVERIFY(harness.messages.isEmpty());

    const QJsonObject json = QJsonDocument::fromJson(Vnto({"diff", "--format", "json", older, newer, m_repo})).object();
    QList<QStringList> files, languages;
    for (const QJsonValue &value : json.value(u"files").toArray()) {
        const QJsonObject file = value.toObject();
        const QString old = file.value(u"oldPath").toString();
        // A renamed file is shown with both paths, as in "b.py -> tools/b.py"; for other files
        // oldPath is empty and the path stands alone.
        const QString path = old.isEmpty() ? file.value(u"path").toString() : old + QStringLiteral(" -> ") + file.value(u"path").toString();
        files << (QStringList{path, file.value(u"status").toString(), file.value(u"language").toString()} << ChangeTotals(file));
    }
    for (const QJsonValue &value : json.value(u"languages").toArray()) {
        const QJsonObject language = value.toObject();
        languages << (QStringList{language.value(u"name").toString(), QString::number(language.value(u"files").toInteger())}
                      << ChangeTotals(language));
    }
    // Guards against two empty lists comparing equal after a failed vnto run. Four text files
    // differ between the commits: a.c, util.h, c.py and the moved b.py.
    QVERIFY(files.size() >= 4);
    QCOMPARE(ListRows(*changes.files()), files);
    QCOMPARE(ListRows(*changes.languages()), languages);
    QVERIFY2(changes.status().contains(QStringLiteral("1 file skipped")), qPrintable(changes.status()));

    // Sorted by Added, the export lists the rows as the page shows them.
    TSortModelView &list = *changes.files();
    // Column 5 is Added. The first call sorts it ascending and the second turns it round, which
    // the loop below relies on when it expects falling values.
    list.SortColumnClick(5);
    list.SortColumnClick(5);
    harness.fileAnswer = m_dir.filePath(QStringLiteral("changes.txt"));
    harness.ui().mnuSaveToTabDelimited->trigger();
    const QList<QByteArray> lines = ReadFile(harness.fileAnswer).split('\n');
    // Only the first seven fields are compared, which leaves out anything after the last column,
    // such as the line ending.
    QCOMPARE(lines.value(0).split('\t').mid(0, 7).join(' '), QByteArray("Path Status Language Same Modified Added Removed"));
    // Starts at the largest value so that the first row passes whatever its count is.
    qint64 previous = std::numeric_limits<qint64>::max();
    for (int row = 0; row < list.RowCount(); ++row) {
        QCOMPARE(QString::fromUtf8(lines.value(row + 1)).split(u'\t').mid(0, 7), ListRows(list).at(row));
        QVERIFY(list.CellText(row, 5).toLongLong() <= previous);
        previous = list.CellText(row, 5).toLongLong();
    }

    harness.fileAnswer = m_dir.filePath(QStringLiteral("changes.html"));
    harness.window.SaveReportAction()->trigger();
    QCOMPARE(harness.dialogsRun.last(), QStringLiteral("ReportDialog"));
    QCOMPARE(ReadFile(harness.fileAnswer), Vnto({"diff", "--format", "html", older, newer, m_repo}));
}

void TestChangesPage::saveReportWritesWhatVntoWrites_data()
{
    QTest::addColumn<QString>("view");
    QTest::newRow("count") << QStringLiteral("count");
    QTest::newRow("commit") << QStringLiteral("commit");
    QTest::newRow("history") << QStringLiteral("history");
}

// Save Report follows the page that is current, so each case first brings its view to the front
// and then builds the vnto arguments that describe the same thing.
void TestChangesPage::saveReportWritesWhatVntoWrites()
{
    QFETCH(QString, view);
    MainWindowHarness harness;
    QVERIFY(OpenHistory(harness, m_repo, 4));
    HistoryPage &history = *harness.window.HistoryView();
    QStringList arguments{"--format", "html"};
    if (view == QLatin1String("history")) {
        arguments << "history" << "--max" << "100" << "--every" << "1" << m_repo;
    } else if (view == QLatin1String("commit")) {
        // Points run oldest first and list rows newest first, so point 1 and row 2 are the same
        // commit out of four.
        const QString commit = history.points().at(1).commit.hexId();
        ClickCommit(history, 2, Qt::NoModifier);
        QTRY_COMPARE_WITH_TIMEOUT(history.shownCommit(), commit, 60000);
        // The click fills the count views but leaves the History page in front. Without this
        // switch the report would be the history's.
        harness.ui().PageControl1->setCurrentWidget(harness.ui().tabTextView);
        arguments << "count" << "--rev" << commit << m_repo;
    } else {
        harness.ui().PageControl1->setCurrentWidget(harness.ui().tabTextView);
        arguments << "count" << m_repo;
    }
    harness.fileAnswer = m_dir.filePath(view + QStringLiteral(".html"));
    harness.window.SaveReportAction()->trigger();
    QVERIFY(harness.messages.isEmpty());
    QCOMPARE(ReadFile(harness.fileAnswer), Vnto(arguments));
}

void TestChangesPage::saveReportFailureIsShownAndWritesNothing()
{
    MainWindowHarness harness;
    QVERIFY(OpenHistory(harness, m_repo, 4));
    harness.ui().PageControl1->setCurrentWidget(harness.ui().tabTextView);
    // The parent folder is missing on purpose: saving has to report that, and not create the
    // folder.
    const QString target = m_dir.filePath(QStringLiteral("no such folder/report.html"));
    harness.fileAnswer = target;
    harness.window.SaveReportAction()->trigger();
    QCOMPARE(harness.messages.size(), 1);
    QVERIFY2(harness.messages.first().contains(QStringLiteral("Cannot write file")), qPrintable(harness.messages.first()));
    QVERIFY(!QFileInfo::exists(target));
}

void TestChangesPage::stopEndsTheComparison()
{
    MainWindowHarness harness;
    QVERIFY(OpenHistory(harness, m_bigRepo, 2));
    HistoryPage &history = *harness.window.HistoryView();
    ChangesPage &changes = *harness.window.ChangesView();
    // The first point is the oldest commit and the last the newest, here the only two.
    harness.window.CompareCommits(history.points().front().commit.hexId(), history.points().back().commit.hexId());
    // Back at once, the comparison on its own thread.
    QVERIFY(changes.isComparing());
    QVERIFY(changes.stopButton()->isVisible());
    QTest::mouseClick(changes.stopButton(), Qt::LeftButton);
    // Stop is a request to the working thread, so the end has to be waited for.
    QTRY_VERIFY_WITH_TIMEOUT(!changes.isComparing(), 60000);
    QVERIFY2(changes.status().contains(QStringLiteral("stopped")), qPrintable(changes.status()));
    // A stopped comparison leaves no partial result and no rows behind.
    QVERIFY(!changes.result());
    QCOMPARE(changes.files()->RowCount(), 0);
    // Nothing to report: no dialog, no file.
    harness.dialogsRun.clear();
    harness.window.SaveReportAction()->trigger();
    QVERIFY(harness.dialogsRun.isEmpty());
}

// The class with Q_OBJECT is defined in a .cpp file, so its generated moc code has to be included
// here for the program to link.
QTEST_MAIN(TestChangesPage)
#include "tst_changespage.moc"
