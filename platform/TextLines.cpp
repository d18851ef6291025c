#include "TextLines.h"

#include "Exceptions.h"
#include "FileSystem.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace {

// First CR, LF or NUL in [p, e), or e.
const char *FindTerminator(const char *p, const char *e)
{
#ifdef __SSE2__
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i nul = _mm_setzero_si128();
    while (e - p >= 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
        const __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, lf)),
                                         _mm_cmpeq_epi8(v, nul));
        const int mask = _mm_movemask_epi8(hit);
        if (mask != 0)
            return p + __builtin_ctz(unsigned(mask));
        p += 16;
    }
#endif
    for (; p < e; ++p) {
        const char c = *p;
        if (c == '\r' || c == '\n' || c == '\0')
            return p;
    }
    return e;
}

const char16_t *FindTerminator(const char16_t *p, const char16_t *e)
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
                    m_need = 1; m_lo = 0x80; m_hi = 0xBF;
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
    bool valid() const { return m_valid; }

private:
    int m_need = 0;
    unsigned char m_lo = 0x80;
    unsigned char m_hi = 0xBF;
    bool m_valid = true;
};

// Splits a text fed in arbitrary chunks: mark detection, decoding checks and line ends.
class TextSplitter
{
public:
    explicit TextSplitter(TextLineSink &sink) : m_sink(sink) {}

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
        // An odd final byte of UTF-16 is dropped with m_oddByte.
        if (m_inLine && !m_stopped)
            endPartialLine();
        return true;
    }

private:
    void decide()
    {
        m_decided = true;
        const auto *h = reinterpret_cast<const unsigned char *>(m_head);
        qsizetype skip = 0;
        if (m_headLength >= 2 && h[0] == 0xFF && h[1] == 0xFE) {
            m_encoding = TextEncoding::Utf16LE;
            skip = 2;
        } else if (m_headLength >= 2 && h[0] == 0xFE && h[1] == 0xFF) {
            m_encoding = TextEncoding::Utf16BE;
            skip = 2;
        } else if (m_headLength >= 3 && h[0] == 0xEF && h[1] == 0xBB && h[2] == 0xBF) {
            m_encoding = TextEncoding::Utf8;
            skip = 3;
        }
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
            const Ch *q = FindTerminator(p, e);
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
    void endPartialLine()
    {
        if (m_encoding == TextEncoding::Utf16LE || m_encoding == TextEncoding::Utf16BE)
            m_sink.text16(u"", 0, true);
        else
            m_sink.text8("", 0, true);
        m_inLine = false;
    }

    TextLineSink &m_sink;
    TextEncoding m_encoding = TextEncoding::Ansi;
    Utf8Validator m_utf8;
    std::vector<char16_t> m_units;
    char m_head[3] = {};
    qsizetype m_headLength = 0;
    unsigned char m_oddByte = 0;
    bool m_hasOddByte = false;
    bool m_decided = false;
    bool m_invalid = false;
    bool m_stopped = false;
    bool m_skipLf = false;
    bool m_inLine = false;

public:
    // Nothing later can change the outcome: the rest of the file need not be read.
    bool done() const { return m_invalid || (m_stopped && m_decided && m_encoding != TextEncoding::Utf8); }
};

struct FdCloser
{
    int fd;
    ~FdCloser() { ::close(fd); }
};

// One reusable buffer per thread, so small files cost no allocation.
char *ChunkBuffer(qsizetype size)
{
    thread_local std::unique_ptr<char[]> buffer;
    thread_local qsizetype capacity = 0;
    if (capacity < size) {
        buffer = std::make_unique_for_overwrite<char[]>(size_t(size));
        capacity = size;
    }
    return buffer.get();
}

class LineCollector final : public TextLineSink
{
public:
    void beginText(TextEncoding encoding) override { m_encoding = encoding; }
    void text8(const char *text, qsizetype length, bool lineEnds) override
    {
        if (!lineEnds) {
            m_bytes.append(text, length);
            return;
        }
        QByteArrayView line(text, length);
        if (!m_bytes.isEmpty()) {
            m_bytes.append(text, length);
            line = m_bytes;
        }
        m_lines.append(m_encoding == TextEncoding::Utf8 ? QString::fromUtf8(line) : DecodeWindows1252(line));
        m_bytes.clear();
    }
    void text16(const char16_t *text, qsizetype length, bool lineEnds) override
    {
        m_units.append(QStringView(text, length));
        if (lineEnds) {
            m_lines.append(m_units);
            m_units.clear();
        }
    }
    QStringList take(bool valid) { return valid ? std::move(m_lines) : QStringList(); }

private:
    TextEncoding m_encoding = TextEncoding::Ansi;
    QByteArray m_bytes;
    QString m_units;
    QStringList m_lines;
};

} // namespace

bool ScanTextBytes(QByteArrayView bytes, TextLineSink &sink, qsizetype chunkSize)
{
    chunkSize = std::max<qsizetype>(chunkSize, 1);
    TextSplitter splitter(sink);
    for (qsizetype at = 0; at < bytes.size() && !splitter.done(); at += chunkSize)
        splitter.feed(bytes.data() + at, std::min(chunkSize, bytes.size() - at));
    return splitter.finish();
}

bool ScanTextFile(const QString &path, TextLineSink &sink, qsizetype chunkSize)
{
    chunkSize = std::max<qsizetype>(chunkSize, 16);
    const int fd = OpenRegularFileForReading(path);
    FdCloser closer{fd};
    struct stat st {};
    const qint64 size = ::fstat(fd, &st) == 0 ? qint64(st.st_size) : 0;
    if (size > chunkSize)
        ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    char *buffer = ChunkBuffer(chunkSize);
    TextSplitter splitter(sink);
    qint64 total = 0;
    while (!splitter.done()) {
        const ssize_t got = ::read(fd, buffer, size_t(chunkSize));
        if (got < 0) {
            if (errno == EINTR)
                continue;
            const int error = errno;
            throw EInOutError(QStringLiteral("Cannot read file \"%1\". %2")
                                  .arg(AbsolutePath(path), QString::fromLocal8Bit(std::strerror(error))));
        }
        if (got == 0)
            break;
        splitter.feed(buffer, got);
        total += got;
        // A short read that reaches the stated size is the end: saves a read per small file.
        if (got < chunkSize && size > 0 && total >= size)
            break;
    }
    return splitter.finish();
}

QStringList LoadTextLines(const QString &path)
{
    LineCollector collector;
    const bool valid = ScanTextFile(path, collector);
    return collector.take(valid);
}

QStringList TextLinesOf(QByteArrayView bytes, qsizetype chunkSize)
{
    LineCollector collector;
    const bool valid = ScanTextBytes(bytes, collector, chunkSize);
    return collector.take(valid);
}

QString DecodeWindows1252(QByteArrayView bytes)
{
    static constexpr char16_t high[32] = {
        0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
        0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
        0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
        0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
    };
    QString text(bytes.size(), Qt::Uninitialized);
    char16_t *out = reinterpret_cast<char16_t *>(text.data());
    for (const char ch : bytes) {
        const auto b = static_cast<unsigned char>(ch);
        *out++ = (b >= 0x80 && b < 0xA0) ? high[b - 0x80] : char16_t(b);
    }
    return text;
}
