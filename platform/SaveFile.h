#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <functional>

// Writes `bytes` as the whole content of `fileName`. A plain file is replaced only when every
// byte is written, so a failure leaves an earlier file as it was and no partial file behind.
// A FIFO, a device or a file with other hard links receives the bytes itself. Throws
// EInOutError "Cannot write file "%s". %s" with the system's reason.
void SaveBytesToFile(const QString &fileName, const QByteArray &bytes);

// The same for content made piece by piece: `produce` hands each piece, in order, to the writer it
// is given. Should `produce` throw, a plain file is left as it was.
using SaveFileWriter = std::function<void(QByteArrayView piece)>;
void SaveToFile(const QString &fileName, const std::function<void(const SaveFileWriter &)> &produce);
