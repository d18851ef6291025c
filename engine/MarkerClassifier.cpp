#include "MarkerClassifier.h"

#include "LineAccounting.h"
#include "TextSplitter.h"

#include <array>
#include <cstring>
#include <memory>
#include <mutex>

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
        for (const CommentPair &pair : language.blockComments) {
            add(pair.open, Role::Open);
            add(pair.close, Role::Close);
        }
        for (const char *marker : language.lineComments)
            add(marker, Role::Line);
    }

    const std::vector<Marker> *endingIn(unsigned c) const
    {
        return c < 128 && !m_byLast[c].empty() ? &m_byLast[c] : nullptr;
    }

private:
    void add(const char *text, Role role)
    {
        Marker m;
        m.length = int(std::strlen(text));
        m.role = role;
        // Markers are short ASCII; the table's own test keeps them so.
        if (m.length == 0 || m.length > int(m.text.size()))
            return;
        std::memcpy(m.text.data(), text, size_t(m.length));
        m_byLast[static_cast<unsigned char>(text[m.length - 1]) & 127].push_back(m);
    }

    std::array<std::vector<Marker>, 128> m_byLast;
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

template <class Derived>
class GenericClassifier
{
public:
    explicit GenericClassifier(const MarkerSet &markers)
        : m_markers(markers)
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
        static_cast<Derived *>(this)->endLine(Finish(m_scan.line));
        m_scan = GenericScan();
    }

    const MarkerSet &m_markers;
    GenericScan m_scan;
};

class GenericCounter final : public GenericClassifier<GenericCounter>
{
public:
    using GenericClassifier::GenericClassifier;
    void endLine(TqzLineKind kind) { m_accounting.endLine(kind); }
    TqzLineCounts counts() const { return m_accounting.counts(); }

private:
    BlockAccounting m_accounting;
};

class GenericRecorder final : public GenericClassifier<GenericRecorder>
{
public:
    using GenericClassifier::GenericClassifier;
    QList<TqzLineKind> kinds;
    void endLine(TqzLineKind kind) { kinds.append(kind); }
};

// The table's rows are compiled once; a row from elsewhere (a test's) each time it is used.
std::shared_ptr<const MarkerSet> MarkersOf(const LanguageDefinition &language)
{
    static const std::vector<std::shared_ptr<const MarkerSet>> compiled = [] {
        std::vector<std::shared_ptr<const MarkerSet>> sets;
        for (const LanguageDefinition &row : LanguageDefinitions())
            sets.push_back(std::make_shared<const MarkerSet>(row));
        return sets;
    }();
    const std::vector<LanguageDefinition> &table = LanguageDefinitions();
    if (&language >= table.data() && &language < table.data() + table.size())
        return compiled[size_t(&language - table.data())];
    return std::make_shared<const MarkerSet>(language);
}

template <typename Ch>
TqzLineKind ClassifyGeneric(const LanguageDefinition &language, const Ch *p, qsizetype n)
{
    const std::shared_ptr<const MarkerSet> markers = MarkersOf(language);
    GenericScan s;
    ScanGenericPiece(*markers, s, p, n);
    return Finish(s.line);
}

} // namespace

TqzLineKind ClassifyLineText(const LanguageDefinition &language, QStringView line)
{
    if (language.family)
        return ClassifyLineText(*language.family, line);
    return ClassifyGeneric(language, line.utf16(), line.size());
}

TqzLineKind ClassifyLineText(const LanguageDefinition &language, QByteArrayView line)
{
    if (language.family)
        return ClassifyLineText(*language.family, line.data(), line.size());
    return ClassifyGeneric(language, line.data(), line.size());
}

TqzLineCounts CountTextLines(const LanguageDefinition &language, QByteArrayView text, qsizetype chunkSize,
                             bool tuned)
{
    if (tuned && language.family)
        return CountTextLines(*language.family, text, chunkSize);
    const std::shared_ptr<const MarkerSet> markers = MarkersOf(language);
    GenericCounter counter(*markers);
    if (!ScanTextBytesWith(text, counter, chunkSize))
        return {};
    return counter.counts();
}

QList<TqzLineKind> ClassifyTextLines(const LanguageDefinition &language, QByteArrayView text,
                                     qsizetype chunkSize, bool tuned)
{
    if (tuned && language.family)
        return ClassifyTextLines(*language.family, text, chunkSize);
    const std::shared_ptr<const MarkerSet> markers = MarkersOf(language);
    GenericRecorder recorder(*markers);
    if (!ScanTextBytesWith(text, recorder, chunkSize))
        return {};
    return recorder.kinds;
}

TqzLineCounts CountFileLines(const LanguageDefinition &language, const QString &path)
{
    if (language.family)
        return CountFileLines(*language.family, path);
    const std::shared_ptr<const MarkerSet> markers = MarkersOf(language);
    GenericCounter counter(*markers);
    if (!ScanTextFileWith(path, counter))
        return {};
    return counter.counts();
}
