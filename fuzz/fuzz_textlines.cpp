// The text loader and line splitter on any bytes: the lines must not depend on how the bytes are
// cut into chunks, the loader reading a real file must agree with the in-memory path, and the
// lines must match a plain reference split written here from the reading rules.
#include "TextLines.h"

#include <QFile>
#include <QTemporaryDir>
#include <QString>
#include <QStringDecoder>
#include <QStringList>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>

namespace {

void check(bool ok, const char *what)
{
    if (!ok) {
        std::fprintf(stderr, "broken invariant: %s\n", what);
        std::abort();
    }
}

// RFC 3629, one sequence at a time.
bool strictUtf8(const unsigned char *p, const unsigned char *e)
{
    while (p < e) {
        const unsigned c = *p++;
        int more = 0;
        char32_t cp = 0;
        if (c < 0x80)
            continue;
        if ((c & 0xE0) == 0xC0) { more = 1; cp = c & 0x1F; }
        else if ((c & 0xF0) == 0xE0) { more = 2; cp = c & 0x0F; }
        else if ((c & 0xF8) == 0xF0) { more = 3; cp = c & 0x07; }
        else return false;
        if (e - p < more)
            return false;
        for (int i = 0; i < more; ++i) {
            if ((p[i] & 0xC0) != 0x80)
                return false;
            cp = cp << 6 | (p[i] & 0x3F);
        }
        p += more;
        static constexpr char32_t least[4] = {0, 0x80, 0x800, 0x10000};
        if (cp < least[more] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
    }
    return true;
}

// The text as UTF-16 units, or none when it is invalid UTF-8 after its mark.
std::optional<std::u16string> referenceText(const QByteArray &bytes)
{
    const auto *b = reinterpret_cast<const unsigned char *>(bytes.constData());
    const qsizetype n = bytes.size();
    std::u16string text;
    if (n >= 2 && ((b[0] == 0xFF && b[1] == 0xFE) || (b[0] == 0xFE && b[1] == 0xFF))) {
        const bool little = b[0] == 0xFF;
        for (qsizetype i = 2; i + 1 < n; i += 2)
            text += little ? char16_t(b[i] | b[i + 1] << 8) : char16_t(b[i] << 8 | b[i + 1]);
        return text;
    }
    if (n >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF) {
        if (!strictUtf8(b + 3, b + n))
            return std::nullopt;
        // Qt's decoder drops a mark at the start; after the first one, U+FEFF is text.
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
        const QString s = decoder(QByteArrayView(bytes).sliced(3));
        return s.toStdU16String();
    }
    static constexpr char16_t high[32] = {
        0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
        0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
        0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
        0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
    };
    for (qsizetype i = 0; i < n; ++i)
        text += (b[i] >= 0x80 && b[i] < 0xA0) ? high[b[i] - 0x80] : char16_t(b[i]);
    return text;
}

// Units as they stand (QString::fromStdU16String would drop a leading U+FEFF).
QString text(const std::u16string &t, size_t from, size_t to)
{
    return QString(reinterpret_cast<const QChar *>(t.data() + from), qsizetype(to - from));
}

// A line runs to CR, LF or NUL; then one CR and one LF are skipped; a NUL ends the text.
QStringList referenceLines(const std::u16string &t)
{
    QStringList lines;
    size_t i = 0;
    while (i < t.size()) {
        size_t j = i;
        while (j < t.size() && t[j] != u'\r' && t[j] != u'\n' && t[j] != u'\0')
            ++j;
        if (j < t.size() && t[j] == u'\0') {
            if (j > i)
                lines.append(text(t, i, j));
            break;
        }
        lines.append(text(t, i, j));
        if (j < t.size() && t[j] == u'\r')
            ++j;
        if (j < t.size() && t[j] == u'\n')
            ++j;
        i = j;
    }
    return lines;
}

void dump(const char *title, const QStringList &lines)
{
    std::fprintf(stderr, "%s (%lld):\n", title, static_cast<long long>(lines.size()));
    for (const QString &line : lines) {
        for (const QChar c : line)
            std::fprintf(stderr, " %04x", unsigned(c.unicode()));
        std::fprintf(stderr, "\n");
    }
}

QString scratchFile()
{
    static const QTemporaryDir dir;
    return dir.filePath(QStringLiteral("text"));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));

    const QStringList lines = TextLinesOf(bytes);
    const std::optional<std::u16string> text = referenceText(bytes);
    if (!text) {
        check(lines.isEmpty(), "invalid UTF-8 gives no lines");
    } else {
        const QStringList expected = referenceLines(*text);
        if (lines != expected) {
            dump("lines", lines);
            dump("reference", expected);
        }
        check(lines.size() == expected.size(), "line count equals the reference count");
        check(lines == expected, "lines equal the reference lines");
    }

    // Every cut of the bytes gives the same lines: marks, CR LF pairs and UTF-8 sequences may
    // straddle chunks.
    for (const qsizetype chunk : {qsizetype(1), qsizetype(2), qsizetype(3), qsizetype(5), qsizetype(16)})
        check(TextLinesOf(bytes, chunk) == lines, "lines do not depend on the chunk size");

    QFile file(scratchFile());
    check(file.open(QIODevice::WriteOnly | QIODevice::Truncate), "scratch file opens");
    check(file.write(bytes) == bytes.size(), "scratch file written");
    file.close();
    check(LoadTextLines(file.fileName()) == lines, "a real file gives the in-memory lines");
    return 0;
}
