#pragma once

#include <QByteArray>
#include <QString>

// Writes `bytes` as the whole content of `fileName`. A plain file is replaced only when every
// byte is written, so a failure leaves an earlier file as it was and no partial file behind.
// A FIFO, a device or a file with other hard links receives the bytes itself. Throws
// EInOutError "Cannot write file "%s". %s" with the system's reason.
void SaveBytesToFile(const QString &fileName, const QByteArray &bytes);
