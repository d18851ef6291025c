// What a run's results hold per counted file, measured on the heap: the whole, the share of the
// paths (the same paths in a table of their own) and what is left for the record. Then what a
// document object built from a record costs, for comparison.
// Usage: vnto_bench_records FOLDER
#include "CodeBaseParser.h"
#include "PathTable.h"

#include <QCoreApplication>

#include <algorithm>
#include <cstdio>
#include <malloc.h>

namespace {

qint64 HeapInUse()
{
    const struct mallinfo2 info = ::mallinfo2();
    return qint64(info.uordblks + info.hblkhd);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: vnto_bench_records FOLDER\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    TqzCodeBaseParser parser;
    parser.SetJobs(0);
    const qint64 before = HeapInUse();
    parser.AnalyzeFolder(folder, true);
    const qint64 results = HeapInUse() - before;
    const int count = parser.Count();
    if (count == 0) {
        std::fprintf(stderr, "no files counted in %s\n", argv[1]);
        return 1;
    }
    PathTable paths;
    for (int i = 0; i < count; ++i)
        paths.append(parser.DocumentFile(i));
    const double perFile = double(results) / count;
    const double perPath = double(paths.memoryBytes()) / count;
    std::printf("results of %d files: %.1f MB, %.0f bytes a file: %.0f for its path, %.0f for its record"
                " (target at most 200 beyond the path)\n",
                count, double(results) / 1e6, perFile, perPath, perFile - perPath);

    // The first sets up the cache of built documents, a pointer for each record.
    parser.Documents(0);
    const int built = std::min(count, 10001);
    const qint64 beforeBuilt = HeapInUse();
    for (int i = 1; i < built; ++i)
        parser.Documents(i);
    std::printf("a document object built on demand: %.0f bytes beside its record\n",
                double(HeapInUse() - beforeBuilt) / (built - 1));
    return 0;
}
