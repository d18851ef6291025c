// The three classifiers and the block accounting on any bytes. For each language family: the fast
// byte path gives each line the kind ClassifyLine gives its decoded text, and the kind a plain
// reference written here from the line rules gives; the counts follow the block accounting and are
// never negative; a document read from a file and a parser run over two files report the same
// counts and percentages of count / total * 100. For every language row, each block scanner the
// machine has gives the scalar scanner's kinds and counts at any chunk size.
#include "LanguageTable.h"
#include "MarkerClassifier.h"
#include "o_QZProjectParser.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

// Aborting is what libFuzzer reports as a crash with the input saved, and unlike assert() this
// stays active when NDEBUG is defined.
void check(bool ok, const char *what)
{
    if (!ok) {
        std::fprintf(stderr, "broken invariant: %s\n", what);
        std::abort();
    }
}

// The using-declaration makes ClassifyLine public here, so family() can call it even where the
// document class keeps it protected.
template<typename Document>
struct Exposed : Document
{
    using Document::ClassifyLine;
};

TqzLineKind referenceKind(TqzCommentFamily family, const QString &line)
{
    if (line.isEmpty())
        return lkEmpty;
    // Matches indexOf's "not found", so a line without a marker falls through both tests below to
    // lkNormal.
    qsizetype comment = -1;
    switch (family) {
    case TqzCommentFamily::Pascal:
        if (line.contains(u"(*") || line.contains(u'{'))
            return lkBlockCommentStart;
        if (line.contains(u"*)") || line.contains(u'}'))
            return lkBlockCommentEnd;
        comment = line.indexOf(u"//");
        break;
    case TqzCommentFamily::CFamily:
        if (line.contains(u"/*"))
            return lkBlockCommentStart;
        if (line.contains(u"*/"))
            return lkBlockCommentEnd;
        comment = line.indexOf(u"//");
        break;
    case TqzCommentFamily::Basic:
        comment = line.indexOf(u'\'');
        break;
    }
    // Anything before the marker makes the line mixed, spaces included: "  // a" gives 2, hence
    // lkMixed.
    if (comment > 0)
        return lkMixed;
    if (comment == 0)
        return lkComment;
    return lkNormal;
}

TqzLineCounts referenceCounts(const QList<TqzLineKind> &kinds)
{
    TqzLineCounts c;
    qint64 blockStart = 0;
    for (qint64 i = 0; i < kinds.size(); ++i) {
        switch (kinds[i]) {
        case lkNormal: ++c.normalLines; break;
        case lkEmpty: ++c.emptyLines; break;
        case lkComment: ++c.commentLines; break;
        // A second opener moves the start, and a closer does not reset it. Since blockStart never
        // exceeds i, the closer's difference cannot be negative.
        case lkBlockCommentStart: ++c.commentLines; blockStart = i; break;
        case lkBlockCommentEnd: c.commentLines += i - blockStart; break;
        case lkMixed: ++c.mixedLines; break;
        }
    }
    c.totalLines = kinds.size();
    return c;
}

// The result is compared with ==, so the order of operations matters: count * 100 / total could
// round differently. A zero total gives 0 instead of NaN.
double percent(qint64 count, qint64 total)
{
    return total > 0 ? double(count) / double(total) * 100.0 : 0.0;
}

// Works on a document and on the parser alike, since it needs only the accessor names they share.
template<typename Counts>
void checkPercentages(const Counts &o)
{
    const qint64 total = o.TotalLineCount();
    check(o.NormaLinesCount() >= 0 && o.EmptyLinesCount() >= 0 && o.CommentLinesCount() >= 0
              && o.MixedLinesCount() >= 0 && total >= 0,
          "counts are never negative");
    check(o.NormaLinesPercent() == percent(o.NormaLinesCount(), total), "normal percentage");
    check(o.EmptyLinesPercent() == percent(o.EmptyLinesCount(), total), "empty percentage");
    check(o.CommentLinesPercent() == percent(o.CommentLinesCount(), total), "comment percentage");
    check(o.MixedLinesPercent() == percent(o.MixedLinesCount(), total), "mixed percentage");
}

bool sameCounts(const TqzProjectDocument &d, const TqzLineCounts &c)
{
    return d.TotalLineCount() == c.totalLines && d.NormaLinesCount() == c.normalLines
        && d.EmptyLinesCount() == c.emptyLines && d.CommentLinesCount() == c.commentLines
        && d.MixedLinesCount() == c.mixedLines;
}

// The scratch folder is reused between inputs, so Truncate is needed to drop the tail of a longer
// earlier file. QFile's destructor flushes and closes on return, before the parser reads the file.
void writeFile(const QString &path, QByteArrayView bytes)
{
    QFile file(path);
    check(file.open(QIODevice::WriteOnly | QIODevice::Truncate), "scratch file opens");
    check(file.write(bytes.data(), bytes.size()) == bytes.size(), "scratch file written");
}

// The lines must be TextLinesOf(bytes), because kinds and lines are paired by index, and
// documentClass must create the same class as Document.
template<typename Document>
void family(TqzCommentFamily f, TqzProjectDocumentClass documentClass, const QByteArray &bytes,
            const QStringList &lines, const QString &folder)
{
    Exposed<Document> classifier;
    const QList<TqzLineKind> kinds = ClassifyTextLines(f, bytes);
    check(kinds.size() == lines.size(), "one kind per line");
    // Three-byte chunks make two-character markers and line breaks fall across chunk borders.
    check(ClassifyTextLines(f, bytes, 3) == kinds, "kinds do not depend on the chunk size");
    for (qsizetype i = 0; i < lines.size(); ++i) {
        // Relies on lkNormal and lkMixed being the first and last enumerators.
        check(kinds[i] >= lkNormal && kinds[i] <= lkMixed, "a kind is one of the six");
        check(classifier.ClassifyLine(lines[i]) == kinds[i], "byte path agrees with ClassifyLine");
        check(referenceKind(f, lines[i]) == kinds[i], "kind follows the line rules");
    }
    const TqzLineCounts counts = CountTextLines(f, bytes);
    check(counts == referenceCounts(kinds), "counts follow the block accounting");
    check(CountTextLines(f, bytes, 7) == counts, "counts do not depend on the chunk size");

    // A document from a real file, and a run over it and a second file holding its first half.
    const QByteArray half = bytes.first(bytes.size() / 2);
    writeFile(folder + QStringLiteral("/a.src"), bytes);
    writeFile(folder + QStringLiteral("/b.src"), half);
    TqzProjectParser parser;
    parser.SetFileExtension(QStringLiteral("*.src"));
    parser.SetDocumentClass(documentClass);
    parser.AnalyzeFolder(folder, false);
    // Both files are written even for empty input, so the count is 2 there too. The checks below
    // take document 0 to be a.src and document 1 to be b.src.
    check(parser.Count() == 2, "both files are analysed");
    const TqzProjectDocument &whole = *parser.Documents(0);
    const TqzProjectDocument &first = *parser.Documents(1);
    check(sameCounts(whole, counts), "a document counts as the byte path does");
    // The cut can fall inside a line or a marker, so the expected counts are computed afresh from
    // the half. For a single byte the half is empty.
    check(sameCounts(first, CountTextLines(f, half)), "the second document counts its own bytes");
    checkPercentages(whole);
    checkPercentages(first);
    check(parser.TotalLineCount() == whole.TotalLineCount() + first.TotalLineCount()
              && parser.NormaLinesCount() == whole.NormaLinesCount() + first.NormaLinesCount()
              && parser.EmptyLinesCount() == whole.EmptyLinesCount() + first.EmptyLinesCount()
              && parser.CommentLinesCount() == whole.CommentLinesCount() + first.CommentLinesCount()
              && parser.MixedLinesCount() == whole.MixedLinesCount() + first.MixedLinesCount(),
          "totals are the sums of the documents");
    // The parser's percentages come from the summed counts, not from averaging the documents'
    // percentages.
    checkPercentages(parser);
}

// The scalar scanner is the authority; chunks cut the text where the input's first byte says.
void blockScanners(const QByteArray &bytes)
{
    // Gives 1 to 97: byte 96 gives 97, byte 97 gives 1. The cast keeps the remainder non-negative
    // for bytes above 127; with a signed char, 0xFF would be -1 and the chunk 0.
    const qsizetype chunk = bytes.isEmpty() ? 1 : 1 + static_cast<unsigned char>(bytes[0]) % 97;
    for (const LanguageDefinition &row : LanguageDefinitions()) {
        const QList<TqzLineKind> kinds = ClassifyTextLines(row, bytes, DefaultTextChunkSize, ScanPath::Scalar);
        const TqzLineCounts counts = CountTextLines(row, bytes, DefaultTextChunkSize, ScanPath::Scalar);
        for (const ScanPath path : AvailableScanPaths()) {
            check(ClassifyTextLines(row, bytes, DefaultTextChunkSize, path) == kinds, "block kinds are the scalar ones");
            check(ClassifyTextLines(row, bytes, chunk, path) == kinds, "block kinds do not depend on the chunk size");
            check(CountTextLines(row, bytes, DefaultTextChunkSize, path) == counts, "block counts are the scalar ones");
            check(CountTextLines(row, bytes, chunk, path) == counts, "block counts do not depend on the chunk size");
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    // Created on the first input and kept until the process exits, so later inputs overwrite the
    // same two files.
    static const QTemporaryDir dir;
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const QStringList lines = TextLinesOf(bytes);
    family<TqzDelphiDocument>(TqzCommentFamily::Pascal, &TqzDelphiDocument::Create, bytes, lines, dir.path());
    family<TqzCBuilderDocument>(TqzCommentFamily::CFamily, &TqzCBuilderDocument::Create, bytes, lines, dir.path());
    family<TqzVBNetDocument>(TqzCommentFamily::Basic, &TqzVBNetDocument::Create, bytes, lines, dir.path());
    blockScanners(bytes);
    return 0;
}
