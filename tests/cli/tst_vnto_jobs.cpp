// vnto on several threads writes what it writes on one: every output format, byte for byte
// (but the time taken), and the same failure for the same file.
#include "../engine/GeneratedTree.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <vector>

using namespace generatedtree;

namespace {

// What one run left behind. The exit code stays -1 when the process did not start, did not end in
// time or crashed, so such a run cannot pass for one that ended with 0, 1 or 2.
struct Result
{
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
    // Compares the exit code and both streams in one go. Two runs that both failed to finish are
    // equal too, so the tests check the one-thread run's exit code before they compare.
    friend bool operator==(const Result &, const Result &) = default;
};

Result RunVnto(const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral(VNTO_BINARY), arguments);
    Result result;
    // Also taken when the binary could not be started. After 120 seconds the run is given up, and
    // the process is killed when `process` goes out of scope.
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit)
        return result;
    result.exitCode = process.exitCode();
    result.out = process.readAllStandardOutput();
    result.err = process.readAllStandardError();
    return result;
}

// The lines that tell how long the run took differ from run to run.
QByteArray WithoutTime(const QByteArray &out)
{
    // Splitting and joining on the same byte gives back the kept lines exactly, with or without a
    // newline at the end.
    QList<QByteArray> lines = out.split('\n');
    lines.removeIf([](const QByteArray &line) {
        return line.startsWith("Parsed in ") || line.contains("\"elapsedSeconds\"");
    });
    return lines.join('\n');
}

// QCOMPARE finds this overload by argument-dependent lookup and prints its text on a mismatch. Qt
// Test frees the text with delete[], hence qstrdup. The output is cut to its first 2000 bytes; a
// report here can run past 9000 lines.
char *toString(const Result &r)
{
    return qstrdup(QByteArray("exit " + QByteArray::number(r.exitCode) + "\nstderr: " + r.err + "\nstdout: "
                              + r.out.left(2000)).constData());
}

} // namespace

// Runs the program as a separate process and takes its one-thread run as the reference: that run's
// exit code is checked first, then runs with other thread counts have to give an equal Result,
// timing lines aside. The jobsOption rows compare with fixed messages and exit codes instead.
// initTestCase makes the tree at m_tree, which two of the tests read; the others make trees or
// files of their own, so the shared one stays as it was made.
class TestVntoJobs : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void everyOutputIsTheOneThreadOutput_data();
    void everyOutputIsTheOneThreadOutput();
    void largeReportIsTheOneThreadReport_data();
    void largeReportIsTheOneThreadReport();
    void unopenableFileFailsAsOnOneThread_data();
    void unopenableFileFailsAsOnOneThread();
    void projectOnThreads();
    void jobsOption_data();
    void jobsOption();

private:
    QTemporaryDir m_dir;
    QString m_tree;
};

void TestVntoJobs::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_tree = m_dir.filePath(QStringLiteral("tree"));
    // A failed check here keeps Qt Test from running the test functions, so they can rely on the
    // tree being there.
    QVERIFY(makeTree(m_tree, 400));
}

void TestVntoJobs::everyOutputIsTheOneThreadOutput_data()
{
    QTest::addColumn<QStringList>("command");
    QTest::addColumn<QString>("format");
    const QList<std::pair<const char *, QStringList>> commands = {
        {"delphi", {QStringLiteral("--lang"), QStringLiteral("delphi")}},
        {"vcpp", {QStringLiteral("--lang"), QStringLiteral("vcpp")}},
        {"vbnet", {QStringLiteral("--lang"), QStringLiteral("vbnet")}},
        {"all languages", {}},
    };
    // Four commands by four formats give 16 rows, named after both, as in "delphi, csv".
    for (const auto &[name, command] : commands)
        for (const char *format : {"table", "csv", "tsv", "json"})
            QTest::addRow("%s, %s", name, format) << command << QString::fromLatin1(format);
}

void TestVntoJobs::everyOutputIsTheOneThreadOutput()
{
    QFETCH(QStringList, command);
    QFETCH(QString, format);
    // The thread option goes in front of this list, so the reference run of the "delphi, csv" row
    // is: -j 1 count --lang delphi --format csv, then the tree.
    const QStringList arguments = QStringList{QStringLiteral("count")} + command
        + QStringList{QStringLiteral("--format"), format, m_tree};
    Result single = RunVnto(QStringList{QStringLiteral("-j"), QStringLiteral("1")} + arguments);
    QCOMPARE(single.exitCode, 0);
    // Without a lower bound, runs that agree on a nearly empty report would pass.
    QVERIFY(single.out.count('\n') > 60);
    single.out = WithoutTime(single.out);
    for (const QString &jobs : {QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("8")}) {
        Result threaded = RunVnto(QStringList{QStringLiteral("--jobs"), jobs} + arguments);
        threaded.out = WithoutTime(threaded.out);
        // The error stream is compared untouched, so a message that appears just with several
        // threads fails the row as well.
        QCOMPARE(threaded, single);
    }
    // Without -j: one thread per core.
    Result byDefault = RunVnto(arguments);
    byDefault.out = WithoutTime(byDefault.out);
    QCOMPARE(byDefault, single);
}

void TestVntoJobs::largeReportIsTheOneThreadReport_data()
{
    QTest::addColumn<QString>("format");
    for (const char *format : {"table", "csv", "tsv", "json"})
        QTest::newRow(format) << QString::fromLatin1(format);
}

// Thousands of rows: enough that the report itself is written on several threads.
void TestVntoJobs::largeReportIsTheOneThreadReport()
{
    QFETCH(QString, format);
    // The statics let the four format rows share one tree, made on the first call. `made` keeps
    // the outcome, so a failure to make the tree fails the later rows too.
    static QTemporaryDir dir;
    static const QString tree = dir.filePath(QStringLiteral("large"));
    static const bool made = makeTree(tree, 9000);
    QVERIFY(made);
    const QStringList arguments{QStringLiteral("count"), QStringLiteral("--format"), format, tree};
    Result single = RunVnto(QStringList{QStringLiteral("-j1")} + arguments);
    QCOMPARE(single.exitCode, 0);
    QVERIFY(single.out.count('\n') > 9000);
    single.out = WithoutTime(single.out);
    for (const QString &jobs : {QStringLiteral("-j2"), QStringLiteral("-j3")}) {
        Result threaded = RunVnto(QStringList{jobs} + arguments);
        threaded.out = WithoutTime(threaded.out);
        QCOMPARE(threaded, single);
    }
}

void TestVntoJobs::unopenableFileFailsAsOnOneThread_data()
{
    QTest::addColumn<QStringList>("command");
    // Paths below the tree. The test expects the error to name the first entry, so the order
    // within a list matters.
    QTest::addColumn<QStringList>("denied");
    const QStringList vcpp{QStringLiteral("--lang"), QStringLiteral("vcpp")};
    QTest::newRow("first") << vcpp << QStringList{QStringLiteral("!first.cpp")};
    QTest::newRow("middle") << vcpp << QStringList{QStringLiteral("lib/m.cpp")};
    QTest::newRow("last") << vcpp << QStringList{QStringLiteral("Zeta/zz.cpp")};
    QTest::newRow("several") << vcpp
                             << QStringList{QStringLiteral("lib/m.cpp"), QStringLiteral("src/x.cpp"), QStringLiteral("Zeta/zz.cpp")};
    QTest::newRow("all languages, several") << QStringList()
                                            << QStringList{QStringLiteral("_under/a.py"), QStringLiteral("src/x.cpp")};
}

void TestVntoJobs::unopenableFileFailsAsOnOneThread()
{
    QFETCH(QStringList, command);
    QFETCH(QStringList, denied);
    QTemporaryDir dir;
    const QString tree = dir.filePath(QStringLiteral("t"));
    // A tree for this row alone, since files in it are made unopenable while other tests still
    // read m_tree.
    QVERIFY(makeTree(tree, 250));
    // Declared after `dir`, so these objects are destroyed before the temporary folder is removed,
    // and they last through the runs below.
    std::vector<std::unique_ptr<UnopenableFile>> unopenable;
    for (const QString &name : denied) {
        unopenable.push_back(std::make_unique<UnopenableFile>(tree + u'/' + name));
        QVERIFY(unopenable.back()->made());
    }
    const QStringList arguments = QStringList{QStringLiteral("count")} + command
        + QStringList{QStringLiteral("--format"), QStringLiteral("csv"), tree};

    const Result single = RunVnto(QStringList{QStringLiteral("-j1")} + arguments);
    QCOMPARE(single.exitCode, 1);
    QCOMPARE(single.out, QByteArray());
    // The whole message, newline included: where several files are denied, just the first is
    // named.
    QCOMPARE(single.err, "vnto: Cannot open file \"" + QFile::encodeName(tree + u'/' + denied.first())
                             + "\". " + UnopenableReason().toLocal8Bit() + '\n');
    for (const QString &jobs : {QStringLiteral("-j2"), QStringLiteral("-j3"), QStringLiteral("-j8")})
        QCOMPARE(RunVnto(QStringList{jobs} + arguments), single);
}

void TestVntoJobs::projectOnThreads()
{
    QTemporaryDir dir;
    QByteArray project = "program p;\nuses\n";
    for (int i = 0; i < 60; ++i) {
        const QByteArray unit = "unit" + QByteArray::number(i);
        project += "  " + unit + " in '" + unit + ".pas',\n";
        // Unit i holds i blocks of three lines: unit0.pas is empty and unit59.pas has 177 lines.
        // With sizes this different, a count that ended up at the wrong unit would show.
        QVERIFY(writeFile(dir.filePath(QString::fromLatin1(unit + ".pas")), QByteArray("x;\n{ c }\n\n").repeated(i)));
    }
    // No missing.pas is written. The run still has to end with 0 and report the same on one thread
    // and on four.
    project += "  missing in 'missing.pas';\nbegin\nend.\n";
    QVERIFY(writeFile(dir.filePath(QStringLiteral("p.dpr")), project));
    const QStringList arguments{QStringLiteral("project"), QStringLiteral("--format"), QStringLiteral("json"),
                                dir.filePath(QStringLiteral("p.dpr"))};
    Result single = RunVnto(QStringList{QStringLiteral("-j"), QStringLiteral("1")} + arguments);
    QCOMPARE(single.exitCode, 0);
    single.out = WithoutTime(single.out);
    Result threaded = RunVnto(QStringList{QStringLiteral("-j"), QStringLiteral("4")} + arguments);
    threaded.out = WithoutTime(threaded.out);
    QCOMPARE(threaded, single);
}

void TestVntoJobs::jobsOption_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QByteArray>("err");
    // A placeholder that jobsOption replaces with the path of the shared tree.
    const QString tree = QStringLiteral("TREE");
    const QByteArray range = "vnto: option '%1' takes a number of threads from 0 (one per core) to 256; try 'vnto --help'\n";
    QTest::newRow("-j 0") << QStringList{"-j", "0", "count", tree} << 0 << QByteArray();
    QTest::newRow("--jobs=5") << QStringList{"--jobs=5", "count", tree} << 0 << QByteArray();
    QTest::newRow("-j4 after the command") << QStringList{"count", tree, "-j4"} << 0 << QByteArray();
    QTest::newRow("-j x") << QStringList{"-j", "x", "count", tree} << 2 << QByteArray(range).replace("%1", "-j");
    QTest::newRow("-j -1") << QStringList{"-j", "-1", "count", tree} << 2 << QByteArray(range).replace("%1", "-j");
    QTest::newRow("--jobs 257") << QStringList{"--jobs", "257", "count", tree} << 2 << QByteArray(range).replace("%1", "--jobs");
    // Blanks around the digits were taken away before the number was read.
    QTest::newRow("-j ' 1'") << QStringList{"-j", " 1", "count", tree} << 2 << QByteArray(range).replace("%1", "-j");
    QTest::newRow("--jobs='2 '") << QStringList{"--jobs=2 ", "count", tree} << 2 << QByteArray(range).replace("%1", "--jobs");
    QTest::newRow("-j +1") << QStringList{"-j", "+1", "count", tree} << 2 << QByteArray(range).replace("%1", "-j");
    // An empty value is still a value and gets the range message; the next row has none at all and
    // gets another.
    QTest::newRow("--jobs=") << QStringList{"--jobs=", "count", tree} << 2 << QByteArray(range).replace("%1", "--jobs");
    QTest::newRow("-j without a value") << QStringList{"count", tree, "-j"} << 2
                                        << QByteArray("vnto: option '-j' needs a value; try 'vnto --help'\n");
    // The message says --jobs although the row typed -j.
    QTest::newRow("-j with languages") << QStringList{"-j", "2", "languages"} << 2
                                       << QByteArray("vnto: --jobs belongs to the count, project, history and diff commands; try 'vnto --help'\n");
    QTest::newRow("-j with fileinfo") << QStringList{"-j", "2", "fileinfo"} << 2
                                      << QByteArray("vnto: --jobs belongs to the count, project, history and diff commands; try 'vnto --help'\n");
}

void TestVntoJobs::jobsOption()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QByteArray, err);
    arguments.replaceInStrings(QStringLiteral("TREE"), m_tree);
    const Result result = RunVnto(arguments);
    QCOMPARE(result.exitCode, exitCode);
    QCOMPARE(result.err, err);
    // Standard output has to be empty exactly when the row expects a failure: a refused option may
    // not leave part of a report behind.
    QCOMPARE(result.out.isEmpty(), exitCode != 0);
}

QTEST_GUILESS_MAIN(TestVntoJobs)
#include "tst_vnto_jobs.moc"
