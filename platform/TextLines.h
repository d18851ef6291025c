#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>

// How a text's bytes are read, from its byte-order mark: none = the ANSI code page (Windows-1252;
// on Windows the system's own).
enum class TextEncoding : quint8 { Ansi, Utf8, Utf16LE, Utf16BE };

// Receives a text's lines as they are split, without ever holding the whole text: a line
// arrives in one or more pieces (never holding a terminator), the last flagged `lineEnds`.
// 8-bit pieces are Windows-1252 or UTF-8 bytes as the file holds them; a UTF-8 sequence may be
// cut between pieces, and may be read up to TextPadding bytes past their end. UTF-16 pieces
// are code units in host order.
class TextLineSink
{
public:
    virtual ~TextLineSink() = default;
    virtual void beginText(TextEncoding) {}
    virtual void text8(const char *text, qsizetype length, bool lineEnds) = 0;
    virtual void text16(const char16_t *text, qsizetype length, bool lineEnds) = 0;
};

inline constexpr qsizetype DefaultTextChunkSize = qsizetype(1) << 20;

// Feeds the file's lines to the sink, reading it in chunks of at most `chunkSize` bytes.
// Returns false when the text is invalid UTF-8 after its mark: it then has no lines, and the
// sink must drop whatever it was given. Throws EFOpenError when the file cannot be opened
// (also for anything but a regular file, which is never read), EInOutError when reading fails.
bool ScanTextFile(const QString &path, TextLineSink &sink, qsizetype chunkSize = DefaultTextChunkSize);

// The same over bytes in memory, cut into pieces of at most `chunkSize`; the last 64 bytes of a
// longer text come in pieces of their own, the only bytes copied for padding.
bool ScanTextBytes(QByteArrayView bytes, TextLineSink &sink, qsizetype chunkSize = DefaultTextChunkSize);

// The lines as strings (for project files): empty for invalid UTF-8.
QStringList LoadTextLines(const QString &path);
QStringList TextLinesOf(QByteArrayView bytes, qsizetype chunkSize = DefaultTextChunkSize);

// The bytes of an exported text: the system's ANSI code page on Windows (what it cannot represent
// becomes the code page's default character), UTF-8 here. The exported texts are ASCII in practice.
QByteArray EncodeExportText(QStringView text);

// Windows-1252 with the five unassigned bytes kept as the C1 controls of the same value.
QString DecodeWindows1252(QByteArrayView bytes);
