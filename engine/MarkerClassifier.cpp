#include "MarkerClassifier.h"

#include "Exceptions.h"
#include "LineAccounting.h"
#include "MarkerScan.h"
#include "TextSplitter.h"

#include <array>
#include <climits>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

namespace {

enum class Role : quint8 { Open, Close, Line };

struct Marker
{
    std::array<char, 8> text{};
    int length = 0;
    Role role = Role::Line;
};

// A row's markers arranged for scanning: only a marker's last character stops the scan, and
// only the markers ending in it are compared backwards from there.
class MarkerSet
{
public:
    explicit MarkerSet(const LanguageDefinition &language)
    {
        using MarkerScan::AddMarker;
        bool blocks = true;
        for (const CommentPair &pair : language.blockComments) {
            add(language, pair.open, Role::Open);
            add(language, pair.close, Role::Close);
            blocks = AddMarker(m_program, pair.open, MarkerScan::RoleOpen)
                && AddMarker(m_program, pair.close, MarkerScan::RoleClose) && blocks;
        }
        for (const char *marker : language.lineComments) {
            add(language, marker, Role::Line);
            blocks = AddMarker(m_program, marker, MarkerScan::RoleLine) && blocks;
        }
        m_blocks = blocks;
    }

    // Null when the markers cannot be scanned by blocks.
    const MarkerScan::Program *program() const { return m_blocks ? &m_program : nullptr; }

    const std::vector<Marker> *endingIn(unsigned c) const
    {
        return c < 128 && !m_byLast[c].empty() ? &m_byLast[c] : nullptr;
    }

private:
    void add(const LanguageDefinition &language, const char *text, Role role)
    {
        Marker m;
        m.length = int(std::strlen(text));
        m.role = role;
        // Markers are short ASCII; the table's own test keeps them so.
        if (m.length == 0 || m.length > int(m.text.size()))
            return;
        // Its last byte picks the slot that stops the scan: a byte above 127 would have shared
        // another's slot and fired there.
        const auto last = static_cast<unsigned char>(text[m.length - 1]);
        if (last >= 128) {
            QString shown;
            for (int i = 0; i < m.length; ++i) {
                const auto c = static_cast<unsigned char>(text[i]);
                shown += c >= 0x20 && c < 0x7F ? QString(QLatin1Char(char(c)))
                                               : QStringLiteral("\\x%1").arg(c, 2, 16, QLatin1Char('0'));
            }
            throw EVntoError(QStringLiteral("The comment marker \"%1\" of %2 ends in a byte that is not ASCII")
                                 .arg(shown, QString::fromUtf8(language.name)));
        }
        std::memcpy(m.text.data(), text, size_t(m.length));
        m_byLast[last].push_back(m);
    }

    std::array<std::vector<Marker>, 128> m_byLast;
    MarkerScan::Program m_program;
    bool m_blocks = false;
};

// A line scan that also remembers the last characters before the current piece, so markers
// that straddle two pieces are still found.
struct GenericScan
{
    LineScan line;
    std::array<char16_t, 7> before{}; // before[0] is the character just before the piece
};

template <typename Ch>
void ScanGenericPiece(const MarkerSet &markers, GenericScan &s, const Ch *p, qsizetype n)
{
    if (n <= 0)
        return;
    using U = std::make_unsigned_t<Ch>;
    const auto at = [&](qsizetype i) -> char16_t { return i >= 0 ? char16_t(U(p[i])) : s.before[size_t(-i - 1)]; };
    if (!s.line.open) {
        for (qsizetype i = 0; i < n && !s.line.open; ++i) {
            const std::vector<Marker> *candidates = markers.endingIn(U(p[i]));
            if (!candidates)
                continue;
            for (const Marker &m : *candidates) {
                bool match = true;
                for (int j = 1; j < m.length && match; ++j)
                    match = at(i - j) == char16_t(static_cast<unsigned char>(m.text[size_t(m.length - 1 - j)]));
                if (!match)
                    continue;
                if (m.role == Role::Open) {
                    s.line.open = true;
                    break;
                }
                if (m.role == Role::Close) {
                    s.line.close = true;
                } else {
                    const qint64 start = s.line.length + i - (m.length - 1);
                    if (s.line.commentPos < 0 || start < s.line.commentPos)
                        s.line.commentPos = start;
                }
            }
        }
    }
    std::array<char16_t, 7> next{};
    for (size_t j = 0; j < next.size(); ++j)
        next[j] = at(n - 1 - qsizetype(j));
    s.before = next;
    s.line.length += n;
}

// Where finished lines go: counted, or their kinds kept.
struct CountLines
{
    BlockAccounting accounting;
    void endLine(TqzLineKind kind) { accounting.endLine(kind); }
    MarkerScan::Tally *tally() { return &accounting.tally(); }
};

struct RecordLines
{
    QList<TqzLineKind> kinds;
    void endLine(TqzLineKind kind) { kinds.append(kind); }
    MarkerScan::Tally *tally() { return nullptr; }
};

// The scalar sink: the loader splits the text, each piece is scanned byte by byte.
template <class Lines>
class GenericClassifier
{
public:
    GenericClassifier(const MarkerSet &markers, Lines &lines)
        : m_markers(markers)
        , m_lines(lines)
    {
    }
    void beginText(TextEncoding) {}
    void text8(const char *text, qsizetype length, bool lineEnds)
    {
        ScanGenericPiece(m_markers, m_scan, text, length);
        if (lineEnds)
            lineEnd();
    }
    void text16(const char16_t *text, qsizetype length, bool lineEnds)
    {
        ScanGenericPiece(m_markers, m_scan, text, length);
        if (lineEnds)
            lineEnd();
    }

private:
    void lineEnd()
    {
        m_lines.endLine(Finish(m_scan.line));
        m_scan = GenericScan();
    }

    const MarkerSet &m_markers;
    Lines &m_lines;
    GenericScan m_scan;
};

TqzLineKind KindOf(const MarkerScan::Line &line)
{
    return TqzLineKind(MarkerScan::KindOf(line.length, line.commentPos, line.open, line.close));
}

// The block sink: splits 8-bit text itself, 64 bytes at a time; UTF-16 goes the scalar way.
template <class Lines>
class BlockClassifier
{
public:
    BlockClassifier(const MarkerSet &markers, MarkerScan::SplitFunction split, Lines &lines)
        : m_markers(markers)
        , m_split(split)
        , m_lines(lines)
    {
        m_kinds.drain = &drain;
        m_kinds.owner = this;
        m_output.tally = m_lines.tally();
        m_output.kinds = m_output.tally ? nullptr : &m_kinds;
    }
    BlockClassifier(const BlockClassifier &) = delete;
    BlockClassifier &operator=(const BlockClassifier &) = delete;

    void beginText(TextEncoding) {}
    void split8(const char *p, const char *e, TextSplitState &st)
    {
        m_state.skipLf = st.skipLf;
        m_state.inLine = st.inLine;
        m_state.stopped = st.stopped;
        m_split(*m_markers.program(), m_state, p, e, m_output);
        st.skipLf = m_state.skipLf;
        st.inLine = m_state.inLine;
        st.stopped = m_state.stopped;
    }
    // The splitter closes the text's last line here; a piece holds no line end, so the block
    // scan only adds it to the line.
    void text8(const char *text, qsizetype length, bool lineEnds)
    {
        if (length > 0) {
            MarkerScan::State piece;
            piece.line = m_state.line;
            piece.tail = m_state.tail;
            m_split(*m_markers.program(), piece, text, text + length, m_output);
            m_state.line = piece.line;
            m_state.tail = piece.tail;
        }
        if (lineEnds) {
            m_lines.endLine(KindOf(m_state.line));
            m_state.line = MarkerScan::Line();
        }
    }
    void text16(const char16_t *text, qsizetype length, bool lineEnds)
    {
        ScanGenericPiece(m_markers, m_scan16, text, length);
        if (lineEnds) {
            m_lines.endLine(Finish(m_scan16.line));
            m_scan16 = GenericScan();
        }
    }

private:
    static void drain(void *owner, const std::uint8_t *kinds, int count)
    {
        Lines &lines = static_cast<BlockClassifier *>(owner)->m_lines;
        for (int i = 0; i < count; ++i)
            lines.endLine(TqzLineKind(kinds[i]));
    }

    const MarkerSet &m_markers;
    MarkerScan::SplitFunction m_split;
    Lines &m_lines;
    MarkerScan::State m_state;
    MarkerScan::KindOut m_kinds;
    MarkerScan::Output m_output;
    GenericScan m_scan16;
};

#ifdef VNTO_SCAN_X86
// GCC and Clang (MinGW's too) read the processor's features once; a check made before their own
// start-up code ran, as from a static object's constructor, would find none without the init.
// Their AVX checks include the system's saving of the registers (XCR0).
bool ProcessorHasAvx2()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt") && __builtin_cpu_supports("bmi")
        && __builtin_cpu_supports("bmi2");
}

#ifdef VNTO_SCAN_AVX512
bool ProcessorHasAvx512()
{
    return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw");
}
#endif
#endif

// Null for the scalar path.
MarkerScan::SplitFunction SplitOf(ScanPath path)
{
#ifdef VNTO_SCAN_X86
    static const bool avx2 = ProcessorHasAvx2();
#ifdef VNTO_SCAN_AVX512
    static const bool avx512 = avx2 && ProcessorHasAvx512();
    if (path == ScanPath::Avx512 && avx512)
        return &MarkerScan::SplitAvx512;
#endif
    if (path >= ScanPath::Avx2 && avx2)
        return &MarkerScan::SplitAvx2;
    if (path != ScanPath::Scalar)
        return &MarkerScan::SplitSse2;
#else
    Q_UNUSED(path);
#endif
    return nullptr;
}

// The table's rows are compiled once; null for a row from elsewhere (a test's).
const MarkerSet *CompiledMarkers(const LanguageDefinition &language)
{
    static const std::vector<std::unique_ptr<const MarkerSet>> compiled = [] {
        std::vector<std::unique_ptr<const MarkerSet>> sets;
        for (const LanguageDefinition &row : LanguageDefinitions())
            sets.push_back(std::make_unique<const MarkerSet>(row));
        return sets;
    }();
    const std::vector<LanguageDefinition> &table = LanguageDefinitions();
    if (&language >= table.data() && &language < table.data() + table.size())
        return compiled[size_t(&language - table.data())].get();
    return nullptr;
}

// A row from elsewhere is compiled each time it is used.
template <class Use>
decltype(auto) WithMarkers(const LanguageDefinition &language, Use &&use)
{
    if (const MarkerSet *compiled = CompiledMarkers(language))
        return use(*compiled);
    const MarkerSet own(language);
    return use(own);
}

template <typename Ch>
TqzLineKind ClassifyGeneric(const LanguageDefinition &language, const Ch *p, qsizetype n)
{
    return WithMarkers(language, [p, n](const MarkerSet &markers) {
        GenericScan s;
        ScanGenericPiece(markers, s, p, n);
        return Finish(s.line);
    });
}

} // namespace

TqzLineKind ClassifyLineText(const LanguageDefinition &language, QStringView line)
{
    return ClassifyGeneric(language, line.utf16(), line.size());
}

TqzLineKind ClassifyLineText(const LanguageDefinition &language, QByteArrayView line)
{
    return ClassifyGeneric(language, line.data(), line.size());
}

QList<ScanPath> AvailableScanPaths()
{
    QList<ScanPath> paths{ScanPath::Scalar};
    for (const ScanPath path : {ScanPath::Sse2, ScanPath::Avx2, ScanPath::Avx512}) {
        if (SplitOf(path) && SplitOf(path) != SplitOf(paths.back()))
            paths.append(path);
    }
    return paths;
}

ScanPath FastestScanPath()
{
    static const ScanPath fastest = AvailableScanPaths().back();
    return fastest;
}

namespace {

template <class Lines, class Feed>
bool ScanLines(const LanguageDefinition &language, ScanPath path, Lines &lines, Feed feed)
{
    return WithMarkers(language, [&](const MarkerSet &markers) {
        if (const MarkerScan::SplitFunction split = SplitOf(path); split && markers.program()) {
            BlockClassifier<Lines> sink(markers, split, lines);
            return feed(sink);
        }
        GenericClassifier<Lines> sink(markers, lines);
        return feed(sink);
    });
}

} // namespace

TqzLineCounts CountTextLines(const LanguageDefinition &language, QByteArrayView text, qsizetype chunkSize,
                             ScanPath path)
{
    CountLines lines;
    if (!ScanLines(language, path, lines, [&](auto &sink) { return ScanTextBytesWith(text, sink, chunkSize); }))
        return {};
    return lines.accounting.counts();
}

QList<TqzLineKind> ClassifyTextLines(const LanguageDefinition &language, QByteArrayView text,
                                     qsizetype chunkSize, ScanPath path)
{
    RecordLines lines;
    if (!ScanLines(language, path, lines, [&](auto &sink) { return ScanTextBytesWith(text, sink, chunkSize); }))
        return {};
    return lines.kinds;
}

namespace {

// A part of a file counted alone, from its own first line.
struct PartCount
{
    MarkerScan::Tally tally;
    bool valid = true;    // not invalid UTF-8
    bool stopped = false; // a NUL ended the text here
};

// The bytes [from, to) of a file, beginning at a line start: the first part reads the mark, the
// others go on in `continued`.
PartCount CountFilePart(const LanguageDefinition &language, const QString &path, qint64 from, qint64 to,
                        std::optional<TextEncoding> continued, const std::atomic<bool> *stop, ScanPath scan)
{
    PartCount part;
    CountLines lines;
    part.valid = ScanLines(language, scan, lines, [&](auto &sink) {
        using Sink = std::remove_reference_t<decltype(sink)>;
        StoppableReader reader(path, stop, from, to);
        TextSplitter<Sink> splitter = continued ? TextSplitter<Sink>(sink, *continued) : TextSplitter<Sink>(sink);
        const bool valid = SplitTextChunks(reader, splitter);
        part.stopped = splitter.stopped();
        return valid;
    });
    part.tally = lines.accounting.tally();
    return part;
}

// The parts are counted on several threads and joined in order: the counts of the whole file.
TqzLineCounts CountFileInParts(const LanguageDefinition &language, const QString &path, qint64 size,
                               TextEncoding encoding, const std::atomic<bool> *stop, const FileSplitting &splitting,
                               ScanPath scan)
{
    const std::vector<qint64> borders = FilePartBorders(path, size, splitting.partSize, stop);
    const int parts = int(borders.size()) - 1;
    std::vector<PartCount> counted(size_t(std::max(parts, 0)));
    // Where reading may end, as it ends for the whole text: at invalid UTF-8, or at a NUL in
    // other 8-bit text (UTF-8 is checked to its end).
    std::atomic<int> lastNeeded = INT_MAX;
    const std::vector<std::exception_ptr> failures = CountParts(parts, splitting.spare, [&](int k) {
        if (k > lastNeeded.load())
            return;
        PartCount &part = counted[size_t(k)];
        part = CountFilePart(language, path, borders[size_t(k)], borders[size_t(k) + 1],
                             k == 0 ? std::nullopt : std::optional(encoding), stop, scan);
        if (!part.valid || (part.stopped && encoding != TextEncoding::Utf8))
            LowerTo(lastNeeded, k);
    });
    BlockAccounting whole;
    bool stopped = false;
    for (int k = 0; k < parts; ++k) {
        if (failures[size_t(k)])
            std::rethrow_exception(failures[size_t(k)]);
        const PartCount &part = counted[size_t(k)];
        if (!part.valid)
            return {};
        if (!stopped)
            MarkerScan::Join(whole.tally(), part.tally);
        stopped = stopped || part.stopped;
        if (k == lastNeeded.load())
            break;
    }
    return whole.counts();
}

} // namespace

TqzLineCounts CountFileLines(const LanguageDefinition &language, const QString &path, const std::atomic<bool> *stop,
                             const FileSplitting &splitting, ScanPath scan)
{
    std::optional<StoppableReader> reader(std::in_place, path, stop);
    if (const qint64 size = reader->size(); splitting.splits(size)) {
        reader.reset();
        // UTF-16 is split by units of its own, and is counted whole.
        QByteArray head;
        {
            TextFileReader mark(path, 16, 0, 3);
            for (QByteArrayView chunk = mark.next(); !chunk.isEmpty(); chunk = mark.next())
                head += chunk;
        }
        const TextEncoding encoding = EncodingOfMark(head);
        if (encoding == TextEncoding::Ansi || encoding == TextEncoding::Utf8)
            return CountFileInParts(language, path, size, encoding, stop, splitting, scan);
        reader.emplace(path, stop);
    }
    CountLines lines;
    if (!ScanLines(language, scan, lines, [&](auto &sink) { return ScanTextChunks(*reader, sink); }))
        return {};
    return lines.accounting.counts();
}
