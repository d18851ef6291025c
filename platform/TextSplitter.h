#pragma once

// The text loader's core as a template, so that a counting sink is inlined into the split loop.
// TextLines.h gives the same through a virtual sink and as string lists.

#include "Exceptions.h"
#include "TextLines.h"

#include <QString>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <vector>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

// Every 8-bit piece handed to a sink may be read up to this many bytes past its end (the bytes
// there are arbitrary): lets scanners use whole 64-byte blocks.
inline constexpr qsizetype TextPadding = 64;

// Where splitting stands between chunks: a sink that splits 8-bit text itself (split8) keeps it.
struct TextSplitState
{
    bool skipLf = false;  // a CR ended the last chunk: an LF first in the next belongs to it
    bool inLine = false;  // a line is open, with at least one character
    bool stopped = false; // a NUL ended the text
};

namespace TextSplitting {

#ifdef __SSE2__
// Bit i set where p[i] is CR, LF or NUL, for i < limit (<= 16).
inline unsigned TerminatorMask(const char *p, qsizetype limit)
{
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
    const __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('\r')),
                                                  _mm_cmpeq_epi8(v, _mm_set1_epi8('\n'))),
                                     _mm_cmpeq_epi8(v, _mm_setzero_si128()));
    unsigned mask = unsigned(_mm_movemask_epi8(hit));
    if (limit < 16)
        mask &= (1u << limit) - 1;
    return mask;
}
#endif

// First CR, LF or NUL in [p, e), or e; reads up to TextPadding past e.
inline const char *FindTerminator(const char *p, const char *e)
{
#ifdef __SSE2__
    for (; p < e; p += 16) {
        if (const unsigned mask = TerminatorMask(p, e - p))
            return p + __builtin_ctz(mask);
    }
    return e;
#else
    for (; p < e; ++p) {
        const char c = *p;
        if (c == '\r' || c == '\n' || c == '\0')
            return p;
    }
    return e;
#endif
}

inline const char16_t *FindTerminator(const char16_t *p, const char16_t *e)
{
    for (; p < e; ++p) {
        const char16_t c = *p;
        if (c == u'\r' || c == u'\n' || c == u'\0')
            return p;
    }
    return e;
}

// RFC 3629 checked a chunk at a time; a sequence may straddle chunks.
class Utf8Validator
{
public:
    bool feed(const unsigned char *p, const unsigned char *e)
    {
        while (p < e) {
            if (m_need == 0) {
                // ASCII runs are the common case: eight bytes at a time.
                while (e - p >= 8) {
                    quint64 word;
                    std::memcpy(&word, p, 8);
                    if (word & 0x8080808080808080ULL)
                        break;
                    p += 8;
                }
                if (p == e)
                    break;
                const unsigned char c = *p++;
                if (c < 0x80)
                    continue;
                if (c >= 0xC2 && c <= 0xDF) {
                    m_need = 1;
                    m_lo = 0x80;
                    m_hi = 0xBF;
                } else if (c >= 0xE0 && c <= 0xEF) {
                    m_need = 2;
                    m_lo = c == 0xE0 ? 0xA0 : 0x80;
                    m_hi = c == 0xED ? 0x9F : 0xBF;
                } else if (c >= 0xF0 && c <= 0xF4) {
                    m_need = 3;
                    m_lo = c == 0xF0 ? 0x90 : 0x80;
                    m_hi = c == 0xF4 ? 0x8F : 0xBF;
                } else {
                    return m_valid = false;
                }
            } else {
                const unsigned char c = *p++;
                if (c < m_lo || c > m_hi)
                    return m_valid = false;
                m_lo = 0x80;
                m_hi = 0xBF;
                --m_need;
            }
        }
        return true;
    }
    bool complete() const { return m_valid && m_need == 0; }

private:
    int m_need = 0;
    unsigned char m_lo = 0x80;
    unsigned char m_hi = 0xBF;
    bool m_valid = true;
};

} // namespace TextSplitting

// The encoding a text's first bytes (up to 3) mark, and the mark's length.
inline TextEncoding EncodingOfMark(QByteArrayView head, qsizetype *markLength = nullptr)
{
    const auto *h = reinterpret_cast<const unsigned char *>(head.data());
    TextEncoding encoding = TextEncoding::Ansi;
    qsizetype length = 0;
    if (head.size() >= 2 && h[0] == 0xFF && h[1] == 0xFE) {
        encoding = TextEncoding::Utf16LE;
        length = 2;
    } else if (head.size() >= 2 && h[0] == 0xFE && h[1] == 0xFF) {
        encoding = TextEncoding::Utf16BE;
        length = 2;
    } else if (head.size() >= 3 && h[0] == 0xEF && h[1] == 0xBB && h[2] == 0xBF) {
        encoding = TextEncoding::Utf8;
        length = 3;
    }
    if (markLength)
        *markLength = length;
    return encoding;
}

// Splits a text fed in chunks of any size: mark detection, decoding checks, line ends. The sink
// has beginText(TextEncoding), text8(const char *, qsizetype, bool) and text16(const char16_t *,
// qsizetype, bool), as TextLineSink. Each fed chunk must be readable TextPadding bytes past its end.
// A sink with split8(const char *, const char *, TextSplitState &) splits 8-bit text itself, by the
// same rules (CR, LF or NUL end a line; then one CR, then one LF are skipped; NUL ends the text).
template <class Sink>
class TextSplitter
{
public:
    explicit TextSplitter(Sink &sink) : m_sink(sink) {}
    // Goes on with a text of `encoding` from one of its line starts past the mark: a part of a
    // text cut at line starts, split as the whole text would be there.
    TextSplitter(Sink &sink, TextEncoding encoding) : m_sink(sink), m_encoding(encoding), m_decided(true)
    {
        m_sink.beginText(encoding);
    }

    void feed(const char *p, qsizetype n)
    {
        if (m_invalid || n <= 0)
            return;
        if (!m_decided) {
            const qsizetype take = std::min<qsizetype>(3 - m_headLength, n);
            std::memcpy(m_head + m_headLength, p, size_t(take));
            m_headLength += take;
            p += take;
            n -= take;
            if (m_headLength < 3)
                return;
            decide();
        }
        body(p, p + n);
    }

    // False when the text proved to be invalid UTF-8.
    bool finish()
    {
        if (!m_decided)
            decide();
        if (m_encoding == TextEncoding::Utf8 && !m_utf8.complete())
            m_invalid = true;
        if (m_invalid)
            return false;
        // An odd final byte of UTF-16 stays behind in m_oddByte: dropped.
        if (m_inLine && !m_stopped) {
            if (m_encoding == TextEncoding::Utf16LE || m_encoding == TextEncoding::Utf16BE)
                m_sink.text16(u"", 0, true);
            else
                m_sink.text8(m_head, 0, true);
            m_inLine = false;
        }
        return true;
    }

    // Nothing later can change the outcome: the rest need not be read.
    bool done() const
    {
        return m_invalid || (m_stopped && m_decided && m_encoding != TextEncoding::Utf8);
    }
    // A NUL ended the text.
    bool stopped() const { return m_stopped; }

private:
    void decide()
    {
        m_decided = true;
        qsizetype skip = 0;
        m_encoding = EncodingOfMark(QByteArrayView(m_head, m_headLength), &skip);
        m_sink.beginText(m_encoding);
        body(m_head + skip, m_head + m_headLength);
    }

    void body(const char *p, const char *e)
    {
        if (p == e)
            return;
        switch (m_encoding) {
        case TextEncoding::Utf8:
            if (!m_utf8.feed(reinterpret_cast<const unsigned char *>(p), reinterpret_cast<const unsigned char *>(e))) {
                m_invalid = true;
                return;
            }
            split(p, e);
            return;
        case TextEncoding::Ansi:
            split(p, e);
            return;
        case TextEncoding::Utf16LE:
        case TextEncoding::Utf16BE:
            units(p, e);
            return;
        }
    }

    void units(const char *p, const char *e)
    {
        if (m_stopped)
            return;
        m_units.resize(size_t((e - p) / 2 + 1));
        char16_t *out = m_units.data();
        const bool bigEndian = m_encoding == TextEncoding::Utf16BE;
        auto unit = [bigEndian](unsigned char a, unsigned char b) {
            return bigEndian ? char16_t((a << 8) | b) : char16_t((b << 8) | a);
        };
        if (m_hasOddByte && p < e) {
            *out++ = unit(m_oddByte, static_cast<unsigned char>(*p++));
            m_hasOddByte = false;
        }
        for (; e - p >= 2; p += 2)
            *out++ = unit(static_cast<unsigned char>(p[0]), static_cast<unsigned char>(p[1]));
        if (p < e) {
            m_oddByte = static_cast<unsigned char>(*p);
            m_hasOddByte = true;
        }
        split(static_cast<const char16_t *>(m_units.data()), static_cast<const char16_t *>(out));
    }

    template <typename Ch>
    void split(const Ch *p, const Ch *e)
    {
        if constexpr (sizeof(Ch) == 1 && requires(Sink &k, TextSplitState &st) { k.split8(p, e, st); }) {
            m_sink.split8(p, e, m_state);
            return;
        }
        if (m_stopped)
            return;
        if (m_skipLf) {
            if (p == e)
                return;
            m_skipLf = false;
            if (*p == Ch('\n'))
                ++p;
        }
        while (p < e) {
            const Ch *q = TextSplitting::FindTerminator(p, e);
            if (q == e) {
                if (q > p) {
                    deliver(p, q - p, false);
                    m_inLine = true;
                }
                return;
            }
            if (*q == Ch('\0')) {
                if (q > p || m_inLine)
                    deliver(p, q - p, true);
                m_inLine = false;
                m_stopped = true;
                return;
            }
            deliver(p, q - p, true);
            m_inLine = false;
            if (*q == Ch('\r')) {
                if (++q == e) {
                    m_skipLf = true;
                    return;
                }
            }
            if (*q == Ch('\n'))
                ++q;
            p = q;
        }
    }

    void deliver(const char *p, qsizetype n, bool ends) { m_sink.text8(p, n, ends); }
    void deliver(const char16_t *p, qsizetype n, bool ends) { m_sink.text16(p, n, ends); }

    Sink &m_sink;
    TextEncoding m_encoding = TextEncoding::Ansi;
    TextSplitting::Utf8Validator m_utf8;
    std::vector<char16_t> m_units;
    char m_head[3 + TextPadding] = {};
    qsizetype m_headLength = 0;
    unsigned char m_oddByte = 0;
    bool m_hasOddByte = false;
    bool m_decided = false;
    bool m_invalid = false;
    TextSplitState m_state;
    bool &m_skipLf = m_state.skipLf;
    bool &m_inLine = m_state.inLine;
    bool &m_stopped = m_state.stopped;
};

// A padded read buffer and the bytes it holds before the padding.
struct ChunkBuffer
{
    std::unique_ptr<char[]> bytes;
    qsizetype capacity = 0;
};

// Reads a regular file in bounded chunks into a padded buffer, reused by later readers.
class TextFileReader
{
public:
    // Throws EFOpenError as ScanTextFile does.
    TextFileReader(const QString &path, qsizetype chunkSize);
    // Only the bytes [from, to) of the file (fewer where it ends sooner).
    TextFileReader(const QString &path, qsizetype chunkSize, qint64 from, qint64 to);
    ~TextFileReader();
    TextFileReader(const TextFileReader &) = delete;
    TextFileReader &operator=(const TextFileReader &) = delete;

    // The next chunk, padded; empty at the end. Throws EInOutError when reading fails.
    QByteArrayView next();
    // The file's size when it was opened.
    qint64 size() const { return m_size; }

private:
    [[noreturn]] void fail(int error) const;

    QString m_path;
    qint64 m_size = 0;
    int m_fd = -1;
    qsizetype m_chunkSize = 0;
    qint64 m_total = 0;
    qint64 m_left = -1; // bytes still to read of a range; -1 when reading to the end
    bool m_atEnd = false;
    ChunkBuffer m_storage;
    char *m_buffer = nullptr;
};

// A file's chunks, with a stop looked at before each: a large file need not be read to its end.
// Throws EAnalysisStopped once `stop` is set.
class StoppableReader
{
public:
    StoppableReader(const QString &path, const std::atomic<bool> *stop, qsizetype chunkSize = DefaultTextChunkSize)
        : m_reader(path, chunkSize)
        , m_stop(stop)
    {
    }
    StoppableReader(const QString &path, const std::atomic<bool> *stop, qint64 from, qint64 to,
                    qsizetype chunkSize = DefaultTextChunkSize)
        : m_reader(path, chunkSize, from, to)
        , m_stop(stop)
    {
    }
    QByteArrayView next()
    {
        if (m_stop && m_stop->load(std::memory_order_relaxed))
            throw EAnalysisStopped(QStringLiteral("The analysis was stopped"));
        return m_reader.next();
    }
    qint64 size() const { return m_reader.size(); }

private:
    TextFileReader m_reader;
    const std::atomic<bool> *m_stop;
};

// Cuts memory into padded chunks as reading a file would.
class PaddedChunks
{
public:
    PaddedChunks(QByteArrayView bytes, qsizetype chunkSize);
    QByteArrayView next();

private:
    QByteArrayView m_bytes;
    qsizetype m_at = 0;
    qsizetype m_chunkSize;
    std::vector<char> m_buffer;
};

// Feeds the source's chunks to a splitter until its text is done; false for invalid UTF-8.
template <class Source, class Sink>
bool SplitTextChunks(Source &source, TextSplitter<Sink> &splitter)
{
    while (!splitter.done()) {
        const QByteArrayView chunk = source.next();
        if (chunk.isEmpty())
            break;
        splitter.feed(chunk.data(), chunk.size());
    }
    return splitter.finish();
}

template <class Source, class Sink>
bool ScanTextChunks(Source &source, Sink &sink)
{
    TextSplitter<Sink> splitter(sink);
    return SplitTextChunks(source, splitter);
}

template <class Sink>
bool ScanTextFileWith(const QString &path, Sink &sink, qsizetype chunkSize = DefaultTextChunkSize)
{
    TextFileReader reader(path, chunkSize);
    return ScanTextChunks(reader, sink);
}

template <class Sink>
bool ScanTextBytesWith(QByteArrayView bytes, Sink &sink, qsizetype chunkSize = DefaultTextChunkSize)
{
    PaddedChunks chunks(bytes, chunkSize);
    return ScanTextChunks(chunks, sink);
}
