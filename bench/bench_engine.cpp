// Engine throughput on large files (8-bit, UTF-8, UTF-16), its cost per file on a tree of many
// small files, and counting 8-bit text in memory for a few rows next to a memcpy of the same
// buffer. The corpus comes from make_corpus.py; its folder is VNTO_BENCH_CORPUS.
#include "LanguageTable.h"
#include "FolderCommands.h"
#include "LexicalScanner.h"
#include "MarkerClassifier.h"
#include "o_QZProjectParser.h"

#include <benchmark/benchmark.h>

#include <QFileInfo>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

QString CorpusPath(const char *relative)
{
    // Without the variable the path is relative to the current folder, so the program then has to
    // be started where build-bench lies.
    const char *root = std::getenv("VNTO_BENCH_CORPUS");
    return QString::fromLocal8Bit(root ? root : "build-bench/corpus") + QLatin1Char('/')
        + QLatin1String(relative);
}

void AnalyzeLargeFile(benchmark::State &state, const char *file)
{
    const QString path = CorpusPath(file);
    const QFileInfo info(path);
    if (!info.isFile()) {
        state.SkipWithError("corpus missing: run bench/make_corpus.py");
        return;
    }
    TqzCBuilderDocument document;
    document.SetProjectFile(path);
    for (auto _ : state) {
        document.AnalyzeProjectFile();
        benchmark::DoNotOptimize(document.TotalLineCount());
    }
    const auto iterations = static_cast<double>(state.iterations());
    state.SetBytesProcessed(static_cast<int64_t>(info.size()) * state.iterations());
    // kIsRate divides by the elapsed time, so the counter takes the work of all iterations:
    // 1,000,000 lines in 10 iterations over 2 s would show 5,000,000 lines/s.
    state.counters["lines/s"] = benchmark::Counter(double(document.TotalLineCount()) * iterations,
                                                   benchmark::Counter::kIsRate);
    state.counters["MB/s"] = benchmark::Counter(double(info.size()) * iterations / 1e6,
                                                benchmark::Counter::kIsRate);
}

void BM_LargeFile8Bit(benchmark::State &state) { AnalyzeLargeFile(state, "large/large_8bit.cpp"); }
void BM_LargeFileUtf8(benchmark::State &state) { AnalyzeLargeFile(state, "large/large_utf8.cpp"); }
void BM_LargeFileUtf16(benchmark::State &state) { AnalyzeLargeFile(state, "large/large_utf16.cpp"); }

// The whole folder run (search, open, read, classify, sum) over 100,000 small files.
void BM_SmallFilesTree(benchmark::State &state)
{
    const QString folder = CorpusPath("small");
    if (!QFileInfo(folder).isDir()) {
        state.SkipWithError("corpus missing: run bench/make_corpus.py");
        return;
    }
    const std::unique_ptr<TqzProjectParser> parser = CreateLanguageParser(*FindLanguage(u"vcpp"));
    int files = 0;
    for (auto _ : state) {
        parser->AnalyzeFolder(folder, true);
        files = parser->Count();
    }
    state.counters["files"] = files;
    // kInvert turns the rate into seconds per file: 100,000 files in 2 iterations over 10 s are
    // 20,000 files/s, shown as 50 us.
    state.counters["per_file"] = benchmark::Counter(double(files) * double(state.iterations()),
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Source-like 8-bit text for a row: indented code, blank lines, comment lines, code with a
// trailing comment and block comments over a few lines, each with the row's own markers.
QByteArray SourceLikeText(const LanguageDefinition &row, qsizetype size)
{
    static const char *const words[] = {"value", "count", "index", "buffer", "result", "node", "item",
                                        "offset", "length", "source", "target", "state", "entry"};
    static const char *const operators[] = {" = ", " + ", " * ", " - ", " == ", " < "};
    // The seed is fixed, so each run of the program draws the same text and its rates can be
    // compared with an earlier run's.
    std::mt19937 rng(20261215);
    const auto pick = [&rng](auto &list) { return list[rng() % std::size(list)]; };
    const auto sentence = [&] {
        std::string s;
        for (unsigned n = 3 + rng() % 8; n > 0; --n)
            (s += pick(words)) += ' ';
        return s;
    };
    // Only the first marker of each sort is used; null stands for a row without one, whose draws
    // then fall through to a later branch.
    const char *line = row.lineComments.empty() ? nullptr : row.lineComments.front();
    const CommentPair *pair = row.blockComments.empty() ? nullptr : &row.blockComments.front();
    std::string text;
    text.reserve(size_t(size) + 256);
    while (qsizetype(text.size()) < size) {
        // One draw decides the entry: of 100, 12 are blank, 8 a line comment, 4 a block comment
        // and 76 code, 6 of those with a trailing comment. A row with block comments alone gives
        // draws 12 to 19 to them; one with line comments alone gives 20 to 23 to code with a
        // trailing comment.
        const unsigned r = rng() % 100;
        const std::string indent(4 * (rng() % 3), ' ');
        if (r < 12) {
            text += '\n';
        } else if (r < 20 && line) {
            text += indent + line + ' ' + sentence() + '\n';
        } else if (r < 24 && pair) {
            text += indent + pair->open + ' ' + sentence() + '\n';
            // Zero to four inner lines, so a block comment takes two to six lines in all.
            for (unsigned n = rng() % 5; n > 0; --n)
                text += indent + "  " + sentence() + '\n';
            text += indent + pair->close + '\n';
        } else {
            text += indent + pick(words) + pick(operators) + pick(words) + pick(operators) + std::to_string(rng() % 1000)
                + "(" + pick(words) + ");";
            if (r < 30 && line)
                text += std::string(" ") + line + ' ' + sentence();
            text += '\n';
        }
    }
    // The loop ends once size is reached, usually past it; the cut gives the exact size, so the
    // text may stop mid-line or inside a block comment. The array copies the bytes, as text dies
    // here.
    return QByteArray(text.data(), size);
}

constexpr qsizetype InMemoryBytes = qsizetype(16) << 20;

// The physical ceiling for any pass over the buffer: copying it.
void BM_InMemoryMemcpy(benchmark::State &state)
{
    const QByteArray source = SourceLikeText(*FindLanguageDefinition(u"C++"), InMemoryBytes);
    // Filling the vector with zeros touches its pages before timing starts, so no pass pays for
    // that.
    std::vector<char> target(size_t(source.size()));
    for (auto _ : state) {
        std::memcpy(target.data(), source.data(), target.size());
        // DoNotOptimize lets the buffer's address escape and ClobberMemory then counts as a read
        // of it, so the compiler cannot drop the copy.
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(source.size()) * state.iterations());
    state.counters["GB/s"] = benchmark::Counter(double(source.size()) * double(state.iterations()) / 1e9,
                                                benchmark::Counter::kIsRate);
}

void CountInMemory(benchmark::State &state, const char *language, bool lexical, ScanPath path)
{
    const LanguageDefinition *row = FindLanguageDefinition(QString::fromLatin1(language));
    if (!row) {
        state.SkipWithError("no such row");
        return;
    }
    const QByteArray text = SourceLikeText(*row, InMemoryBytes);
    TqzLineCounts counts;
    for (auto _ : state) {
        // Only the lexical counter takes path; for CountTextLines it has no effect. The text is
        // built once above, so its generation is not timed.
        counts = lexical ? CountTextLexically(*row, text, {}, DefaultTextChunkSize, path) : CountTextLines(*row, text);
        benchmark::DoNotOptimize(counts);
    }
    state.SetBytesProcessed(int64_t(text.size()) * state.iterations());
    state.counters["GB/s"] = benchmark::Counter(double(text.size()) * double(state.iterations()) / 1e9,
                                                benchmark::Counter::kIsRate);
    state.counters["lines"] = double(counts.totalLines);
}

// The console report, then each in-memory rate as a share of memcpy's and against the target.
class InMemorySummary : public benchmark::ConsoleReporter
{
public:
    // Colour codes go out only when stdout is a terminal, so a redirected report stays plain text.
    InMemorySummary()
        : ConsoleReporter(isatty(fileno(stdout)) ? OO_Defaults : OO_Tabular)
    {
    }
    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &run : runs) {
            // function_name leaves out suffixes such as min_time, which lets Finalize look up
            // memcpy by its bare name.
            const std::string &name = run.run_name.function_name;
            const auto rate = run.counters.find("GB/s");
            // rfind from position 0 is a prefix test. The counter has been divided by time by now,
            // so it is a true rate; a name reported twice keeps its last value.
            if (!run.error_occurred && rate != run.counters.end() && name.rfind("BM_InMemory", 0) == 0)
                m_rates[name] = rate->second.value;
        }
    }
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        // A filter on the command line can leave memcpy out; without its rate there is nothing to
        // take a share of, and the summary is dropped.
        const auto copy = m_rates.find("BM_InMemoryMemcpy");
        if (copy == m_rates.end())
            return;
        std::printf("\nengine in memory, 8-bit text (target: at least %.1f GB/s; memcpy of the same buffer %.2f GB/s)\n",
                    TargetGBps, copy->second);
        for (const auto &[name, gbps] : m_rates) {
            if (name == copy->first)
                continue;
            // The prefix also covers the BM_InMemoryLexicalPath rows, so the scalar path too is
            // held to 2.0. With memcpy at 10 GB/s, a plain count at 4.0 prints 40.0% and met; a
            // lexical one at 1.5 prints 15.0% and NOT met.
            const double target = name.rfind("BM_InMemoryLexical", 0) == 0 ? LexicalTargetGBps : TargetGBps;
            std::printf("  %-40s %6.2f GB/s  %5.1f%% of memcpy  %s (%.1f)\n", name.c_str(), gbps,
                        100.0 * gbps / copy->second, gbps >= target ? "met" : "NOT met", target);
        }
    }

private:
    static constexpr double TargetGBps = 3.0;
    static constexpr double LexicalTargetGBps = 2.0;
    std::map<std::string, double> m_rates;
};

} // namespace

BENCHMARK(BM_LargeFile8Bit)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_LargeFileUtf8)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_LargeFileUtf16)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_SmallFilesTree)->Unit(benchmark::kMillisecond)->MinTime(3.0);

int main(int argc, char **argv)
{
    benchmark::RegisterBenchmark("BM_InMemoryMemcpy", BM_InMemoryMemcpy)->Unit(benchmark::kMillisecond)->MinTime(1.0);
    // Two C-family markers, the six characters of Pascal's, a lone "#", four-character pairs.
    for (const char *row : {"C++", "Pascal", "Python", "HTML", "Lua"}) {
        // The name is a temporary that lives only through this statement, which is enough because
        // the library copies it; row points to a string literal and stays valid until the
        // benchmark runs.
        benchmark::RegisterBenchmark((std::string("BM_InMemoryCount/") + row).c_str(), CountInMemory, row, false, FastestScanPath())
            ->Unit(benchmark::kMillisecond)
            ->MinTime(1.0);
    }
    // The lexical rules, on one core.
    for (const char *row : {"C++", "Python", "Pascal"}) {
        benchmark::RegisterBenchmark((std::string("BM_InMemoryLexical/") + row).c_str(), CountInMemory, row, true, FastestScanPath())
            ->Unit(benchmark::kMillisecond)
            ->MinTime(1.0);
    }
    // The lexical rules' C++ on each path this machine has, the scalar authority included.
    for (const ScanPath path : AvailableScanPaths()) {
        // Indexed by the value of ScanPath, so the names must stay in the enum's order, and a path
        // added there needs a name here.
        static const char *const names[] = {"scalar", "sse2", "avx2", "avx512"};
        benchmark::RegisterBenchmark((std::string("BM_InMemoryLexicalPath/C++/") + names[int(path)]).c_str(), CountInMemory,
                                     "C++", true, path)
            ->Unit(benchmark::kMillisecond)
            ->MinTime(1.0);
    }
    // Initialize takes its own flags out of argv, so whatever is left is an error. Registration
    // comes first, since RunSpecifiedBenchmarks runs only what is registered by then.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    InMemorySummary reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
