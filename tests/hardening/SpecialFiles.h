#pragma once

// Entries that are not plain files, made for the tests that point the program at them.
#include <QByteArray>
#include <QByteArrayView>
#include <QFile>
#include <QString>

#include <cstring>
#include <vector>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

// Writes a file under a name given as raw bytes (which need not be UTF-8).
inline bool writeRaw(const QByteArray &path, QByteArrayView bytes)
{
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    const bool ok = ::write(fd, bytes.data(), size_t(bytes.size())) == ssize_t(bytes.size());
    return ::close(fd) == 0 && ok;
}

// Makes `path` an entry of the given kind; false when this system does not allow it.
inline bool makeSpecial(const QString &kind, const QString &path, std::vector<int> &sockets)
{
    const QByteArray raw = QFile::encodeName(path);
    if (kind == u"fifo")
        return ::mkfifo(raw.constData(), 0644) == 0;
    if (kind == u"socket") {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        if (size_t(raw.size()) >= sizeof address.sun_path)
            return false;
        std::memcpy(address.sun_path, raw.constData(), size_t(raw.size()));
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0)
            return false;
        sockets.push_back(fd);
        return ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
    }
    if (kind == u"device")
        return ::mknod(raw.constData(), S_IFCHR | 0666, makedev(1, 3)) == 0;
    if (kind == u"link to fifo")
        return ::mkfifo(QByteArray(raw + ".target").constData(), 0644) == 0
            && ::symlink(QByteArray(raw + ".target").constData(), raw.constData()) == 0;
    if (kind == u"link to itself")
        return ::symlink(raw.constData(), raw.constData()) == 0;
    if (kind == u"dangling link")
        return ::symlink(QByteArray(raw + ".nowhere").constData(), raw.constData()) == 0;
    if (kind == u"folder")
        return ::mkdir(raw.constData(), 0755) == 0;
    return false;
}
