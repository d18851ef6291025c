#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>

namespace vnto {

// File names are bytes. The engine carries a byte that is not part of valid UTF-8 as the lone
// surrogate U+DC80..U+DCFF of its value (see DecodeFileName); these turn such text back into
// something fit for each kind of output.

// For reading on a terminal: every control character (C0, DEL, C1) and every byte that is not
// valid UTF-8 shows as "\xHH", one escape per byte of the name, so no name can move the cursor or
// retitle the terminal and two different names never look the same. Anything else is unchanged.
QString TerminalText(const QString &text);

// The name's own bytes, as the system gave them.
QByteArray NameBytes(const QString &text);

// Whether `text` holds a byte that is not valid UTF-8 (so UTF-8 text cannot carry it).
bool HasUndecodableBytes(QStringView text);

} // namespace vnto
