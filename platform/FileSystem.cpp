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
    if (::stat(EncodeFileName(path).constData(), &st) != 0)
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
    bool folder = false;     // a real folder (no symlink)
    bool regular = false;    // a plain regular file (no symlink) when listed
};

// The folder search's order and rules; `mask` null takes every entry, `enter` (if set) may
// keep the search out of a subfolder before it is listed.
struct SearchRules
{
    const std::u32string *mask = nullptr;
    bool lookInSubFolders = true;
    const std::function<void(const QString &, qsizetype, FolderEntryType)> &found;
    const std::function<bool(const QString &)> *enter = nullptr;
};

void Search(const QString &folder, const QByteArray &encodedFolder, const SearchRules &rules)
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
            entry.regular = de->d_type == DT_REG;
            entry.name = DecodeFileName(entry.raw);
            entry.key = LowerCodePoints(entry.name);
            unsigned char type = de->d_type;
            if (type == DT_UNKNOWN) {
                struct stat st {};
                if (::fstatat(dfd, n, &st, AT_SYMLINK_NOFOLLOW) == 0) {
                    type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISREG(st.st_mode) ? DT_REG : DT_UNKNOWN;
                    entry.regular = type == DT_REG;
                }
            }
            entry.folder = type == DT_DIR;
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
        if (!rules.mask || WildcardMatch(*rules.mask, entry.key)) {
            const FolderEntryType type = entry.regular ? FolderEntryType::RegularFile
                : entry.folder                         ? FolderEntryType::Folder
                                                       : FolderEntryType::Other;
            rules.found(folder + entry.name, folder.size(), type);
        }
    }
    if (!rules.lookInSubFolders)
        return;
    for (const Entry &entry : entries) {
        // Hidden folders and symlinks to folders are never searched.
        if (!entry.folder || entry.raw.startsWith('.'))
            continue;
        const QString path = folder + entry.name;
        if (rules.enter && !(*rules.enter)(path))
            continue;
        Search(path + u'/', encodedFolder + entry.raw + '/', rules);
    }
}

} // namespace

QString DecodeFileName(QByteArrayView raw)
{
    QString name;
    name.reserve(raw.size());
    const auto *p = reinterpret_cast<const unsigned char *>(raw.data());
    const auto *e = p + raw.size();
    while (p < e) {
        const unsigned c = *p;
        int more = 0;
        char32_t cp = c;
        char32_t least = 0;
        if (c >= 0xC2 && c <= 0xDF) { more = 1; cp = c & 0x1F; least = 0x80; }
        else if (c >= 0xE0 && c <= 0xEF) { more = 2; cp = c & 0x0F; least = 0x800; }
        else if (c >= 0xF0 && c <= 0xF4) { more = 3; cp = c & 0x07; least = 0x10000; }
        bool valid = c < 0x80 || (more > 0 && e - p > more);
        for (int i = 1; valid && i <= more; ++i) {
            valid = (p[i] & 0xC0) == 0x80;
            cp = cp << 6 | (p[i] & 0x3F);
        }
        valid = valid && cp >= least && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF);
        if (!valid) {
            name.append(QChar(char16_t(0xDC00 + c)));
            ++p;
            continue;
        }
        if (cp > 0xFFFF) {
            name.append(QChar(QChar::highSurrogate(cp)));
            name.append(QChar(QChar::lowSurrogate(cp)));
        } else {
            name.append(QChar(char16_t(cp)));
        }
        p += more + 1;
    }
    return name;
}

QByteArray EncodeFileName(QStringView name)
{
    QByteArray raw;
    raw.reserve(name.size());
    for (qsizetype i = 0; i < name.size(); ++i) {
        const char16_t u = name[i].unicode();
        char32_t cp = u;
        if (QChar::isHighSurrogate(u) && i + 1 < name.size() && name[i + 1].isLowSurrogate()) {
            cp = QChar::surrogateToUcs4(u, name[++i].unicode());
        } else if (u >= 0xDC80 && u <= 0xDCFF) {
            raw.append(char(u - 0xDC00));
            continue;
        } else if (QChar::isSurrogate(u)) {
            cp = 0xFFFD;
        }
        if (cp < 0x80) {
            raw.append(char(cp));
        } else if (cp < 0x800) {
            raw.append(char(0xC0 | cp >> 6)).append(char(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            raw.append(char(0xE0 | cp >> 12)).append(char(0x80 | (cp >> 6 & 0x3F))).append(char(0x80 | (cp & 0x3F)));
        } else {
            raw.append(char(0xF0 | cp >> 18)).append(char(0x80 | (cp >> 12 & 0x3F)))
                .append(char(0x80 | (cp >> 6 & 0x3F))).append(char(0x80 | (cp & 0x3F)));
        }
    }
    return raw;
}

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
        fd = ::open(EncodeFileName(path).constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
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

void SearchFolderEntries(const QString &folder, const QString &mask, bool lookInSubFolders,
                         const std::function<void(const QString &, bool)> &found)
{
    const QString root = folder.endsWith(u'/') ? folder : folder + u'/';
    const std::u32string key = LowerCodePoints(mask);
    const std::function<void(const QString &, qsizetype, FolderEntryType)> each =
        [&found](const QString &path, qsizetype, FolderEntryType type) {
            found(path, type == FolderEntryType::RegularFile);
        };
    Search(root, EncodeFileName(root), SearchRules{&key, lookInSubFolders, each, nullptr});
}

void WalkFolder(const QString &folder,
                const std::function<void(const QString &, qsizetype, FolderEntryType)> &found,
                const std::function<bool(const QString &)> &enterFolder)
{
    const QString root = folder.endsWith(u'/') ? folder : folder + u'/';
    Search(root, EncodeFileName(root), SearchRules{nullptr, true, found, enterFolder ? &enterFolder : nullptr});
}

void SearchFolder(const QString &folder, const QString &mask, bool lookInSubFolders,
                  const std::function<void(const QString &)> &found)
{
    SearchFolderEntries(folder, mask, lookInSubFolders, [&found](const QString &path, bool) { found(path); });
}
