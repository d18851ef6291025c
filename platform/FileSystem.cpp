#include "FileSystem.h"

#include "Exceptions.h"

#include <QChar>
#include <QDir>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool StatMode(const QString &path, mode_t &mode)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return false;
    mode = st.st_mode;
    return true;
}

// Lower-case code points: the key names are ordered and masks are matched by.
std::u32string LowerCodePoints(QStringView text)
{
    std::u32string out;
    out.reserve(size_t(text.size()));
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t cp = text[i].unicode();
        if (QChar::isHighSurrogate(cp) && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            cp = QChar::surrogateToUcs4(char16_t(cp), text[++i].unicode());
        out.push_back(QChar::toLower(cp));
    }
    return out;
}

bool WildcardMatch(const std::u32string &mask, const std::u32string &name)
{
    // Greedy with one backtrack point: linear-ish, no recursion depth to worry about.
    size_t m = 0, n = 0, star = std::u32string::npos, resume = 0;
    while (n < name.size()) {
        if (m < mask.size() && (mask[m] == U'?' || mask[m] == name[n])) {
            ++m;
            ++n;
        } else if (m < mask.size() && mask[m] == U'*') {
            star = m++;
            resume = n;
        } else if (star != std::u32string::npos) {
            m = star + 1;
            n = ++resume;
        } else {
            return false;
        }
    }
    while (m < mask.size() && mask[m] == U'*')
        ++m;
    return m == mask.size();
}

struct Entry
{
    QByteArray raw;
    QString name;
    std::u32string key;
    bool searchable = false; // a real folder (no symlink) that is not hidden
};

void Search(const QString &folder, const QByteArray &encodedFolder, const std::u32string &mask,
            bool lookInSubFolders, const std::function<void(const QString &)> &found)
{
    std::vector<Entry> entries;
    {
        DIR *dir = ::opendir(encodedFolder.constData());
        if (!dir)
            return;
        const int dfd = ::dirfd(dir);
        while (const dirent *de = ::readdir(dir)) {
            const char *n = de->d_name;
            if (n[0] == '.' && (n[1] == '\0' || (n[1] == '.' && n[2] == '\0')))
                continue;
            Entry entry;
            entry.raw = QByteArray(n);
            entry.name = QFile::decodeName(entry.raw);
            entry.key = LowerCodePoints(entry.name);
            if (lookInSubFolders && n[0] != '.') {
                unsigned char type = de->d_type;
                if (type == DT_UNKNOWN) {
                    struct stat st {};
                    if (::fstatat(dfd, n, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode))
                        type = DT_DIR;
                }
                entry.searchable = type == DT_DIR;
            }
            entries.push_back(std::move(entry));
        }
        ::closedir(dir);
    }
    std::sort(entries.begin(), entries.end(), [](const Entry &a, const Entry &b) {
        if (a.key != b.key)
            return a.key < b.key;
        return a.raw < b.raw;
    });
    for (const Entry &entry : entries) {
        if (WildcardMatch(mask, entry.key))
            found(folder + entry.name);
    }
    if (!lookInSubFolders)
        return;
    for (const Entry &entry : entries) {
        if (entry.searchable)
            Search(folder + entry.name + u'/', encodedFolder + entry.raw + '/', mask, true, found);
    }
}

} // namespace

bool FileExists(const QString &path)
{
    mode_t mode = 0;
    return StatMode(path, mode) && S_ISREG(mode);
}

bool DirectoryExists(const QString &path)
{
    mode_t mode = 0;
    return StatMode(path, mode) && S_ISDIR(mode);
}

QString AbsolutePath(const QString &path)
{
    return QDir::cleanPath(QDir::isAbsolutePath(path) ? path : QDir::currentPath() + u'/' + path);
}

void RaiseFileOpenError(const QString &path, int errorNumber)
{
    throw EFOpenError(QStringLiteral("Cannot open file \"%1\". %2")
                          .arg(AbsolutePath(path), QString::fromLocal8Bit(std::strerror(errorNumber))));
}

int OpenRegularFileForReading(const QString &path, qint64 *size)
{
    // Non-blocking, so that opening a FIFO returns at once; it is then refused as not regular.
    int fd;
    do
        fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    while (fd < 0 && errno == EINTR);
    if (fd < 0)
        RaiseFileOpenError(path, errno);
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        const int error = errno;
        ::close(fd);
        RaiseFileOpenError(path, error);
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        RaiseFileOpenError(path, S_ISDIR(st.st_mode) ? EISDIR : ENXIO);
    }
    if (size)
        *size = qint64(st.st_size);
    return fd;
}

bool MaskMatches(QStringView mask, QStringView name)
{
    return WildcardMatch(LowerCodePoints(mask), LowerCodePoints(name));
}

void SearchFolder(const QString &folder, const QString &mask, bool lookInSubFolders,
                  const std::function<void(const QString &)> &found)
{
    const QString root = folder.endsWith(u'/') ? folder : folder + u'/';
    Search(root, QFile::encodeName(root), LowerCodePoints(mask), lookInSubFolders, found);
}
