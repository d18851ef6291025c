#include "TextLines.h"
#include "TextSplitter.h"

#include "Exceptions.h"
#include "FileSystem.h"

#include <QFile>
#include <QStringDecoder>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef Q_OS_WIN
#include <io.h>
#endif


namespace {

// Read buffers kept between files, so small files cost no allocation. Not thread_local: with
// MinGW's emulated thread storage, a thread's storage can be freed before the destructors of its
// thread_local objects run, and the buffer's delete then corrupts the heap.
class ChunkBufferPool
{
public:
    ChunkBuffer take(qsizetype size)
    {
        ChunkBuffer buffer;
        {
            const std::lock_guard lock(m_mutex);
            if (!m_free.empty()) {
                buffer = std::move(m_free.back());
                m_free.pop_back();
            }
        }
        if (buffer.capacity < size) {
            buffer.bytes = std::make_unique<char[]>(size_t(size + TextPadding));
            buffer.capacity = size;
        }
        return buffer;
    }

    void give(ChunkBuffer buffer)
    {
        if (!buffer.bytes)
            return;
        const std::lock_guard lock(m_mutex);
        if (m_free.size() < m_kept)
            m_free.push_back(std::move(buffer));
    }

private:
    // One per reading thread is all that is asked at once; more would be held for nothing.
    const size_t m_kept = size_t(std::max(QThread::idealThreadCount(), 1)) * 2;
    std::mutex m_mutex;
    std::vector<ChunkBuffer> m_free;
};

ChunkBufferPool &ChunkBuffers()
{
    static ChunkBufferPool pool;
    return pool;
}

// After the file's mark, a U+FEFF is text: QString::fromUtf8 would drop one that starts a line.
QString DecodeUtf8Line(QByteArrayView line)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
    return decoder(line);
}

// Text without a mark is in the ANSI code page: the system's own on Windows (Qt's local 8-bit
// codec there is CP_ACP), Windows-1252 elsewhere.
QString DecodeAnsiLine(QByteArrayView line)
{
#ifdef Q_OS_WIN
    return QString::fromLocal8Bit(line);
#else
    return DecodeWindows1252(line);
#endif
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
        m_lines.append(m_encoding == TextEncoding::Utf8 ? DecodeUtf8Line(line) : DecodeAnsiLine(line));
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

TextFileReader::TextFileReader(const QString &path, qsizetype chunkSize)
    : m_path(path)
    , m_fd(OpenRegularFileForReading(path, &m_size))
    , m_chunkSize(std::max<qsizetype>(chunkSize, 16))
{
#ifndef Q_OS_WIN
    // On Windows the descriptor's handle was opened for sequential reading instead.
    if (m_size > m_chunkSize)
        ::posix_fadvise(m_fd, 0, 0, POSIX_FADV_SEQUENTIAL);
#endif
    m_storage = ChunkBuffers().take(m_chunkSize);
    m_buffer = m_storage.bytes.get();
}

TextFileReader::TextFileReader(const QString &path, qsizetype chunkSize, qint64 from, qint64 to)
    : m_path(path)
    , m_fd(OpenRegularFileForReading(path, &m_size))
    , m_chunkSize(std::max<qsizetype>(chunkSize, 16))
    , m_left(std::max<qint64>(to - from, 0))
{
#ifdef Q_OS_WIN
    const bool placed = ::_lseeki64(m_fd, from, SEEK_SET) >= 0;
#else
    const bool placed = ::lseek(m_fd, off_t(from), SEEK_SET) >= 0;
    if (placed && m_left > m_chunkSize)
        ::posix_fadvise(m_fd, off_t(from), off_t(m_left), POSIX_FADV_SEQUENTIAL);
#endif
    if (!placed) {
        const int error = errno;
        ::close(m_fd);
        fail(error);
    }
    m_storage = ChunkBuffers().take(m_chunkSize);
    m_buffer = m_storage.bytes.get();
}

TextFileReader::~TextFileReader()
{
    ::close(m_fd);
    ChunkBuffers().give(std::move(m_storage));
}

void TextFileReader::fail(int error) const
{
    throw EInOutError(QStringLiteral("Cannot read file \"%1\". %2")
                          .arg(AbsolutePath(m_path), QString::fromLocal8Bit(std::strerror(error))));
}

QByteArrayView TextFileReader::next()
{
    while (!m_atEnd) {
        const qsizetype want = m_left >= 0 ? qsizetype(std::min<qint64>(m_chunkSize, m_left)) : m_chunkSize;
        if (want == 0)
            break;
        const ssize_t got = ::read(m_fd, m_buffer, size_t(want));
        if (got < 0) {
            if (errno == EINTR)
                continue;
            fail(errno);
        }
        m_total += got;
        if (m_left >= 0) {
            m_left -= got;
            m_atEnd = got == 0 || m_left == 0;
        } else {
            // A short read that reaches the stated size is the end: saves a read per small file.
            m_atEnd = got == 0 || (got < m_chunkSize && m_size > 0 && m_total >= m_size);
        }
        if (got > 0)
            return QByteArrayView(m_buffer, got);
    }
    m_atEnd = true;
    return {};
}

PaddedChunks::PaddedChunks(QByteArrayView bytes, qsizetype chunkSize)
    : m_bytes(bytes)
    , m_chunkSize(std::max<qsizetype>(chunkSize, 1))
    , m_buffer(size_t(std::min({m_chunkSize, bytes.size(), TextPadding}) + TextPadding))
{
}

QByteArrayView PaddedChunks::next()
{
    const qsizetype left = m_bytes.size() - m_at;
    if (left <= 0)
        return {};
    const char *chunk = m_bytes.data() + m_at;
    qsizetype n = std::min(m_chunkSize, left);
    // The bytes after a chunk serve as its padding: a chunk ends early where too few would follow
    // it, so that only the text's last bytes are ever copied.
    if (left - n < TextPadding && left > TextPadding)
        n = left - TextPadding;
    m_at += n;
    if (left - n >= TextPadding)
        return QByteArrayView(chunk, n);
    std::memcpy(m_buffer.data(), chunk, size_t(n));
    return QByteArrayView(m_buffer.data(), n);
}

bool ScanTextBytes(QByteArrayView bytes, TextLineSink &sink, qsizetype chunkSize)
{
    return ScanTextBytesWith(bytes, sink, chunkSize);
}

bool ScanTextFile(const QString &path, TextLineSink &sink, qsizetype chunkSize)
{
    return ScanTextFileWith(path, sink, chunkSize);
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

QByteArray EncodeExportText(QStringView text)
{
#ifdef Q_OS_WIN
    return text.toLocal8Bit();
#else
    return text.toUtf8();
#endif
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
