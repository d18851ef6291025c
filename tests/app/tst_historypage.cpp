// The History page on a real X server: built off the GUI thread from a fixture repository, its
// chart's points hovered and clicked with the mouse.
#include "GitFixture.h"
#include "HistoryPage.h"
#include "RevisionParser.h"
#include "f_main.h"
#include "ui_f_main.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QTabWidget>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Opening with WriteOnly truncates, so main.c and a.py can be written again in full for each
// commit. False means the open failed or not all bytes were taken.
bool WriteFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace

// Each test makes its own page or main window; what they share is the two repositories, which they
// only read. HistoryPage is tested alone first, and inside TFrmMain where the window's other views
// take part.
class TestHistoryPage : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void folderOutsideAWorkTreeSaysWhy();
    void showingThePageBuildsTheHistory();
    void hoverTellsAndClickChoosesTheCommit();
    void stopEndsTheBuild();
    void aNewFolderDropsTheBuildInFlight();
    void clickingAPointFillsTheMainWindowsViews();
    void range_data();
    void range();
    void restartAfterStop();
    void aFolderChangeDuringABuildKeepsNoStaleResult();
    void historyGoesWithARunOfOneLanguage();
    void cleanupTestCase();

private:
    // Works in the repository m_repo names at the time of the call.
    bool Git(const QStringList &arguments, const QString &date = QStringLiteral("2024-01-01T12:00:00Z"));

    QTemporaryDir m_dir;
    QString m_git;
    QString m_repo;
    QStringList m_commits; // oldest first
    QString m_otherRepo;   // two commits
};

// m_repo is read on each call, which lets initTestCase point it at the second repository for a
// while and use the same helper for both.
bool TestHistoryPage::Git(const QStringList &arguments, const QString &date)
{
    return RunGit(m_git, m_dir.path(), m_repo, arguments, date);
}

// Builds the two repositories and reads the commit ids back, since the ids are not known until git
// has made the commits.
void TestHistoryPage::initTestCase()
{
    m_git = QStandardPaths::findExecutable(QStringLiteral("git"));
    if (m_git.isEmpty())
        QSKIP("git is not installed");
    QVERIFY(m_dir.isValid());
    m_repo = m_dir.filePath(QStringLiteral("repo"));
    QDir().mkpath(m_repo);
    QVERIFY(Git({"init", "-q"}));
    // Comments grow by one line a commit; code by two.
    QByteArray text;
    // The text is never reset, so each commit holds all the earlier lines too. On day 3 main.c has
    // 9 lines, 3 of them comments and 6 code; on day 5 it has 15, with 5 and 10.
    for (int day = 1; day <= 5; ++day) {
        text += "// comment " + QByteArray::number(day) + "\nint x" + QByteArray::number(day) + ";\nint y;\n";
        QVERIFY(WriteFile(m_repo + "/main.c", text));
        QVERIFY(Git({"add", "."}));
        const QString date = QStringLiteral("2024-01-%1T12:00:00Z").arg(day, 2, 10, QLatin1Char('0'));
        QVERIFY(Git({"commit", "-qm", QStringLiteral("day %1").arg(day)}, date));
    }
    const RevisionRepository repository(m_repo);
    RevisionCommit commit = repository.resolveCommit(QStringLiteral("HEAD"));
    // Walks from HEAD along first parents and puts each id in front, which leaves the oldest
    // commit at index 0. The first commit has no parent and ends the loop.
    for (;;) {
        m_commits.prepend(commit.hexId());
        const std::optional<GitObjectId> parent = repository.firstParent(commit.id);
        if (!parent)
            break;
        commit = repository.describeCommit(*parent);
    }
    QCOMPARE(m_commits.size(), 5);

    m_otherRepo = m_dir.filePath(QStringLiteral("other"));
    QDir().mkpath(m_otherRepo);
    // Git() works on m_repo, so the member is swapped for the second repository and put back
    // below. The tests take m_repo to be the one with five commits.
    const QString first = m_repo;
    m_repo = m_otherRepo;
    QVERIFY(Git({"init", "-q"}));
    for (int day = 1; day <= 2; ++day) {
        // The file has one line in the first commit and two in the second.
        QVERIFY(WriteFile(m_otherRepo + "/a.py", QByteArray("x = 1\n").repeated(day)));
        QVERIFY(Git({"add", "."}));
        QVERIFY(Git({"commit", "-qm", QStringLiteral("other %1").arg(day)}));
    }
    m_repo = first;
}

void TestHistoryPage::cleanupTestCase()
{
    // Pages let go of running builds without waiting, so a test can be over while its build still
    // reads a repository. Wait here, before m_dir removes them.
    HistoryPage::waitForStoppedBuilds();
}

void TestHistoryPage::folderOutsideAWorkTreeSaysWhy()
{
    HistoryPage page;
    QVERIFY(page.status().contains(u"Open a folder"));
    // The folder lies beside the repositories in the temporary directory, not within one of them.
    const QString outside = m_dir.filePath(QStringLiteral("outside"));
    QDir().mkpath(outside);
    page.setFolder(outside);
    page.show();
    // The refusal is immediate: no build starts, and the status tells the reason without any wait.
    QVERIFY(!page.isBuilding());
    QVERIFY2(page.status().contains(u"does not lie inside a git work tree"), qPrintable(page.status()));
    QVERIFY(page.points().empty());
}

// Setting a folder on a hidden page only records it; the first show starts the build.
void TestHistoryPage::showingThePageBuildsTheHistory()
{
    HistoryPage page;
    page.setFolder(m_repo);
    QVERIFY(!page.isBuilding()); // not before it is shown
    // The spy has to exist before the page is shown, or a build that ends quickly would go
    // unnoticed.
    QSignalSpy ended(&page, &HistoryPage::buildEnded);
    page.resize(900, 600);
    page.show();
    // Either state is right, as a history of five commits may be finished already.
    QVERIFY(page.isBuilding() || ended.count() == 1);
    QVERIFY(ended.wait(30000) || ended.count() == 1);
    QCOMPARE(int(page.points().size()), 5);
    // Point i holds i + 1 comment lines and twice as many code lines: the last point, i = 4, has 5
    // and 10.
    for (int i = 0; i < 5; ++i) {
        const HistoryPoint &point = page.points()[size_t(i)];
        QCOMPARE(point.commit.hexId(), m_commits.at(i));
        QCOMPARE(point.counts.commentLines, qint64(i + 1));
        QCOMPARE(point.counts.normalLines, qint64(2 * (i + 1)));
    }
    QCOMPARE(int(page.chartView()->series().size()), 5); // four kinds and the comment share
    QVERIFY(!page.chartView()->marker()); // no commit shown yet
    QVERIFY(page.status().contains(u"5 commits"));
}

// Hovers over the third commit and clicks the fourth, so that a click which merely reported the
// hovered point would be caught.
void TestHistoryPage::hoverTellsAndClickChoosesTheCommit()
{
    HistoryPage page;
    QSignalSpy ended(&page, &HistoryPage::buildEnded);
    page.setFolder(m_repo);
    page.resize(900, 600);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    QVERIFY(ended.count() == 1 || ended.wait(30000));
    QTest::qWait(200); // the chart lays itself out

    QSignalSpy clicked(&page, &HistoryPage::commitClicked);
    QWidget *chart = page.chartView();
    // Index 2 is the third commit. The position is in the chart widget's coordinates and must lie
    // inside it, or the mouse events would miss the chart.
    const QPoint third = page.pointPosition(2);
    QVERIFY(chart->rect().contains(third));
    QTest::mouseMove(chart, third);
    QTRY_VERIFY2(page.hoverText().contains(u"day 3"), qPrintable(page.hoverText()));
    QVERIFY(page.hoverText().contains(u"2024-01-03"));
    QVERIFY(page.hoverText().contains(m_commits.at(2).left(7)));
    // The third commit has three comment lines, so this is the count and not part of the subject,
    // which reads "day 3".
    QVERIFY(page.hoverText().contains(u"comment 3"));

    QTest::mouseClick(chart, Qt::LeftButton, {}, page.pointPosition(3));
    QTRY_COMPARE(clicked.count(), 1);
    // The signal carries the full id, whereas the hover text is only searched for the first seven
    // digits.
    QCOMPARE(clicked.first().first().toString(), m_commits.at(3));
}

// The build may be finished before Stop is pressed, so any number of points is accepted as long as
// they are the newest ones. With 2 points of 5, for instance, they must be m_commits 3 and 4.
void TestHistoryPage::stopEndsTheBuild()
{
    HistoryPage page;
    QSignalSpy ended(&page, &HistoryPage::buildEnded);
    page.setFolder(m_repo);
    page.show();
    auto *stop = page.findChild<QPushButton *>(QStringLiteral("btnHistoryStop"));
    QVERIFY(stop);
    // Stop is pressed only during a build, because the button is hidden once the build has ended.
    if (page.isBuilding())
        QTest::mouseClick(stop, Qt::LeftButton);
    QVERIFY(ended.count() == 1 || ended.wait(30000));
    QVERIFY(!page.isBuilding());
    QVERIFY(!stop->isVisible());
    // Stopped or done, whichever came first: the points are a newest-first prefix, oldest first.
    for (size_t i = 0; i < page.points().size(); ++i)
        QCOMPARE(page.points()[i].commit.hexId(), m_commits.at(qsizetype(5 - page.points().size() + i)));
}

void TestHistoryPage::aNewFolderDropsTheBuildInFlight()
{
    HistoryPage page;
    QSignalSpy ended(&page, &HistoryPage::buildEnded);
    page.setFolder(m_repo);
    page.show();
    const QString outside = m_dir.filePath(QStringLiteral("outside"));
    QDir().mkpath(outside);
    // The switch comes while the first build may still be at work. The page must forget that build
    // at once and never announce its end.
    page.setFolder(outside);
    QVERIFY(!page.isBuilding());
    QTest::qWait(300); // the dropped build's end, had it been queued, would arrive here
    QCOMPARE(ended.count(), 0);
    QVERIFY(page.points().empty());
    QVERIFY2(page.status().contains(u"does not lie inside a git work tree"), qPrintable(page.status()));

    // The page is still visible, so a new folder starts a build without another show. No end has
    // been counted up to here, so the one awaited next belongs to this build.
    page.setFolder(m_repo);
    QVERIFY(ended.wait(30000));
    QCOMPARE(int(page.points().size()), 5);
}

// Takes one click through the whole window: the chart gives the commit, the count views fill with
// it, and the button in the revision bar returns to the files on disk.
void TestHistoryPage::clickingAPointFillsTheMainWindowsViews()
{
    TFrmMain window;
    window.resize(1100, 800);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    HistoryPage *page = window.HistoryView();
    QVERIFY(page);
    QVERIFY(page->status().contains(u"Open a folder"));

    window.OpenFolderForAllLanguages(m_repo);
    // Five days of three lines each. The count is complete when the call returns, so no wait is
    // needed.
    QCOMPARE(window.Form().edtTotalLineCount->text(), u"15"_qs);
    QCOMPARE(page->folder(), m_repo);
    // Connected before the page comes to the front, since that is what starts the build.
    QSignalSpy ended(page, &HistoryPage::buildEnded);
    window.Form().PageControl1->setCurrentWidget(page);
    QVERIFY(ended.count() == 1 || ended.wait(30000));
    QCOMPARE(int(page->points().size()), 5);
    QTest::qWait(200);

    // The second commit: three lines a day, one of them a comment.
    QTest::mouseClick(page->chartView(), Qt::LeftButton, {}, page->pointPosition(1));
    QTRY_COMPARE(window.Form().edtTotalLineCount->text(), u"6"_qs);
    QCOMPARE(window.Form().edtCommentLineCount->text(), u"2"_qs);
    QCOMPARE(window.Form().edtDocumentsFound->text(), u"1"_qs);
    QCOMPARE(window.DetailsList()->RowCount(), 1);
    // Six lines in the second commit less its two comments leave four lines of code.
    QCOMPARE(window.Form().NormalLineCountGauge->Progress(), qint64(4));
    // The page keeps its history for the next click, and marks the commit the views show.
    QCOMPARE(int(page->points().size()), 5);
    QCOMPARE(page->shownPoint(), 1);
    QVERIFY(window.RevisionBar()->isVisible());
    QVERIFY2(window.RevisionBarText().contains(m_commits.at(1).left(7)), qPrintable(window.RevisionBarText()));
    QVERIFY(window.RevisionBarText().contains(u"2024-01-02"));
    QVERIFY(window.CountedScopeLabel()->text().contains(m_commits.at(1).left(7)));

    // One action goes back to the files on disk; the history stays, with no commit marked.
    QTest::mouseClick(window.BackToDiskButton(), Qt::LeftButton);
    // Going back to disk is done within the click, so the total can be compared directly; after
    // the click on the chart it has to be waited for.
    QCOMPARE(window.Form().edtTotalLineCount->text(), u"15"_qs);
    QVERIFY(!window.RevisionBar()->isVisible());
    QCOMPARE(page->shownPoint(), -1);
    // Returning must not throw the history away or build it again.
    QCOMPARE(int(page->points().size()), 5);
    QVERIFY(!page->isBuilding());
    QVERIFY(window.CountedScopeLabel()->text().contains(m_repo));
}

// Each expected list ends with index 4, the newest commit, as the choice is made from that end:
// every second commit gives 4, 2 and 0. The rows with `every` at 0 leave the spacing to the page,
// and the "since" row keeps the commits of 4 and 5 January.
void TestHistoryPage::range_data()
{
    QTest::addColumn<int>("maxCommits");
    QTest::addColumn<int>("every");
    QTest::addColumn<QDate>("since");
    QTest::addColumn<QList<int>>("points"); // indices into m_commits, oldest first
    QTest::addColumn<QString>("status");
    QTest::newRow("spread over all of it") << 2 << 0 << QDate() << QList<int>{1, 4} << "2 commits";
    QTest::newRow("every second") << 100 << 2 << QDate() << QList<int>{0, 2, 4} << "3 commits";
    QTest::newRow("since") << 100 << 0 << QDate(2024, 1, 4) << QList<int>{3, 4} << "2 commits";
    QTest::newRow("one commit") << 1 << 1 << QDate() << QList<int>{4} << "1 commit of";
}

// The range the page offers is the one `vnto history` takes; spread spaces the commits over
// the whole history.
void TestHistoryPage::range()
{
    QFETCH(int, maxCommits);
    QFETCH(int, every);
    QFETCH(QDate, since);
    QFETCH(QList<int>, points);
    QFETCH(QString, status);
    HistoryPage page;
    // The range is set before the page is shown, so the one build uses it. The date stands between
    // the two numbers here, unlike in the data columns.
    page.setRange({maxCommits, since, every});
    QSignalSpy ended(&page, &HistoryPage::buildEnded);
    page.setFolder(m_repo);
    page.show();
    QVERIFY(ended.count() == 1 || ended.wait(30000));
    QStringList expected, shown;
    for (int index : points)
        expected.append(m_commits.at(index));
    for (const HistoryPoint &point : page.points())
        shown.append(point.commit.hexId());
    // Comparing whole id lists checks the number of points, their choice and their order together.
    QCOMPARE(shown, expected);
    // The status has to begin with the number of points shown, with "1 commit" in the singular.
    QVERIFY2(page.status().startsWith(status), qPrintable(page.status()));
}

// Covers the state of the Build button: usable after a stop, disabled while a build runs, usable
// again after it.
void TestHistoryPage::restartAfterStop()
{
    HistoryPage page;
    QSignalSpy ended(&page, &HistoryPage::buildEnded);
    page.setFolder(m_repo);
    page.show();
    page.stop();
    QVERIFY(ended.count() == 1 || ended.wait(30000));
    auto *build = page.findChild<QPushButton *>(QStringLiteral("btnHistoryBuild"));
    QVERIFY(build && build->isEnabled());
    QTest::mouseClick(build, Qt::LeftButton);
    QVERIFY(page.isBuilding());
    QVERIFY(!build->isEnabled());
    // The spy may already hold the end of the first build, so only a fresh signal counts here.
    QVERIFY(ended.wait(30000));
    QCOMPARE(int(page.points().size()), 5);
    QVERIFY(build->isEnabled());
}

// The page lets go of a build in flight without waiting for it; whenever the dropped build ends,
// only the new folder's history shows.
void TestHistoryPage::aFolderChangeDuringABuildKeepsNoStaleResult()
{
    HistoryPage page;
    QSignalSpy ended(&page, &HistoryPage::buildEnded);
    page.show();
    // Repeated because the dropped build may end at a different moment each time. From the second
    // round on, the page also starts with the other repository's finished history.
    for (int round = 0; round < 5; ++round) {
        page.setFolder(m_repo);
        QVERIFY(page.isBuilding());
        page.setFolder(m_otherRepo);
        QVERIFY(page.isBuilding());
        QVERIFY(ended.wait(30000));
        QTest::qWait(50); // room for a stale end to arrive
        // One end a round: the build of m_repo is dropped silently and only that of m_otherRepo
        // reports.
        QCOMPARE(ended.count(), round + 1);
        QCOMPARE(int(page.points().size()), 2);
        QCOMPARE(page.points().back().commit.subject, u"other 2"_qs);
    }
}

// The history belongs to a folder opened for all languages. A run for one language hides the tab
// and clears the page's folder and points.
void TestHistoryPage::historyGoesWithARunOfOneLanguage()
{
    TFrmMain window;
    window.show();
    QTabWidget *pages = window.Form().PageControl1;
    HistoryPage *page = window.HistoryView();
    window.OpenFolderForAllLanguages(m_repo);
    QVERIFY(pages->isTabVisible(pages->indexOf(page)));
    QCOMPARE(page->folder(), m_repo);

    // The second folder is a git repository too, so the tab goes because of the kind of run and
    // not because a work tree is lacking.
    window.FolderChooser = [this](const QString &) { return m_otherRepo; };
    window.mnuOpenforVCPlusPlusClick();
    QVERIFY(!pages->isTabVisible(pages->indexOf(page)));
    QVERIFY(page->folder().isEmpty());
    QVERIFY(page->points().empty());
    QVERIFY(!page->isBuilding());
}

QTEST_MAIN(TestHistoryPage)
#include "tst_historypage.moc"
