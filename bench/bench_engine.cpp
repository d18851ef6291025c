// Engine throughput on large files (8-bit, UTF-8, UTF-16) and its cost per file on a tree
// of many small files. The corpus comes from make_corpus.py; its folder is VNTO_BENCH_CORPUS.
#include "Languages.h"
#include "o_QZProjectParser.h"

#include <benchmark/benchmark.h>

#include <QFileInfo>

#include <cstdio>
#include <cstdlib>

namespace {

QString CorpusPath(const char *relative)
{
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
    state.counters["per_file"] = benchmark::Counter(double(files) * double(state.iterations()),
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

} // namespace

BENCHMARK(BM_LargeFile8Bit)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_LargeFileUtf8)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_LargeFileUtf16)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_SmallFilesTree)->Unit(benchmark::kMillisecond)->MinTime(3.0);

BENCHMARK_MAIN();
