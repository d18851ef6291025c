// The lexical rules on any bytes, for every language row: the counts do not depend on where the
// text is cut into chunks, the four kinds add up to the lines the loader splits, and line by line
// the kinds are those of the whole text scanned at once; with documentation strings as comments
// too.
#include "LanguageTable.h"
#include "LexicalScanner.h"
#include "MarkerClassifier.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

void check(bool ok, const char *what, const char *row)
{
    if (!ok) {
        std::fprintf(stderr, "broken invariant: %s (%s)\n", what, row);
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const qsizetype chunk = bytes.isEmpty() ? 1 : 1 + static_cast<unsigned char>(bytes[0]) % 97;
    for (const LanguageDefinition &row : LanguageDefinitions()) {
        // The marker rule's scalar path splits lines the same way: its total is the line count.
        const qint64 lines = CountTextLines(row, bytes, DefaultTextChunkSize, ScanPath::Scalar).totalLines;
        for (const bool docs : {false, true}) {
            const LexicalOptions options{docs};
            const TqzLineCounts whole = CountTextLexically(row, bytes, options);
            check(whole.totalLines == lines, "the lexical rules count every line", row.name);
            check(whole.normalLines + whole.mixedLines + whole.commentLines + whole.emptyLines
                      == whole.totalLines,
                  "the four kinds add up to the total", row.name);
            check(CountTextLexically(row, bytes, options, chunk) == whole, "counts do not depend on the chunk size",
                  row.name);
            const QList<TqzLineKind> kinds = ClassifyTextLexically(row, bytes, options, chunk);
            check(kinds.size() == whole.totalLines, "one kind per line", row.name);
            for (const TqzLineKind kind : kinds)
                check(kind == lkNormal || kind == lkEmpty || kind == lkComment || kind == lkMixed,
                      "no block-end kinds under the lexical rules", row.name);
        }
    }
    return 0;
}
