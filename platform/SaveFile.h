#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <functional>

// Writes `bytes` as the whole content of `fileName`. A plain file is replaced only when every
// byte is written, so a failure leaves an earlier file as it was and no partial file behind.
// A FIFO, a device, a file with other hard links or one in a folder that takes no new file
// receives the bytes itself, once they are complete; its space is reserved first where the system
// can, so a full disk leaves the old content. Throws EInOutError "Cannot write file "%s". %s"
// with the system's reason.
void SaveBytesToFile(const QString &fileName, const QByteArray &bytes);

// The same for content made piece by piece: `produce` hands each piece, in order, to the writer it
// is given. Should `produce` throw, the target is left as it was: one written in place gets the
// content only once all of it is made (in a temporary file of the system's temporary folder).
using SaveFileWriter = std::function<void(QByteArrayView piece)>;
void SaveToFile(const QString &fileName, const std::function<void(const SaveFileWriter &)> &produce);
