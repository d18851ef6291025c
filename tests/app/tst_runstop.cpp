// Runs in the real window stopped by the Stop button, by Escape and by closing the window, each at
// a chosen step of the run: what each leaves shown, and that the next run is whole again. The
// counts are checked against a one-thread run of the engine, the authority for a threaded one.
#include "CodeBaseParser.h"
#include "Gauge.h"
#include "GeneratedTree.h"
#include "MainWindowHarness.h"
#include "SortListViews.h"
#include "o_QZProjectParser.h"
#include "ui_f_main.h"

#include <QLocale>
#include <QProgressBar>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

#include <functional>

namespace {

// Enough files that a stop midway leaves much of the tree uncounted.
constexpr int TreeFiles = 1500;

// The counted files in order, each with its counts, as text that a failed comparison shows.
QStringList documentsOf(const TqzProjectParser &parser)
{
    QStringList documents;
    for (int i = 0; i < parser.Count(); ++i) {
        const TqzLineCounts c = parser.DocumentCounts(i);
        documents.append(QStringLiteral("%1 %2 %3 %4 %5 %6")
                             .arg(parser.DocumentFile(i))
                             .arg(c.totalLines)
                             .arg(c.normalLines)
                             .arg(c.emptyLines)
                             .arg(c.commentLines)
                             .arg(c.mixedLines));
    }
    return documents;
}

struct Harness : MainWindowHarness
{
    int steps = 0;

    Harness()
    {
        window.show();
        window.activateWindow();
    }

    // The all-languages run over `folder`; `atStep` sees each step's number as the run waits.
    void run(const QString &folder, const std::function<void(int)> &atStep = {})
    {
        steps = 0;
        window.OnRunStep = [this, atStep] {
            ++steps;
            if (atStep)
                atStep(steps);
        };
        window.OpenFolderForAllLanguages(folder);
        window.OnRunStep = {};
    }


    QList<qint64> gauges()
    {
        QList<qint64> all;
        for (TGauge *gauge : {ui().NormalLineCountGauge, ui().MixedLineCountGauge, ui().EmptyLineCountGauge,
                              ui().CommentLineCountGauge})
            all << gauge->Progress() << gauge->MaxValue();
        return all;
    }

    // Asks for the stop as the user would.
    void stop(const QString &how)
    {
        if (how == QLatin1String("button")) {
            QVERIFY(ui().btnStop->isVisible() && ui().btnStop->isEnabled());
            QTest::mouseClick(ui().btnStop, Qt::LeftButton);
        } else {
            QTest::keyClick(&window, Qt::Key_Escape);
        }
    }

    // The window between runs, whatever the last one did.
    void verifyIdle()
    {
        QVERIFY(!window.IsRunning());
        QVERIFY(ui().MainMenu->isEnabled());
        QVERIFY(ui().MainToolBar->isEnabled());
        QVERIFY(ui().MainPageControl->isEnabled());
        QVERIFY(ui().ProgressBar->isHidden());
        QVERIFY(ui().lblRunStatus->isHidden());
        QVERIFY(ui().btnStop->isHidden());
    }

    // A stopped run: nothing counted is shown, the time label tells how far it came.
    void verifyStopped(qint64 files)
    {
        QCOMPARE(summary(), QStringList(11, QString()));
        QCOMPARE(gauges(), QList<qint64>(8, 0));
        QCOMPARE(window.DetailsList()->RowCount(), 0);
        const QString pattern = QStringLiteral("^Stopped after %1 files? and \\d+%2\\d\\d seconds$")
                                    .arg(QRegularExpression::escape(QLocale::system().toString(files)),
                                         QRegularExpression::escape(QLocale::system().decimalPoint()));
        QVERIFY2(QRegularExpression(pattern).match(ui().lblTimeStats->text()).hasMatch(),
                 qPrintable(ui().lblTimeStats->text()));
    }
};

} // namespace

class TestRunStop : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void wholeRunMatchesOneThread();
    void stoppedRunShowsNoResults_data();
    void stoppedRunShowsNoResults();
    void stopJustAfterTheEndShowsOneWholeState_data();
    void stopJustAfterTheEndShowsOneWholeState();
    void closingDuringRunStopsAndCloses();
    void runAfterStopMatchesWholeRun();

private:
    QTemporaryDir m_tree;
    QStringList m_oneThread;        // the one-thread engine's documents
    TqzLineCounts m_oneThreadTotals;
    QStringList m_wholeSummary;     // the window after an uninterrupted run
    int m_wholeSteps = 0;
    int m_documents = 0;
    int m_found = 0;
};

void TestRunStop::initTestCase()
{
    QVERIFY(m_tree.isValid());
    QVERIFY(generatedtree::makeTree(m_tree.path(), TreeFiles));

    TqzCodeBaseParser oneThread;
    oneThread.SetJobs(1);
    oneThread.AnalyzeFolder(m_tree.path(), true);
    m_oneThread = documentsOf(oneThread);
    m_oneThreadTotals = {oneThread.TotalLineCount(), oneThread.NormaLinesCount(), oneThread.EmptyLinesCount(),
                         oneThread.CommentLinesCount(), oneThread.MixedLinesCount()};
    m_documents = oneThread.Count();
    QVERIFY(m_documents > TreeFiles / 2);

    Harness h;
    QVERIFY(QTest::qWaitForWindowExposed(&h.window));
    h.run(m_tree.path());
    QVERIFY2(h.messages.isEmpty(), qPrintable(h.messages.join(u'\n')));
    m_wholeSummary = h.summary();
    m_wholeSteps = h.steps;
    // One step per entry found, then one per file counted.
    m_found = m_wholeSteps - m_documents;
    QVERIFY(m_found >= m_documents);
}

void TestRunStop::wholeRunMatchesOneThread()
{
    Harness h;
    h.run(m_tree.path());
    h.verifyIdle();
    const TqzProjectParser &parser = *h.window.ProjectParser();
    QCOMPARE(documentsOf(parser), m_oneThread);
    QCOMPARE((TqzLineCounts{parser.TotalLineCount(), parser.NormaLinesCount(), parser.EmptyLinesCount(),
                            parser.CommentLinesCount(), parser.MixedLinesCount()}),
             m_oneThreadTotals);
    QCOMPARE(h.summary(), m_wholeSummary);
    QCOMPARE(h.summary().first(), QString::number(m_documents));
    QCOMPARE(h.window.DetailsList()->RowCount(), m_documents);
    QVERIFY(h.ui().lblTimeStats->text().startsWith(QLatin1String("Parsed in ")));
    // The bar ends where the run did.
    QCOMPARE(h.ui().ProgressBar->maximum(), m_found);
    QCOMPARE(h.ui().ProgressBar->value(), m_documents);
}

void TestRunStop::stoppedRunShowsNoResults_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("midway");
    QTest::newRow("button, at once") << "button" << false;
    QTest::newRow("button, midway") << "button" << true;
    QTest::newRow("escape, at once") << "escape" << false;
    QTest::newRow("escape, midway") << "escape" << true;
}

void TestRunStop::stoppedRunShowsNoResults()
{
    QFETCH(QString, how);
    QFETCH(bool, midway);
    Harness h;
    QVERIFY(QTest::qWaitForWindowActive(&h.window));
    // At once is the first file found; midway, half the files are counted.
    const int counted = midway ? m_documents / 2 : 0;
    const int stopAt = midway ? m_found + counted : 1;
    int lastStep = 0;
    h.run(m_tree.path(), [&](int step) {
        lastStep = step;
        if (step == stopAt)
            h.stop(how);
    });
    // The run ended at the step that asked for the stop.
    QCOMPARE(lastStep, stopAt);
    QVERIFY2(h.messages.isEmpty(), qPrintable(h.messages.join(u'\n')));
    h.verifyIdle();
    h.verifyStopped(counted);
    QCOMPARE(h.window.ProjectParser()->Count(), counted);
    // The progress had reached the window from the run's thread.
    if (midway) {
        QCOMPARE(h.ui().ProgressBar->maximum(), m_found);
        QCOMPARE(h.ui().ProgressBar->value(), counted);
        QCOMPARE(h.ui().lblRunStatus->text(), QStringLiteral("%1 of %2 files")
                                                  .arg(QLocale::system().toString(counted),
                                                       QLocale::system().toString(m_found)));
    } else {
        QCOMPARE(h.ui().lblRunStatus->text(), QStringLiteral("1 file found"));
    }
}

void TestRunStop::stopJustAfterTheEndShowsOneWholeState_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("button") << "button";
    QTest::newRow("escape") << "escape";
}

void TestRunStop::stopJustAfterTheEndShowsOneWholeState()
{
    QFETCH(QString, how);
    Harness h;
    QVERIFY(QTest::qWaitForWindowActive(&h.window));
    h.run(m_tree.path(), [&](int step) {
        // Asked for once the last step is over, as the run finishes on its own thread.
        if (step == m_wholeSteps)
            QTimer::singleShot(0, &h.window, [&h, how] { h.stop(how); });
    });
    QCOMPARE(h.steps, m_wholeSteps);
    QVERIFY2(h.messages.isEmpty(), qPrintable(h.messages.join(u'\n')));
    h.verifyIdle();
    if (h.ui().lblTimeStats->text().startsWith(QLatin1String("Stopped"))) {
        h.verifyStopped(m_documents);
    } else {
        QVERIFY2(h.ui().lblTimeStats->text().startsWith(QLatin1String("Parsed in ")),
                 qPrintable(h.ui().lblTimeStats->text()));
        QCOMPARE(h.summary(), m_wholeSummary);
        QCOMPARE(h.window.DetailsList()->RowCount(), m_documents);
        QCOMPARE(documentsOf(*h.window.ProjectParser()), m_oneThread);
    }
}

void TestRunStop::closingDuringRunStopsAndCloses()
{
    Harness h;
    QVERIFY(QTest::qWaitForWindowExposed(&h.window));
    const int counted = m_documents / 2;
    bool shownUntilTheRunEnds = false;
    h.run(m_tree.path(), [&](int step) {
        if (step == m_found + counted) {
            h.window.close();
            // The window waits for the run's end, which comes once the run sees the stop.
            shownUntilTheRunEnds = h.window.isVisible();
        }
    });
    QVERIFY(shownUntilTheRunEnds);
    QVERIFY(!h.window.isVisible());
    QVERIFY(!h.window.IsRunning());
    QCOMPARE(h.window.ProjectParser()->Count(), counted);
    QVERIFY(h.messages.isEmpty());
}

void TestRunStop::runAfterStopMatchesWholeRun()
{
    Harness h;
    QVERIFY(QTest::qWaitForWindowActive(&h.window));
    h.run(m_tree.path(), [&](int step) {
        if (step == m_found + m_documents / 3)
            h.stop(QStringLiteral("button"));
    });
    h.verifyStopped(m_documents / 3);

    h.run(m_tree.path());
    QVERIFY2(h.messages.isEmpty(), qPrintable(h.messages.join(u'\n')));
    h.verifyIdle();
    QCOMPARE(h.steps, m_wholeSteps);
    QCOMPARE(h.summary(), m_wholeSummary);
    QCOMPARE(h.gauges().at(1), m_oneThreadTotals.totalLines);
    QCOMPARE(h.window.DetailsList()->RowCount(), m_documents);
    QCOMPARE(documentsOf(*h.window.ProjectParser()), m_oneThread);
    QVERIFY(h.ui().lblTimeStats->text().startsWith(QLatin1String("Parsed in ")));
}

QTEST_MAIN(TestRunStop)
#include "tst_runstop.moc"
