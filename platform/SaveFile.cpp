#include "SaveFile.h"

#include "Exceptions.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryFile>

#include "FileSystem.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#ifdef Q_OS_WIN
#include <io.h>
#include <qt_windows.h>
#else
#include <unistd.h>
#endif

namespace {

// Replacing such a target by a renamed new file would cut a reader off, replace a device node
// or leave the other names of the file with the old text.
#ifdef Q_OS_WIN
bool MustWriteInPlace(const QString &fileName)
{
    const HANDLE h = ::CreateFileW(SystemPath(fileName).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                   nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    BY_HANDLE_FILE_INFORMATION info {};
    const bool known = ::GetFileInformationByHandle(h, &info);
    const DWORD type = ::GetFileType(h);
    ::CloseHandle(h);
    if (!known)
        return type != FILE_TYPE_DISK;
    return type != FILE_TYPE_DISK || (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || info.nNumberOfLinks > 1;
}
#else
bool MustWriteInPlace(const QString &fileName)
{
    struct stat st {};
    if (::stat(QFile::encodeName(fileName).constData(), &st) != 0)
        return false;
    return !S_ISREG(st.st_mode) || st.st_nlink > 1;
}
#endif

[[noreturn]] void Fail(const QString &fileName, const QString &reason)
{
    throw EInOutError(
        QStringLiteral("Cannot write file \"%1\". %2").arg(QFileInfo(fileName).absoluteFilePath(), reason));
}

[[noreturn]] void Fail(const QString &fileName, const QFileDevice &file)
{
    Fail(fileName, file.errorString());
}

[[noreturn]] void FailWithErrno(const QString &fileName, int error)
{
    Fail(fileName, QString::fromLocal8Bit(std::strerror(error)));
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

void WriteAll(const QString &fileName, int fd, QByteArrayView bytes)
{
    for (qsizetype done = 0; done < bytes.size();) {
        // Windows' write takes at most an unsigned int.
        const size_t chunk = size_t(std::min<qsizetype>(bytes.size() - done, qsizetype(1) << 30));
        const auto written = ::write(fd, bytes.constData() + done, chunk);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            FailWithErrno(fileName, written < 0 ? errno : ENOSPC);
        done += written;
    }
}

// A target that is written rather than replaced, held open from before the report is made (so
// a target that cannot be written fails the run at once) until the complete report is copied in.
class InPlaceTarget
{
public:
    explicit InPlaceTarget(const QString &fileName)
        : m_fileName(fileName)
    {
        // Not truncated here: the old content stays until the new one is complete.
#ifdef Q_OS_WIN
        const HANDLE h = ::CreateFileW(SystemPath(fileName).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                       nullptr, OPEN_EXISTING, 0, nullptr);
        if (h == INVALID_HANDLE_VALUE)
            Fail(fileName, SystemErrorText(::GetLastError()));
        m_fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(h), _O_WRONLY | _O_BINARY);
        if (m_fd < 0) {
            ::CloseHandle(h);
            FailWithErrno(fileName, EMFILE);
        }
        struct _stat64 st {};
        if (::_fstat64(m_fd, &st) != 0) {
#else
        do
            m_fd = ::open(QFile::encodeName(fileName).constData(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
        while (m_fd < 0 && errno == EINTR);
        if (m_fd < 0)
            FailWithErrno(fileName, errno);
        struct stat st {};
        if (::fstat(m_fd, &st) != 0) {
#endif
            const int error = errno;
            ::close(m_fd);
            FailWithErrno(fileName, error);
        }
        m_regular = S_ISREG(st.st_mode);
        m_oldSize = st.st_size;
    }
    ~InPlaceTarget() { ::close(m_fd); }
    InPlaceTarget(const InPlaceTarget &) = delete;
    InPlaceTarget &operator=(const InPlaceTarget &) = delete;

    // `copy` hands over the `size` bytes of the complete report.
    void write(qint64 size, const std::function<void(const SaveFileWriter &)> &copy)
    {
        if (m_regular)
            reserve(size);
        copy([this](QByteArrayView piece) { WriteAll(m_fileName, m_fd, piece); });
        if (m_regular && !truncateTo(size))
            FailWithErrno(m_fileName, errno);
    }

private:
    // A full disk or a size limit is met here, before the old content is touched. Where the
    // system cannot reserve (no support), the copy itself reports a failure.
    void reserve(qint64 size)
    {
#if defined(Q_OS_LINUX)
        if (size > 0 && ::fallocate(m_fd, 0, 0, off_t(size)) != 0 && errno != EOPNOTSUPP && errno != ENOSYS) {
            const int error = errno;
            // A reservation that failed part-way may have grown the file.
            struct stat st {};
            if (::fstat(m_fd, &st) == 0 && st.st_size != m_oldSize)
                (void)truncateTo(m_oldSize);
            FailWithErrno(m_fileName, error);
        }
#else
        Q_UNUSED(size);
#endif
    }

    bool truncateTo(qint64 size)
    {
#ifdef Q_OS_WIN
        // _chsize_s reports through its result, not errno.
        const errno_t error = ::_chsize_s(m_fd, size);
        errno = error;
        return error == 0;
#else
        return ::ftruncate(m_fd, off_t(size)) == 0;
#endif
    }

    QString m_fileName;
    int m_fd = -1;
    bool m_regular = false;
    qint64 m_oldSize = 0;
};

// The complete report, made elsewhere first: should making it fail, the target has not been
// touched.
void SaveInPlace(const QString &fileName, const std::function<void(const SaveFileWriter &)> &produce)
{
    InPlaceTarget target(fileName);
    QTemporaryFile staged(QDir::tempPath() + QStringLiteral("/vnto-report-XXXXXX"));
    if (!staged.open())
        Fail(staged.fileTemplate(), staged);
    const QString stagedName = staged.fileName();
    // Reopened unbuffered, so that a short write is seen.
    QFile stage(stagedName);
    if (!stage.open(QIODevice::ReadWrite | QIODevice::Unbuffered))
        Fail(stagedName, stage);
    produce([&](QByteArrayView piece) { WriteAll(stagedName, stage, piece); });
    const qint64 size = stage.size();
    if (!stage.seek(0))
        Fail(stagedName, stage);
    target.write(size, [&](const SaveFileWriter &write) {
        QByteArray buffer(1 << 20, Qt::Uninitialized);
        for (qint64 done = 0; done < size;) {
            const qint64 got = stage.read(buffer.data(), std::min<qint64>(buffer.size(), size - done));
            if (got <= 0)
                Fail(stagedName, stage);
            write(QByteArrayView(buffer.constData(), got));
            done += got;
        }
    });
}

} // namespace

void SaveBytesToFile(const QString &fileName, const QByteArray &bytes)
{
    if (MustWriteInPlace(fileName)) {
        // Already complete: nothing to make first.
        InPlaceTarget(fileName).write(bytes.size(), [&bytes](const SaveFileWriter &write) { write(bytes); });
        return;
    }
    SaveToFile(fileName, [&bytes](const SaveFileWriter &write) { write(bytes); });
}

void SaveToFile(const QString &fileName, const std::function<void(const SaveFileWriter &)> &produce)
{
    if (MustWriteInPlace(fileName))
        return SaveInPlace(fileName, produce);
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        // A folder that takes no new file, while the file itself may be written.
        if (QFileInfo::exists(fileName))
            return SaveInPlace(fileName, produce);
        Fail(fileName, file);
    }
    produce([&](QByteArrayView piece) { WriteAll(fileName, file, piece); });
    if (!file.commit())
        Fail(fileName, file);
}
