#include "SaveFile.h"

#include "Exceptions.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <sys/stat.h>

namespace {

// Replacing such a target by a renamed new file would cut a reader off, replace a device node
// or leave the other names of the file with the old text.
bool MustWriteInPlace(const QString &fileName)
{
    struct stat st {};
    if (::stat(QFile::encodeName(fileName).constData(), &st) != 0)
        return false;
    return !S_ISREG(st.st_mode) || st.st_nlink > 1;
}

[[noreturn]] void Fail(const QString &fileName, const QFileDevice &file)
{
    throw EInOutError(QStringLiteral("Cannot write file \"%1\". %2")
                          .arg(QFileInfo(fileName).absoluteFilePath(), file.errorString()));
}

// Unbuffered: a buffered device takes a short write (a full disk, a size limit) for success and
// the file ends up truncated. Writing the rest again surfaces the system's error.
void WriteAll(const QString &fileName, QFileDevice &file, QByteArrayView bytes)
{
    for (qint64 done = 0; done < bytes.size();) {
        const qint64 written = file.write(bytes.constData() + done, bytes.size() - done);
        if (written <= 0)
            Fail(fileName, file);
        done += written;
    }
}

} // namespace

void SaveBytesToFile(const QString &fileName, const QByteArray &bytes)
{
    SaveToFile(fileName, [&bytes](const SaveFileWriter &write) { write(bytes); });
}

void SaveToFile(const QString &fileName, const std::function<void(const SaveFileWriter &)> &produce)
{
    if (MustWriteInPlace(fileName)) {
        QFile file(fileName);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered))
            Fail(fileName, file);
        produce([&](QByteArrayView piece) { WriteAll(fileName, file, piece); });
        return;
    }
    // Where the folder takes no new file but the file itself may be written, it is written in place.
    QSaveFile file(fileName);
    file.setDirectWriteFallback(true);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        Fail(fileName, file);
    produce([&](QByteArrayView piece) { WriteAll(fileName, file, piece); });
    if (!file.commit())
        Fail(fileName, file);
}
