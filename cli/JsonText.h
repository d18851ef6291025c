#pragma once

#include <QByteArray>
#include <QString>

namespace vnto {

// The text with each lone surrogate (a byte of a name that is not UTF-8) replaced by U+FFFD.
inline QString ValidUnicode(const QString &text)
{
    QString valid;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            ++i;
        } else if (c.isSurrogate()) {
            if (valid.isNull())
                valid = text;
            valid[i] = QChar::ReplacementCharacter;
        }
    }
    return valid.isNull() ? text : valid;
}

// A JSON string: valid UTF-8 (see ValidUnicode), with quotes, backslashes and control characters
// (C0, DEL, C1) escaped.
inline void AppendJsonString(QByteArray &out, const QString &text)
{
    static constexpr char hex[] = "0123456789abcdef";
    const auto escape = [&out](unsigned code) {
        out += "\\u00";
        out += hex[code >> 4];
        out += hex[code & 0xF];
    };
    out += '"';
    const QByteArray utf8 = ValidUnicode(text).toUtf8();
    for (qsizetype i = 0; i < utf8.size(); ++i) {
        const char c = utf8[i];
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 0x20 || byte == 0x7F) {
            escape(byte);
        } else if (byte == 0xC2 && i + 1 < utf8.size() && static_cast<unsigned char>(utf8[i + 1]) < 0xA0) {
            escape(static_cast<unsigned char>(utf8[++i]));
        } else {
            out += c;
        }
    }
    out += '"';
}

} // namespace vnto
