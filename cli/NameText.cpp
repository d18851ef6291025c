/*
 * Prepares file names for output: TerminalText makes control characters and undecodable bytes
 * visible as escapes, and NameBytes gives the bytes to write to a file.
 */
#include "NameText.h"

#include "FileSystem.h"

namespace vnto {

namespace {

bool IsUndecodableByte(char16_t c)
{
    return c >= 0xDC80 && c <= 0xDCFF;
}

bool IsControl(char16_t c)
{
    return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

void AppendEscaped(QString &out, unsigned byte)
{
    static constexpr char hex[] = "0123456789abcdef";
    out += QLatin1String("\\x");
    out += QLatin1Char(hex[byte >> 4]);
    out += QLatin1Char(hex[byte & 0xF]);
}

} // namespace

bool HasUndecodableBytes(QStringView text)
{
    for (const QChar c : text) {
        if (IsUndecodableByte(c.unicode()))
            return true;
    }
    return false;
}

QString TerminalText(const QString &text)
{
    qsizetype first = 0;
    // Looks for the first unit that needs an escape; a text without one is returned as it is.
    while (first < text.size() && !IsControl(text[first].unicode()) && !IsUndecodableByte(text[first].unicode()))
        ++first;
    if (first == text.size())
        return text;
    QString out = text.first(first);
    for (qsizetype i = first; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (IsUndecodableByte(c)) {
            // The unit is 0xDC00 plus the byte, so 0xDCE9 prints as \xE9.
            AppendEscaped(out, c - 0xDC00);
        } else if (c >= 0x80 && c <= 0x9F) {
            // The two bytes UTF-8 gives a C1 control.
            AppendEscaped(out, 0xC0 | c >> 6);
            // U+0085 gives 0xC2 and 0x85, printed as \xC2\x85.
            AppendEscaped(out, 0x80 | (c & 0x3F));
        } else if (IsControl(c)) {
            AppendEscaped(out, c);
        } else {
            out += QChar(c);
        }
    }
    return out;
}

QByteArray NameBytes(const QString &text)
{
    // toUtf8 cannot carry a lone surrogate, so such text takes the file name encoding instead.
    return HasUndecodableBytes(text) ? EncodeFileName(text) : text.toUtf8();
}

} // namespace vnto
