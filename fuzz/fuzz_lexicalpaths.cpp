// The lexical rules' block paths against the scalar scanner, the authority: for a row and options
// taken from the input's first bytes and the rest as text, each path the machine has gives the
// scalar kinds line by line and the scalar counts, at chunk sizes that cut lines and blocks.
#include "LanguageTable.h"
#include "LexicalScanner.h"
#include "MarkerClassifier.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

void check(bool ok, const char *what, const char *row, ScanPath path)
{
    if (!ok) {
        std::fprintf(stderr, "broken invariant: %s (%s, path %d)\n", what, row, int(path));
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static const QList<ScanPath> paths = AvailableScanPaths().mid(1);
    if (size < 3 || paths.isEmpty())
        return 0;
    const std::vector<LanguageDefinition> &rows = LanguageDefinitions();
    const LanguageDefinition &row = rows[size_t((data[0] << 8) | data[1]) % rows.size()];
    const LexicalOptions options{(data[2] & 1) != 0};
    const qsizetype chunk = 1 + (data[2] >> 1) % 100;
    const QByteArray text(reinterpret_cast<const char *>(data + 3), qsizetype(size - 3));
    for (const qsizetype cut : {chunk, DefaultTextChunkSize}) {
        const QList<TqzLineKind> kinds = ClassifyTextLexically(row, text, options, cut, ScanPath::Scalar);
        const TqzLineCounts counts = CountTextLexically(row, text, options, cut, ScanPath::Scalar);
        for (const ScanPath path : paths) {
            check(ClassifyTextLexically(row, text, options, cut, path) == kinds, "the scalar kinds", row.name, path);
            check(CountTextLexically(row, text, options, cut, path) == counts, "the scalar counts", row.name, path);
        }
    }
    return 0;
}
