/*
 * Tests a stopwatch component that times either a Start and Stop pair or a method called by its
 * name, keeps the result in three units and writes a text report into an output object. Small
 * QObject classes serve as timed targets, with a counter that shows which method ran, and as
 * outputs whose properties show what was written. Qt Test runs each slot ending in _data first and
 * then calls the slot of the same name once per row. The expected report has 12 lines, a number
 * that many of the checks on outputs rely on.
 */
#include "Exceptions.h"
#include "o_BenchMark.h"

#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextBlock>
#include <QTextEdit>
#include <QThread>

#include <memory>

namespace {

// The report text is protected; tests read it through this door.
class ReportingBenchMark : public TqzBenchMark
{
public:
    using TqzBenchMark::GetOutPutText;
};

} // namespace

// Timed methods: one public, one inherited, one that fails, one that takes an argument.
class Worker : public QObject
{
    Q_OBJECT
public:
    // Shows which method ran: Work and Worker's Answer add 1, DerivedWorker's Answer adds 10, and
    // Fail throws without touching it.
    int calls = 0;
    Q_INVOKABLE void Work()
    {
        ++calls;
        // Gives the timed call a known minimum length, which a later test checks as at least 0.002
        // seconds.
        QThread::msleep(2);
    }
    Q_INVOKABLE int Answer() { return ++calls; }
    Q_INVOKABLE void Fail() { throw EVntoError(QStringLiteral("method failed")); }
    // The parameter is what matters here: RunProcedure has no value to pass, and the tests expect
    // it to leave such a method uncalled.
    Q_INVOKABLE void Take(int value) { calls += value; }
};

// Its Answer hides the inherited one instead of overriding it, as neither is virtual. Both are in
// the meta-object, so a lookup by name has to prefer the one of the subclass.
class DerivedWorker : public Worker
{
    Q_OBJECT
public:
    Q_INVOKABLE int Answer()
    {
        calls += 10;
        return calls;
    }
};

// An output that offers both string properties and a string list.
class CaptionAndText : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString Caption MEMBER caption)
    Q_PROPERTY(QString text MEMBER text)
    Q_PROPERTY(QStringList lines MEMBER lines)
public:
    QString caption;
    QString text;
    QStringList lines;
};

// Properties of the right names but the wrong types receive nothing.
class WrongTypes : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int Caption MEMBER caption)
    Q_PROPERTY(QString Lines MEMBER lines)
public:
    // Both starting values are recognisable, so a test can tell that the report did not overwrite
    // them.
    int caption = 7;
    QString lines = QStringLiteral("kept");
};

// Names the widget a row needs. The rows carry this value and not a widget, because widgets cannot
// be copied into a test table.
enum class OutputWidget { GroupBox, Frame, Dialog, MainWindow, ComboBox, WindowLabel };
Q_DECLARE_METATYPE(OutputWidget)

class TestBenchMark : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void unitsDeriveFromStoredSeconds();
    void secondStopMeasuresFromSameStart();
    void stopWithoutStartGivesZero();
    void assignCopiesOwnClassOnly_data();
    void assignCopiesOwnClassOnly();
    void reportLayout_data();
    void reportLayout();
    void reportAfterRecordedObjectDestroyed();
    void runProcedureFindsMethodsWithoutCase_data();
    void runProcedureFindsMethodsWithoutCase();
    void runProcedureWritesOneReportNamingTheMethod();
    void exceptionFromTimedMethodLeavesActive();
    void writesIntoEachOutputKind();
    void captionsAndTextsOfPanelsFormsAndComboBoxes_data();
    void captionsAndTextsOfPanelsFormsAndComboBoxes();
    void destroyedOutputIsDropped();
};

void TestBenchMark::unitsDeriveFromStoredSeconds()
{
    TqzBenchMark bench;
    QVERIFY(!bench.Active());
    bench.Start();
    QVERIFY(bench.Active());
    QThread::msleep(3);
    bench.Stop();
    QVERIFY(!bench.Active());

    const TqzBenchMarkResults *r = bench.BenchMarkResults();
    // The sleep of 3 ms sets the lower bound. The upper bound is wide so that a slow machine does
    // not fail the test.
    QVERIFY(r->ElapsedTimeInSeconds() >= 0.003);
    QVERIFY(r->ElapsedTimeInSeconds() < 10.0);
    // QCOMPARE allows a tiny relative difference between doubles, so rounding in the conversion
    // does no harm. For 0.003 seconds the values would be 3 milliseconds and 0.00005 minutes.
    QCOMPARE(r->ElapsedTimeInMiliSeconds(), r->ElapsedTimeInSeconds() * 1000.0);
    QCOMPARE(r->ElapsedTimeInMinutes(), r->ElapsedTimeInSeconds() / 60.0);
}

void TestBenchMark::secondStopMeasuresFromSameStart()
{
    TqzBenchMark bench;
    bench.Start();
    bench.Stop();
    // The number is copied out because the next Stop writes into the same results object.
    const double first = bench.BenchMarkResults()->ElapsedTimeInSeconds();
    QThread::msleep(5);
    bench.Stop();
    const double second = bench.BenchMarkResults()->ElapsedTimeInSeconds();
    QVERIFY(first > 0.0);
    // Stop does not reset the start time, so the second result contains the first one plus the 5
    // ms sleep. If each Stop began a new measurement, the second value could be smaller than the
    // first plus 0.005.
    QVERIFY2(second >= first + 0.005, qPrintable(QStringLiteral("%1 then %2").arg(first).arg(second)));
}

void TestBenchMark::stopWithoutStartGivesZero()
{
    ReportingBenchMark bench;
    QLineEdit output;
    bench.SetOutPutControl(&output);
    bench.SetDisplayOutPut(true);
    bench.Stop();

    const TqzBenchMarkResults *r = bench.BenchMarkResults();
    QCOMPARE(r->ElapsedTimeInSeconds(), 0.0);
    QCOMPARE(r->ElapsedTimeInMiliSeconds(), 0.0);
    QCOMPARE(r->ElapsedTimeInMinutes(), 0.0);
    QVERIFY(!bench.Active());
    // The seven spaces before the colon make this match the seconds line alone, since
    // "MilliSeconds" is followed by only two. Ending at the first 0 keeps the check independent of
    // the locale's decimal separator.
    QVERIFY(output.text().contains(QStringLiteral("Seconds       :0")));
}

void TestBenchMark::assignCopiesOwnClassOnly_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("message");

    // The message column doubles as the expected outcome: an empty message means that the
    // assignment must succeed.
    QTest::newRow("null info") << "info" << "null" << "Cannot assign a nil to a TqzBenchMarkInfo";
    QTest::newRow("null results") << "results" << "null" << "Cannot assign a nil to a TqzBenchMarkResults";
    QTest::newRow("results into info") << "info" << "results" << "Cannot assign a TqzBenchMarkResults to a TqzBenchMarkInfo";
    QTest::newRow("label into results") << "results" << "label" << "Cannot assign a QLabel to a TqzBenchMarkResults";
    QTest::newRow("info copied") << "info" << "info" << QString();
    QTest::newRow("results copied") << "results" << "results" << QString();
}

void TestBenchMark::assignCopiesOwnClassOnly()
{
    QFETCH(QString, target);
    QFETCH(QString, source);
    QFETCH(QString, message);

    TqzBenchMark bench;
    bench.BenchMarkInfo()->SetProcedureName(QStringLiteral("old name"));
    bench.BenchMarkResults()->SetElapsedTimeInSeconds(1.0);
    // These pointers are kept to prove later that Assign writes into the existing objects and that
    // the component does not swap them.
    TqzBenchMarkInfo *ownInfo = bench.BenchMarkInfo();
    TqzBenchMarkResults *ownResults = bench.BenchMarkResults();

    TqzBenchMarkInfo info;
    info.SetProcedureName(QStringLiteral("new name"));
    info.SetProcedureDescription(QStringLiteral("new description"));
    TqzBenchMarkResults results;
    // The three numbers do not agree with each other on purpose: 2 seconds are not 3 minutes or 4
    // milliseconds. The checks therefore pass only if each field is copied as it is and none is
    // worked out from another.
    results.SetElapsedTimeInSeconds(2.0);
    results.SetElapsedTimeInMinutes(3.0);
    results.SetElapsedTimeInMiliSeconds(4.0);
    QLabel label;
    // The source "null" matches none of the names and ends up as nullptr.
    QObject *from = source == QLatin1String("info") ? static_cast<QObject *>(&info)
        : source == QLatin1String("results")        ? static_cast<QObject *>(&results)
        : source == QLatin1String("label")          ? static_cast<QObject *>(&label)
                                                    : nullptr;

    // Stays empty when nothing is thrown, which equals the empty message of the rows that succeed.
    // Only EConvertError is caught, so another kind of exception fails the test.
    QString raised;
    try {
        if (target == QLatin1String("info"))
            ownInfo->Assign(from);
        else
            ownResults->Assign(from);
    } catch (const EConvertError &e) {
        raised = e.message();
    }
    QCOMPARE(raised, message);
    // The owned objects are never replaced, only written.
    QCOMPARE(bench.BenchMarkInfo(), ownInfo);
    QCOMPARE(bench.BenchMarkResults(), ownResults);

    // A refused assignment must leave the target untouched: the name stays "old name", the seconds
    // stay 1.0, and the fields not set above keep their empty or zero defaults.
    const bool copied = message.isEmpty();
    if (target == QLatin1String("info")) {
        QCOMPARE(ownInfo->ProcedureName(), copied ? QStringLiteral("new name") : QStringLiteral("old name"));
        QCOMPARE(ownInfo->ProcedureDescription(), copied ? QStringLiteral("new description") : QString());
    } else {
        QCOMPARE(ownResults->ElapsedTimeInSeconds(), copied ? 2.0 : 1.0);
        QCOMPARE(ownResults->ElapsedTimeInMinutes(), copied ? 3.0 : 0.0);
        QCOMPARE(ownResults->ElapsedTimeInMiliSeconds(), copied ? 4.0 : 0.0);
    }

    // The published setters take the same road.
    if (copied) {
        // An info object with empty fields is copied like one with values, so the name just
        // assigned has to become empty again.
        TqzBenchMarkInfo blank;
        bench.SetBenchMarkInfo(&blank);
        QCOMPARE(bench.BenchMarkInfo()->ProcedureName(), QString());
        QVERIFY_THROWS_EXCEPTION(EConvertError, bench.SetBenchMarkResults(nullptr));
    }
}

// Expected reports are written with "#" for the decimal separator, which the locale decides:
// this executable also runs under a German locale, where it is a comma.
static QString WithLocaleSeparator(QString text)
{
    // Compares only the beginning, so a value with an encoding after it, such as de_DE.UTF-8,
    // counts as German too.
    const bool comma = qEnvironmentVariable("LC_ALL").startsWith(QLatin1String("de_DE"));
    return text.replace(QLatin1Char('#'), comma ? QLatin1Char(',') : QLatin1Char('.'));
}

void TestBenchMark::reportLayout_data()
{
    QTest::addColumn<QString>("methodName");
    QTest::addColumn<bool>("runObject");
    QTest::addColumn<QString>("expected");

    // Each value is followed by eight spaces and a CR LF pair, the last line included. With "#"
    // replaced, 90000#00 reads 90000.00 or 90000,00, without a separator for thousands.
    const QString timeLines = QStringLiteral(
        "-------Time Results------\r\n"
        "MilliSeconds  :90000#00        \r\n"
        "Seconds       :90#00        \r\n"
        "Minutes       :1#50        \r\n");
    const QString infoLines = QStringLiteral(
        "-----------Info----------\r\n"
        "ProcedureName :Scan        \r\n"
        "ProcedureDescr:all units        \r\n");
    const QString head = QStringLiteral(
        "<----------------------->\r\n"
        "QZ BenchMarkComponent    \r\n"
        "-----Object Run Info-----\r\n");

    // The null method name makes the test skip RunProcedure, so both run lines hold only their
    // padding.
    QTest::newRow("before any run") << QString() << false
        << head + QStringLiteral("Procedure Run :        \r\nObject        :        \r\n") + infoLines + timeLines;
    // RunProcedure records the name and the object's class even if it finds no such method to
    // call.
    QTest::newRow("unknown method recorded") << QStringLiteral("NoSuchMethod") << true
        << head + QStringLiteral("Procedure Run :NoSuchMethod        \r\nObject        :Worker        \r\n") + infoLines
            + timeLines;
    // With a null object nothing is recorded, not even the method name, so the report equals the
    // one before a run.
    QTest::newRow("no object") << QStringLiteral("Work") << false
        << head + QStringLiteral("Procedure Run :        \r\nObject        :        \r\n") + infoLines + timeLines;
}

void TestBenchMark::reportLayout()
{
    QFETCH(QString, methodName);
    QFETCH(bool, runObject);
    QFETCH(QString, expected);

    ReportingBenchMark bench;
    bench.BenchMarkInfo()->SetProcedureName(QStringLiteral("Scan"));
    bench.BenchMarkInfo()->SetProcedureDescription(QStringLiteral("all units"));
    // The results are set by hand, which makes the report text predictable: 90 seconds are 1.5
    // minutes and 90000 milliseconds.
    bench.BenchMarkResults()->SetElapsedTimeInSeconds(90.0);
    bench.BenchMarkResults()->SetElapsedTimeInMinutes(1.5);
    bench.BenchMarkResults()->SetElapsedTimeInMiliSeconds(90000.0);
    Worker worker;
    if (!methodName.isEmpty())
        bench.RunProcedure(runObject ? &worker : nullptr, methodName);

    const QString report = bench.GetOutPutText();
    QCOMPARE(report, WithLocaleSeparator(expected));
    QCOMPARE(worker.calls, 0);
    // Nothing was timed: the results keep their values.
    QCOMPARE(bench.BenchMarkResults()->ElapsedTimeInSeconds(), 90.0);
}

void TestBenchMark::reportAfterRecordedObjectDestroyed()
{
    ReportingBenchMark bench;
    {
        // The worker dies at the end of this block, before the report is built. The report must
        // still name its class, so it cannot depend on the object being alive.
        DerivedWorker worker;
        bench.RunProcedure(&worker, QStringLiteral("work"));
        QCOMPARE(worker.calls, 1);
    }
    const QString report = bench.GetOutPutText();
    // The name appears as the caller spelled it, "work", and not as the method declares it.
    QVERIFY(report.contains(QStringLiteral("Procedure Run :work        \r\nObject        :DerivedWorker        \r\n")));
}

void TestBenchMark::runProcedureFindsMethodsWithoutCase_data()
{
    QTest::addColumn<QString>("methodName");
    QTest::addColumn<bool>("derived");
    QTest::addColumn<int>("expectedCalls");

    QTest::newRow("exact name") << QStringLiteral("Work") << false << 1;
    QTest::newRow("other case") << QStringLiteral("wORK") << false << 1;
    QTest::newRow("inherited") << QStringLiteral("work") << true << 1;
    QTest::newRow("with a return value") << QStringLiteral("answer") << false << 1;
    // The result 10 shows that only the subclass method ran. The inherited one would give 1, and
    // both together 11.
    QTest::newRow("hidden by the subclass") << QStringLiteral("ANSWER") << true << 10;
    QTest::newRow("takes an argument") << QStringLiteral("Take") << false << 0;
    QTest::newRow("unknown") << QStringLiteral("Walk") << false << 0;
    QTest::newRow("empty name") << QString() << false << 0;
}

void TestBenchMark::runProcedureFindsMethodsWithoutCase()
{
    QFETCH(QString, methodName);
    QFETCH(bool, derived);
    QFETCH(int, expectedCalls);

    TqzBenchMark bench;
    // A measured time cannot be negative, so -1.0 still being there afterwards proves that nothing
    // was timed.
    bench.BenchMarkResults()->SetElapsedTimeInSeconds(-1.0);
    // The pointer has the base type, but the meta-object is virtual, so the lookup still sees the
    // methods of DerivedWorker.
    std::unique_ptr<Worker> worker = derived ? std::make_unique<DerivedWorker>() : std::make_unique<Worker>();
    bench.RunProcedure(worker.get(), methodName);

    QCOMPARE(worker->calls, expectedCalls);
    QVERIFY(!bench.Active());
    if (expectedCalls > 0)
        QVERIFY(bench.BenchMarkResults()->ElapsedTimeInSeconds() >= 0.0);
    else
        QCOMPARE(bench.BenchMarkResults()->ElapsedTimeInSeconds(), -1.0);
}

void TestBenchMark::runProcedureWritesOneReportNamingTheMethod()
{
    TqzBenchMark bench;
    QPlainTextEdit memo;
    bench.SetOutPutControl(&memo);
    bench.SetDisplayOutPut(true);
    Worker worker;
    bench.RunProcedure(&worker, QStringLiteral("WORK"));

    // The memo starts empty and ends with exactly the 12 report lines. Neither an empty first line
    // nor one for the final line break may remain.
    QCOMPARE(memo.document()->blockCount(), 12);
    // Blocks count from 0: the three heading lines are 0 to 2, so the method is in block 3 and the
    // object in block 4.
    QCOMPARE(memo.document()->findBlockByNumber(3).text(), QStringLiteral("Procedure Run :WORK        "));
    QCOMPARE(memo.document()->findBlockByNumber(4).text(), QStringLiteral("Object        :Worker        "));
    QVERIFY(bench.BenchMarkResults()->ElapsedTimeInSeconds() >= 0.002);
}

void TestBenchMark::exceptionFromTimedMethodLeavesActive()
{
    TqzBenchMark bench;
    QLineEdit output;
    bench.SetOutPutControl(&output);
    bench.SetDisplayOutPut(true);
    Worker worker;
    // The exception passes through RunProcedure to the caller and Stop is not reached. That is why
    // the clock is still active and the output still empty in the next checks.
    QVERIFY_THROWS_EXCEPTION(EVntoError, bench.RunProcedure(&worker, QStringLiteral("fail")));
    QVERIFY(bench.Active());
    QVERIFY(output.text().isEmpty());
    // The stopwatch stays usable.
    bench.Stop();
    QVERIFY(!bench.Active());
    // The name was recorded before the call, so the report of the later Stop still shows it.
    QVERIFY(output.text().contains(QStringLiteral("Procedure Run :fail        ")));
}

void TestBenchMark::writesIntoEachOutputKind()
{
    ReportingBenchMark bench;
    bench.SetDisplayOutPut(true);
    // One Start serves the whole test. Each Stop measures again from that moment, so the times
    // differ and the expected report is fetched anew after each one.
    bench.Start();

    QLabel label;
    bench.SetOutPutControl(&label);
    bench.Stop();
    const QString report = bench.GetOutPutText();
    QCOMPARE(label.text(), report);

    QLineEdit edit(QStringLiteral("replaced"));
    bench.SetOutPutControl(&edit);
    bench.Stop();
    QCOMPARE(edit.text(), bench.GetOutPutText());

    CaptionAndText both;
    both.lines = QStringList{QStringLiteral("first")};
    bench.SetOutPutControl(&both);
    bench.Stop();
    QCOMPARE(both.caption, bench.GetOutPutText());
    QCOMPARE(both.text, bench.GetOutPutText());
    // One line from before and the 12 of the report make 13; the string list is added to, while
    // the two string properties are replaced.
    QCOMPARE(both.lines.size(), 13);
    QCOMPARE(both.lines.first(), QStringLiteral("first"));
    QCOMPARE(both.lines.at(1), QStringLiteral("<----------------------->"));
    // Splitting at the line breaks gives 13 pieces, the last of them empty because the report ends
    // with a break. Piece 11 is therefore the last real line.
    QCOMPARE(both.lines.last(), bench.GetOutPutText().split(QStringLiteral("\r\n")).at(11));

    // Memos keep what they hold and gain 12 lines at every Stop.
    QPlainTextEdit memo(QStringLiteral("kept line"));
    QTextEdit rich(QStringLiteral("kept line"));
    for (QObject *output : {static_cast<QObject *>(&memo), static_cast<QObject *>(&rich)}) {
        bench.SetOutPutControl(output);
        bench.Stop();
        bench.Stop();
    }
    for (const QTextDocument *document : {memo.document(), rich.document()}) {
        // The kept line and two reports make 1 + 12 + 12 = 25 blocks, so the reports begin at
        // blocks 1 and 13.
        QCOMPARE(document->blockCount(), 25);
        QCOMPARE(document->firstBlock().text(), QStringLiteral("kept line"));
        QCOMPARE(document->findBlockByNumber(1).text(), QStringLiteral("<----------------------->"));
        QCOMPARE(document->findBlockByNumber(13).text(), QStringLiteral("<----------------------->"));
        QVERIFY(document->lastBlock().text().startsWith(QStringLiteral("Minutes       :")));
    }

    WrongTypes wrong;
    bench.SetOutPutControl(&wrong);
    bench.Stop();
    QCOMPARE(wrong.caption, 7);
    QCOMPARE(wrong.lines, QStringLiteral("kept"));
}

void TestBenchMark::captionsAndTextsOfPanelsFormsAndComboBoxes_data()
{
    QTest::addColumn<OutputWidget>("kind");
    QTest::newRow("group box: its title") << OutputWidget::GroupBox;
    QTest::newRow("panel (bare frame): its window title") << OutputWidget::Frame;
    QTest::newRow("form (dialog): its window title") << OutputWidget::Dialog;
    QTest::newRow("form (main window): its window title") << OutputWidget::MainWindow;
    QTest::newRow("editable combo box: its text") << OutputWidget::ComboBox;
    QTest::newRow("label alone on screen: its text, no window title") << OutputWidget::WindowLabel;
}

void TestBenchMark::captionsAndTextsOfPanelsFormsAndComboBoxes()
{
    QFETCH(OutputWidget, kind);
    // Declared before the output so that it is destroyed after it. In the other order the host
    // would delete its child first, and the unique_ptr would then delete it a second time.
    QWidget host;
    std::unique_ptr<QWidget> output;
    switch (kind) {
    case OutputWidget::GroupBox: output = std::make_unique<QGroupBox>(QStringLiteral("old"), &host); break;
    case OutputWidget::Frame: output = std::make_unique<QFrame>(&host); break;
    case OutputWidget::Dialog: output = std::make_unique<QDialog>(); break;
    case OutputWidget::MainWindow: output = std::make_unique<QMainWindow>(); break;
    case OutputWidget::ComboBox: {
        auto combo = std::make_unique<QComboBox>(&host);
        // Only an editable combo box has a line edit; for any other, lineEdit() returns null and
        // the check below would crash.
        combo->setEditable(true);
        combo->addItem(QStringLiteral("old"));
        output = std::move(combo);
        break;
    }
    // Without a parent the label counts as a window, like the dialog and the main window. The
    // report must nevertheless go to its text and leave the window title empty.
    case OutputWidget::WindowLabel: output = std::make_unique<QLabel>(QStringLiteral("old")); break;
    }
    ReportingBenchMark bench;
    bench.SetDisplayOutPut(true);
    bench.SetOutPutControl(output.get());
    bench.Start();
    bench.Stop();
    const QString report = bench.GetOutPutText();

    QString received;
    switch (kind) {
    case OutputWidget::GroupBox: received = static_cast<QGroupBox *>(output.get())->title(); break;
    case OutputWidget::Frame:
    case OutputWidget::Dialog:
    case OutputWidget::MainWindow: received = output->windowTitle(); break;
    case OutputWidget::ComboBox: {
        const auto *combo = static_cast<QComboBox *>(output.get());
        QCOMPARE(combo->lineEdit()->text(), report);
        received = combo->currentText();
        break;
    }
    case OutputWidget::WindowLabel:
        QVERIFY(output->windowTitle().isEmpty());
        received = static_cast<QLabel *>(output.get())->text();
        break;
    }
    QCOMPARE(received, report);
}

void TestBenchMark::destroyedOutputIsDropped()
{
    TqzBenchMark bench;
    bench.SetDisplayOutPut(true);
    auto label = std::make_unique<QLabel>();
    bench.SetOutPutControl(label.get());
    QCOMPARE(bench.OutPutControl(), label.get());
    // Destroys the output while the component still refers to it. The getter must then return
    // null, and the Stop below must finish although the display is switched on.
    label.reset();
    QCOMPARE(bench.OutPutControl(), nullptr);
    bench.Start();
    bench.Stop();
    QVERIFY(!bench.Active());
}

// Supplies a main function that creates the application object the widgets need. The .moc include
// after it is required because the Q_OBJECT classes are defined in a .cpp file.
QTEST_MAIN(TestBenchMark)
#include "tst_benchmark.moc"
