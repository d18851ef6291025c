// The parser on worker threads gives what it gives on one: the same documents in the same order,
// the same totals and progress, the same first failure with the same leftovers, and a stop.
#include "CodeBaseParser.h"
#include "Exceptions.h"
#include "FileParts.h"
#include "GeneratedTree.h"
#include "ResultsTable.h"
#include "o_QZProjectParser.h"

#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QFile>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>
#include <thread>
#include <typeinfo>

using namespace generatedtree;

namespace {

// Records whether the parser ever set it from a thread other than the one it lives on.
class ThreadCheckingBar : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int maximum READ maximum WRITE setMaximum)
    Q_PROPERTY(int value READ value WRITE setValue)
public:
    int maximum() const { return m_maximum; }
    int value() const { return m_value; }
    void setMaximum(int v) { note(); m_maximum = v; }
    void setValue(int v) { note(); m_value = v; }
    bool foreignWrite = false;

private:
    void note() { foreignWrite |= QThread::currentThread() != thread(); }
    int m_maximum = -1;
    int m_value = -1;
};

enum class Kind { Delphi, CBuilder, VBNet, CodeBase };

std::unique_ptr<TqzProjectParser> makeParser(Kind kind)
{
    if (kind == Kind::CodeBase)
        return std::make_unique<TqzCodeBaseParser>();
    auto parser = std::make_unique<TqzProjectParser>();
    switch (kind) {
    case Kind::Delphi:
        parser->SetFileExtension(QStringLiteral("*.pas"));
        parser->SetDocumentClass(&TqzDelphiDocument::Create);
        break;
    case Kind::CBuilder:
        parser->SetFileExtension(QStringLiteral("*.cpp"));
        parser->SetDocumentClass(&TqzCBuilderDocument::Create);
        break;
    default:
        parser->SetFileExtension(QStringLiteral("*.vb"));
        parser->SetDocumentClass(&TqzVBNetDocument::Create);
        break;
    }
    return parser;
}

// Everything a caller can see of a finished (or failed) run, as one comparable text.
struct Outcome
{
    QStringList lines;
    QString error;
    int barValue = -1;
    int barMaximum = -1;
    int messages = 0;
    bool foreignCalls = false;
};

QString describe(const TqzProjectParser &parser)
{
    return QStringLiteral("totals %1 %2 %3 %4 %5 | %6 %7 %8 %9")
        .arg(parser.TotalLineCount()).arg(parser.NormaLinesCount()).arg(parser.EmptyLinesCount())
        .arg(parser.CommentLinesCount()).arg(parser.MixedLinesCount()).arg(parser.NormaLinesPercent())
        .arg(parser.EmptyLinesPercent()).arg(parser.CommentLinesPercent()).arg(parser.MixedLinesPercent());
}

QString describe(const TqzProjectDocument &d)
{
    return QStringLiteral("%1 %2 %3 | %4 %5 %6 %7 %8 | %9 %10 %11 %12")
        .arg(QString::fromLatin1(d.metaObject()->className()), d.ProjectFile(), d.Name())
        .arg(d.TotalLineCount()).arg(d.NormaLinesCount()).arg(d.EmptyLinesCount()).arg(d.CommentLinesCount())
        .arg(d.MixedLinesCount()).arg(d.NormaLinesPercent()).arg(d.EmptyLinesPercent())
        .arg(d.CommentLinesPercent()).arg(d.MixedLinesPercent());
}

// Unobserved, the run has no bar and takes no messages, and so counts while it searches.
Outcome analyze(TqzProjectParser &parser, const QString &folder, int jobs,
                const std::function<void(TqzProjectParser &, int)> &onMessage = {}, bool observed = true)
{
    Outcome outcome;
    ThreadCheckingBar bar;
    QThread *const caller = QThread::currentThread();
    parser.SetJobs(jobs);
    if (observed) {
        parser.SetProgressBar(&bar);
        parser.SetProcessMessages([&] {
            outcome.foreignCalls |= QThread::currentThread() != caller;
            ++outcome.messages;
            if (onMessage)
                onMessage(parser, outcome.messages);
        });
    }
    try {
        parser.AnalyzeFolder(folder, true);
    } catch (const EVntoError &error) {
        outcome.error = QString::fromLatin1(typeid(error).name()) + u' ' + error.message();
    }
    outcome.lines << describe(parser);
    for (int i = 0; i < parser.Count(); ++i)
        outcome.lines << describe(*parser.Documents(i));
    outcome.barValue = observed ? bar.value() : -1;
    outcome.barMaximum = observed ? bar.maximum() : -1;
    outcome.foreignCalls |= bar.foreignWrite;
    parser.SetProgressBar(nullptr);
    parser.SetProcessMessages({});
    return outcome;
}

void compareOutcomes(const Outcome &threaded, const Outcome &single)
{
    QCOMPARE(threaded.error, single.error);
    QCOMPARE(threaded.lines.size(), single.lines.size());
    QCOMPARE(threaded.lines, single.lines);
    QCOMPARE(threaded.barMaximum, single.barMaximum);
    QCOMPARE(threaded.barValue, single.barValue);
    QCOMPARE(threaded.messages, single.messages);
    QVERIFY(!threaded.foreignCalls);
}

// Counts the documents alive at once.
class CountedDocument : public TqzCBuilderDocument
{
public:
    CountedDocument() { most = std::max(most, ++alive); }
    ~CountedDocument() override { --alive; }
    static std::unique_ptr<TqzProjectDocument> Create() { return std::make_unique<CountedDocument>(); }
    static inline std::atomic<int> alive = 0;
    static inline int most = 0; // made on the calling thread only
};

// Makes a document class fail for one entry of the list, as a subclass's hook may.
class FailingCreation : public TqzProjectParser
{
public:
    qsizetype failAt = -1;

protected:
    std::unique_ptr<TqzProjectDocument> CreateDocument(qsizetype index, const QString &path) override
    {
        if (index == failAt)
            throw EVntoError(QStringLiteral("No document for \"%1\"").arg(path));
        return TqzProjectParser::CreateDocument(index, path);
    }
};

// Asks for a stop while it makes the document of one entry, on the calling thread.
} // namespace

Q_DECLARE_METATYPE(Kind)
Q_DECLARE_METATYPE(CountingRules)

class TstThreadedParser : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void sameResultsOnAnyNumberOfThreads_data();
    void sameResultsOnAnyNumberOfThreads();
    void failureIsTheOneAOneThreadRunMeetsFirst_data();
    void failureIsTheOneAOneThreadRunMeetsFirst();
    void failingCreationLeavesWhatOneThreadLeaves_data();
    void failingCreationLeavesWhatOneThreadLeaves();
    void stopEndsTheRun_data();
    void stopEndsTheRun();
    void stopRequestedBeforeTheRunStopsItAtOnce();
    void stopIsSeenInsideLargeFiles_data();
    void stopIsSeenInsideLargeFiles();
    void largeFileCountsAlikeOnAnyNumberOfThreads();
    void searchStoppedOrFailedWhileCountingLeavesNothing_data();
    void searchStoppedOrFailedWhileCountingLeavesNothing();
    void fileGoneAfterTheSearchIsSkipped();
    void jobsSetting();
    void lightAccessorsAgreeWithTheDocuments_data();
    void lightAccessorsAgreeWithTheDocuments();
    void documentsBuiltLaterMatchTheirOwnAnalysis_data();
    void documentsBuiltLaterMatchTheirOwnAnalysis();
    void documentsAliveDuringARunStayFew();
    void lastRunsDocumentsStayDuringTheNextSearch();

private:
    QTemporaryDir m_dir;
    QString m_tree;
};

void TstThreadedParser::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_tree = m_dir.filePath(QStringLiteral("tree"));
    QVERIFY(makeTree(m_tree));
}

void TstThreadedParser::sameResultsOnAnyNumberOfThreads_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<int>("jobs");
    QTest::addColumn<bool>("observed");
    const std::pair<const char *, Kind> kinds[] = {
        {"delphi", Kind::Delphi}, {"cbuilder", Kind::CBuilder}, {"vbnet", Kind::VBNet}, {"all languages", Kind::CodeBase}};
    for (const auto &[name, kind] : kinds) {
        for (int jobs : {2, 3, 8, 0})
            QTest::addRow("%s, -j %d", name, jobs) << kind << jobs << true;
        for (int jobs : {2, 8})
            QTest::addRow("%s, -j %d, counting while searching", name, jobs) << kind << jobs << false;
    }
}

void TstThreadedParser::sameResultsOnAnyNumberOfThreads()
{
    QFETCH(Kind, kind);
    QFETCH(int, jobs);
    QFETCH(bool, observed);
    const std::unique_ptr<TqzProjectParser> single = makeParser(kind);
    const Outcome expected = analyze(*single, m_tree, 1, {}, observed);
    QVERIFY2(expected.error.isEmpty(), qPrintable(expected.error));
    QVERIFY(expected.lines.size() > 60);

    const std::unique_ptr<TqzProjectParser> threaded = makeParser(kind);
    compareOutcomes(analyze(*threaded, m_tree, jobs, {}, observed), expected);
    // A second run on the same parser replaces the first.
    compareOutcomes(analyze(*threaded, m_tree, jobs, {}, observed), expected);
}

void TstThreadedParser::failureIsTheOneAOneThreadRunMeetsFirst_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<QStringList>("denied");
    QTest::addColumn<int>("jobs");
    QTest::addColumn<bool>("observed");
    // Search order: the root's files, then "_under", "lib", "src", "Zeta" (names without case).
    const QStringList first{QStringLiteral("!first.cpp")};
    const QStringList middle{QStringLiteral("lib/m.cpp")};
    const QStringList last{QStringLiteral("Zeta/zz.cpp")};
    const QStringList several{QStringLiteral("lib/m.cpp"), QStringLiteral("src/deep/er/x.cpp"), QStringLiteral("Zeta/zz.cpp")};
    const std::pair<const char *, Kind> kinds[] = {{"cbuilder", Kind::CBuilder}, {"all languages", Kind::CodeBase}};
    for (const auto &[name, kind] : kinds) {
        for (int jobs : {2, 8}) {
            QTest::addRow("%s, first, -j %d", name, jobs) << kind << first << jobs << true;
            QTest::addRow("%s, middle, -j %d", name, jobs) << kind << middle << jobs << true;
            QTest::addRow("%s, last, -j %d", name, jobs) << kind << last << jobs << true;
            QTest::addRow("%s, several, -j %d", name, jobs) << kind << several << jobs << true;
        }
        // Met during the search, a failure still waits for the search's end.
        QTest::addRow("%s, first, counting while searching", name) << kind << first << 2 << false;
        QTest::addRow("%s, several, counting while searching", name) << kind << several << 2 << false;
    }
}

void TstThreadedParser::failureIsTheOneAOneThreadRunMeetsFirst()
{
    QFETCH(Kind, kind);
    QFETCH(QStringList, denied);
    QFETCH(int, jobs);
    QFETCH(bool, observed);
    QTemporaryDir dir;
    const QString tree = dir.filePath(QStringLiteral("t"));
    QVERIFY(makeTree(tree, 200));
    std::vector<std::unique_ptr<UnopenableFile>> unopenable;
    for (const QString &name : denied) {
        unopenable.push_back(std::make_unique<UnopenableFile>(tree + u'/' + name));
        QVERIFY(unopenable.back()->made());
    }

    const std::unique_ptr<TqzProjectParser> single = makeParser(kind);
    const Outcome expected = analyze(*single, tree, 1, {}, observed);
    QVERIFY2(expected.error.contains(QStringLiteral("Cannot open file \"%1/%2\". %3").arg(tree, denied.first(), UnopenableReason())),
             qPrintable(expected.error));
    QVERIFY(expected.error.contains(QLatin1String("EFOpenError")));
    // The failing document stays with zero counts; the totals are those before it, without percentages.
    QVERIFY(expected.lines.last().contains(tree + u'/' + denied.first() + QLatin1String(" ")));
    QVERIFY(expected.lines.first().endsWith(QLatin1String("| 0 0 0 0")));

    const std::unique_ptr<TqzProjectParser> threaded = makeParser(kind);
    compareOutcomes(analyze(*threaded, tree, jobs, {}, observed), expected);
}

void TstThreadedParser::failingCreationLeavesWhatOneThreadLeaves_data()
{
    QTest::addColumn<qsizetype>("failAt");
    QTest::addColumn<int>("jobs");
    QTest::addColumn<bool>("observed");
    for (qsizetype at : {0, 1, 40, 71}) {
        for (int jobs : {2, 3})
            QTest::addRow("entry %lld, -j %d", qlonglong(at), jobs) << at << jobs << true;
        QTest::addRow("entry %lld, counting while searching", qlonglong(at)) << at << 2 << false;
    }
}

void TstThreadedParser::failingCreationLeavesWhatOneThreadLeaves()
{
    QFETCH(qsizetype, failAt);
    QFETCH(int, jobs);
    QFETCH(bool, observed);
    const auto run = [&](int j) {
        FailingCreation parser;
        parser.failAt = failAt;
        parser.SetFileExtension(QStringLiteral("*.cpp"));
        parser.SetDocumentClass(&TqzCBuilderDocument::Create);
        return analyze(parser, m_tree, j, {}, observed);
    };
    const Outcome expected = run(1);
    QVERIFY2(expected.error.contains(QLatin1String("No document for")), qPrintable(expected.error));
    compareOutcomes(run(jobs), expected);
}

void TstThreadedParser::stopEndsTheRun_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<int>("jobs");
    QTest::addColumn<int>("stopAtMessage");
    for (int jobs : {1, 2, 8}) {
        QTest::addRow("while searching, -j %d", jobs) << Kind::CBuilder << jobs << 1;
        QTest::addRow("midway, -j %d", jobs) << Kind::CBuilder << jobs << 100;
        QTest::addRow("all languages midway, -j %d", jobs) << Kind::CodeBase << jobs << 500;
        // Regression: entries a stopped search had found were counted again by the next run.
        QTest::addRow("all languages while searching, -j %d", jobs) << Kind::CodeBase << jobs << 5;
    }
}

// A stop keeps the documents analysed so far, a leading part of the full run's, with their
// totals and no percentages; the parser then runs again in full.
void TstThreadedParser::stopEndsTheRun()
{
    QFETCH(Kind, kind);
    QFETCH(int, jobs);
    QFETCH(int, stopAtMessage);
    const std::unique_ptr<TqzProjectParser> parser = makeParser(kind);
    const Outcome full = analyze(*parser, m_tree, jobs);
    QVERIFY(full.messages > stopAtMessage);

    const Outcome stopped = analyze(*parser, m_tree, jobs, [stopAtMessage](TqzProjectParser &p, int message) {
        if (message == stopAtMessage)
            p.RequestStop();
    });
    QVERIFY2(stopped.error.contains(QLatin1String("EAnalysisStopped The analysis was stopped")), qPrintable(stopped.error));
    QCOMPARE(stopped.messages, stopAtMessage);
    QVERIFY(stopped.lines.size() < full.lines.size());
    QCOMPARE(stopped.lines.mid(1), full.lines.mid(1, stopped.lines.size() - 1));
    QVERIFY(stopped.lines.first().endsWith(QLatin1String("| 0 0 0 0")));
    if (stopped.lines.size() > 1)
        QCOMPARE(stopped.barValue, stopped.lines.size() - 1);

    compareOutcomes(analyze(*parser, m_tree, jobs), full);
}

void TstThreadedParser::stopRequestedBeforeTheRunStopsItAtOnce()
{
    for (int jobs : {1, 2}) {
        const std::unique_ptr<TqzProjectParser> parser = makeParser(Kind::Delphi);
        parser->RequestStop();
        const Outcome stopped = analyze(*parser, m_tree, jobs);
        QVERIFY(stopped.error.contains(QLatin1String("The analysis was stopped")));
        QCOMPARE(stopped.messages, 0);
        QCOMPARE(stopped.lines.size(), 1);
        QVERIFY(analyze(*parser, m_tree, jobs).error.isEmpty());
    }
}

void TstThreadedParser::stopIsSeenInsideLargeFiles_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<int>("jobs");
    QTest::addColumn<CountingRules>("rules");
    QTest::addColumn<int>("files");
    for (int jobs : {1, 2}) {
        QTest::addRow("one language, -j %d", jobs) << Kind::CBuilder << jobs << CountingRules::Marker << 2;
        QTest::addRow("all languages by markers, -j %d", jobs) << Kind::CodeBase << jobs << CountingRules::Marker << 2;
        QTest::addRow("all languages lexically, -j %d", jobs) << Kind::CodeBase << jobs << CountingRules::Lexical << 2;
    }
    // One file, counted in parts on both threads.
    QTest::addRow("one language, one file, -j 2") << Kind::CBuilder << 2 << CountingRules::Marker << 1;
}

// A stop asked once the reading of large files has begun ends the run before they are read to
// their ends; the process's own read counter tells how far it got.
void TstThreadedParser::stopIsSeenInsideLargeFiles()
{
    QFETCH(Kind, kind);
    QFETCH(int, jobs);
    QFETCH(CountingRules, rules);
    QFETCH(int, files);
#ifdef Q_OS_WIN
    QSKIP("the read counter is Linux's /proc/self/io");
#endif
    const auto bytesRead = [] {
        QFile io(QStringLiteral("/proc/self/io"));
        if (!io.open(QIODevice::ReadOnly))
            return qint64(-1);
        for (const QByteArray &line : io.readAll().split('\n')) {
            if (line.startsWith("rchar:"))
                return line.mid(6).trimmed().toLongLong();
        }
        return qint64(-1);
    };
    if (bytesRead() < 0)
        QSKIP("no read counter in /proc/self/io here");
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // Two files, so that two threads each read one (or one that they share).
    constexpr qint64 FileSize = qint64(128) << 20;
    QByteArray block;
    while (block.size() < (1 << 20))
        block += "int a = 1; /* open\n  inside\n*/ b(); // note\n\n";
    block.truncate(1 << 20);
    const QStringList names = QStringList{u"a.cpp"_qs, u"b.cpp"_qs}.mid(0, files);
    for (const QString &name : names) {
        QFile file(dir.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        for (qint64 written = 0; written < FileSize; written += block.size())
            QCOMPARE(file.write(block), qint64(block.size()));
    }
    const std::unique_ptr<TqzProjectParser> parser = makeParser(kind);
    if (auto *codeBase = dynamic_cast<TqzCodeBaseParser *>(parser.get())) {
        CodeBaseCounting counting;
        counting.chosen = rules;
        codeBase->SetCounting(counting);
    }
    parser->SetJobs(jobs);
    const qint64 before = bytesRead();
    std::atomic<bool> done = false;
    std::thread watcher([&] {
        while (!done.load() && bytesRead() - before < (qint64(8) << 20))
            QThread::usleep(200);
        parser->RequestStop();
    });
    QString error;
    try {
        parser->AnalyzeFolder(dir.path(), true);
    } catch (const EAnalysisStopped &stopped) {
        error = stopped.message();
    }
    done.store(true);
    watcher.join();
    QCOMPARE(error, QStringLiteral("The analysis was stopped"));
    QVERIFY2(bytesRead() - before < names.size() * FileSize, "the files were read to their ends");
    // A file read part-way is no result: a run stopped there ends with the files before it.
    QCOMPARE(parser->Count(), 0);
    QCOMPARE(parser->TotalLineCount(), 0);
}

// A file large enough to be counted in parts on the idle threads counts as on one thread: block
// comments of many lines, and closing markers with no opening one, cross the parts' borders.
void TstThreadedParser::largeFileCountsAlikeOnAnyNumberOfThreads()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QByteArray block = "*/ stray\r\n/* opens\n";
    for (int i = 0; i < 5000; ++i)
        block += "  inside the comment, line " + QByteArray::number(i) + "\n";
    block += "*/ closes\n*/\n// note\r\nx = 1; // mixed\n\n";
    QFile file(dir.filePath(u"large.cpp"_qs));
    QVERIFY(file.open(QIODevice::WriteOnly));
    for (qint64 written = 0; written < FileSplitting::DefaultThreshold + (qint64(16) << 20); written += block.size())
        QCOMPARE(file.write(block), qint64(block.size()));
    file.close();
    for (const Kind kind : {Kind::CBuilder, Kind::CodeBase}) {
        const std::unique_ptr<TqzProjectParser> parser = makeParser(kind);
        if (auto *codeBase = dynamic_cast<TqzCodeBaseParser *>(parser.get())) {
            CodeBaseCounting markers;
            markers.chosen = CountingRules::Marker;
            codeBase->SetCounting(markers);
        }
        const Outcome single = analyze(*parser, dir.path(), 1);
        QVERIFY2(single.error.isEmpty(), qPrintable(single.error));
        QCOMPARE(single.lines.size(), 2);
        for (const int jobs : {2, 3}) {
            for (const bool observed : {true, false}) {
                Outcome threaded = analyze(*parser, dir.path(), jobs, {}, observed);
                QVERIFY2(threaded.error.isEmpty(), qPrintable(threaded.error));
                QCOMPARE(threaded.lines, single.lines);
            }
        }
    }
}

// Counting while it searches, a run stopped or failing before its search ends keeps nothing it
// counted meanwhile, and the next run on the same parser is whole.
void TstThreadedParser::searchStoppedOrFailedWhileCountingLeavesNothing_data()
{
    QTest::addColumn<bool>("stop");
    QTest::newRow("stopped") << true;
    QTest::newRow("search failed") << false;
}

void TstThreadedParser::searchStoppedOrFailedWhileCountingLeavesNothing()
{
    QFETCH(bool, stop);
    TqzProjectParser parser;
    parser.SetFileExtension(QStringLiteral("*.cpp"));
    parser.SetDocumentClass(&TqzCBuilderDocument::Create);
    int looks = 0;
    // Well into the search, after the first documents were made, and surely before it ends: a
    // stop asked for by a document's creation could come after the search on a busy machine.
    parser.SetExclusion([&looks, &parser, stop](QStringView, bool) {
        if (++looks == 60) {
            if (!stop)
                throw EVntoError(QStringLiteral("Cannot read the ignore rules"));
            parser.RequestStop();
        }
        return false;
    });
    const Outcome failed = analyze(parser, m_tree, 2, {}, false);
    QVERIFY2(failed.error.contains(stop ? QLatin1String("EAnalysisStopped") : QLatin1String("Cannot read the ignore rules")),
             qPrintable(failed.error));
    QCOMPARE(failed.lines.size(), 1);
    QVERIFY2(failed.lines.first().startsWith(QLatin1String("totals 0 0 0 0 0")), qPrintable(failed.lines.first()));
    QVERIFY(stop ? looks >= 60 : looks == 60);

    parser.SetExclusion({});
    TqzProjectParser single;
    single.SetFileExtension(QStringLiteral("*.cpp"));
    single.SetDocumentClass(&TqzCBuilderDocument::Create);
    compareOutcomes(analyze(parser, m_tree, 2, {}, false), analyze(single, m_tree, 1, {}, false));
}

// Entries removed or replaced by a folder while the search ran are skipped, as on one thread.
void TstThreadedParser::fileGoneAfterTheSearchIsSkipped()
{
    QTemporaryDir dir;
    for (int i = 0; i < 40; ++i)
        QVERIFY(writeFile(dir.filePath(QStringLiteral("f%1.vb").arg(i, 2, 10, QLatin1Char('0'))), "x = 1\n' c\n"));
    const auto run = [&](int jobs) {
        TqzProjectParser parser;
        parser.SetFileExtension(QStringLiteral("*.vb"));
        parser.SetDocumentClass(&TqzVBNetDocument::Create);
        bool changed = false;
        return analyze(parser, dir.path(), jobs, [&](TqzProjectParser &, int message) {
            if (changed || message != 40)
                return;
            changed = true;
            QFile::remove(dir.filePath(QStringLiteral("f07.vb")));
            QFile::remove(dir.filePath(QStringLiteral("f39.vb")));
            QDir(dir.path()).mkdir(QStringLiteral("f39.vb"));
        });
    };
    const Outcome threaded = run(3);
    QVERIFY(threaded.error.isEmpty());
    QCOMPARE(threaded.lines.size(), 1 + 38);
    QVERIFY(!threaded.lines.join(u'\n').contains(QLatin1String("f07.vb")));
    QFile::remove(dir.filePath(QStringLiteral("f39.vb")));
    QDir(dir.path()).rmdir(QStringLiteral("f39.vb"));
    QVERIFY(writeFile(dir.filePath(QStringLiteral("f07.vb")), "x = 1\n' c\n"));
    QVERIFY(writeFile(dir.filePath(QStringLiteral("f39.vb")), "x = 1\n' c\n"));
    compareOutcomes(threaded, run(1));
}

void TstThreadedParser::jobsSetting()
{
    TqzProjectParser parser;
    QCOMPARE(parser.Jobs(), 1);
    parser.SetJobs(4);
    QCOMPARE(parser.Jobs(), 4);
    parser.SetJobs(-3);
    QCOMPARE(parser.Jobs(), 0);
    QVERIFY(TqzProjectParser::CoreCount() >= 1);
}

QTEST_GUILESS_MAIN(TstThreadedParser)
void TstThreadedParser::lightAccessorsAgreeWithTheDocuments_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::newRow("delphi") << Kind::Delphi;
    QTest::newRow("vbnet") << Kind::VBNet;
    QTest::newRow("all languages") << Kind::CodeBase;
}

// Lists and exports read the figures without the objects; both must tell the same story.
void TstThreadedParser::lightAccessorsAgreeWithTheDocuments()
{
    QFETCH(Kind, kind);
    const std::unique_ptr<TqzProjectParser> parser = makeParser(kind);
    parser->SetJobs(0);
    parser->AnalyzeFolder(m_tree, true);
    QVERIFY(parser->Count() > 20);
    for (int i = 0; i < parser->Count(); ++i) {
        const TqzProjectDocument &document = *parser->Documents(i);
        QCOMPARE(parser->DocumentFile(i), document.ProjectFile());
        QCOMPARE(LanguageDocumentRowCells(*parser, i), LanguageDocumentRowCells(document));
        QCOMPARE(parser->DocumentLanguage(i) != nullptr, kind == Kind::CodeBase);
    }
    QVERIFY_THROWS_EXCEPTION(EListError, parser->DocumentCounts(parser->Count()));
}

void TstThreadedParser::documentsBuiltLaterMatchTheirOwnAnalysis_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<int>("jobs");
    for (int jobs : {1, 2}) {
        QTest::addRow("delphi, -j %d", jobs) << Kind::Delphi << jobs;
        QTest::addRow("vbnet, -j %d", jobs) << Kind::VBNet << jobs;
        QTest::addRow("all languages, -j %d", jobs) << Kind::CodeBase << jobs;
    }
}

// A document asked for after the run is made from what the run kept: it must be the document that
// analysing its file gives, class, name, counts and percentages.
void TstThreadedParser::documentsBuiltLaterMatchTheirOwnAnalysis()
{
    QFETCH(Kind, kind);
    QFETCH(int, jobs);
    const std::unique_ptr<TqzProjectParser> parser = makeParser(kind);
    parser->SetJobs(jobs);
    parser->AnalyzeFolder(m_tree, true);
    QVERIFY(parser->Count() > 20);
    for (int i = 0; i < parser->Count(); ++i) {
        std::unique_ptr<TqzProjectDocument> own;
        if (const LanguageDefinition *language = parser->DocumentLanguage(i))
            own = std::make_unique<TqzLanguageDocument>(*language, m_tree.size() + 1);
        else
            own = parser->DocumentClass()();
        own->SetProjectFile(parser->DocumentFile(i));
        own->AnalyzeProjectFile();
        QCOMPARE(describe(*parser->Documents(i)), describe(*own));
        QCOMPARE(parser->Documents(i), parser->Documents(i));
    }
}

// However many files a run counts, only a bounded number of document objects exist at once while
// it runs, and none after it until one is asked for.
void TstThreadedParser::documentsAliveDuringARunStayFew()
{
    QTemporaryDir dir;
    constexpr int files = 10000;
    for (int i = 0; i < files; ++i) {
        QFile file(dir.filePath(QStringLiteral("f%1.cpp").arg(i)));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    for (int jobs : {1, 2}) {
        TqzProjectParser parser;
        parser.SetFileExtension(QStringLiteral("*.cpp"));
        parser.SetDocumentClass(&CountedDocument::Create);
        parser.SetJobs(jobs);
        CountedDocument::most = 0;
        parser.AnalyzeFolder(dir.path(), true);
        QCOMPARE(parser.Count(), files);
        QCOMPARE(CountedDocument::alive.load(), 0);
        QVERIFY2(CountedDocument::most <= files / 2, qPrintable(QString::number(CountedDocument::most)));
        parser.Documents(17);
        QCOMPARE(CountedDocument::alive.load(), 1);
    }
    QCOMPARE(CountedDocument::alive.load(), 0);
}

// Until a run's analysis begins the previous run's results stand, and a document asked for then is
// still the previous run's, though the search has collected other files with other languages.
void TstThreadedParser::lastRunsDocumentsStayDuringTheNextSearch()
{
    QTemporaryDir dir;
    const QString other = dir.filePath(QStringLiteral("other"));
    QVERIFY(writeFile(other + QStringLiteral("/a.py"), "# note\nx = 1\n"));
    QVERIFY(writeFile(other + QStringLiteral("/b.vb"), "' note\n"));
    QVERIFY(writeFile(other + QStringLiteral("/c.pas"), "{ x }\n"));

    TqzCodeBaseParser expectedParser;
    const Outcome expected = analyze(expectedParser, m_tree, 1);
    TqzCodeBaseParser parser;
    analyze(parser, m_tree, 2);
    QStringList seenDuringSearch;
    analyze(parser, other, 2, [&](TqzProjectParser &p, int message) {
        if (message != 3) // the search has found all three
            return;
        seenDuringSearch << describe(p);
        for (int i = 0; i < p.Count(); ++i)
            seenDuringSearch << describe(*p.Documents(i));
    });
    QCOMPARE(seenDuringSearch, expected.lines);
    QCOMPARE(parser.Count(), 3);
    QCOMPARE(parser.Documents(0)->property("Language").toString(), QStringLiteral("Python"));
}

#include "tst_threadedparser.moc"
