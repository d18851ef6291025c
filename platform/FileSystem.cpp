/*
 * Gives the engine one set of file-system services over two systems: names go to the system as
 * bytes on Unix and as prefixed wide strings on Windows. Folder listings funnel through one
 * recursive search, which lists a folder, sorts it by a lower-case key, reports the matching
 * entries and then goes down into the subfolders. Decoding keeps bytes that are not UTF-8 in a
 * reversible form, so that a listed name can be opened again. Opening a file for the engine throws
 * on failure, while the helpers for Git paths answer with an empty or false result.
 */
#include "FileSystem.h"

#include "Exceptions.h"

#include <QChar>
#include <QDir>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#ifdef Q_OS_WIN
#include <fcntl.h>
#include <io.h>
#include <qt_windows.h>
#else
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#ifdef Q_OS_WIN
// The "\\?\" prefix also turns off every other rewriting of the name.
std::wstring SystemPath(const QString &path)
{
    // Made absolute first, because behind the prefix the system no longer resolves relative names,
    // ".." or "/".
    QString native = QDir::toNativeSeparators(AbsolutePath(path));
    // "\\server\share\a" becomes "\\?\UNC\server\share\a", and "C:\a" becomes "\\?\C:\a".
    if (native.startsWith(QLatin1String("\\\\")))
        native.replace(0, 2, QStringLiteral("\\\\?\\UNC\\"));
    else
        native.prepend(QStringLiteral("\\\\?\\"));
    return native.toStdWString();
}

// As Windows programs show it.
QString SystemErrorText(unsigned long error)
{
    wchar_t *buffer = nullptr;
    // The system allocates the buffer, so it is given back with LocalFree. On failure the length
    // is 0, the buffer stays null, and the bare number is shown instead.
    const DWORD length = ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM
                                              | FORMAT_MESSAGE_IGNORE_INSERTS,
                                          nullptr, error, 0, reinterpret_cast<wchar_t *>(&buffer), 0, nullptr);
    QString text = length ? QString::fromWCharArray(buffer, int(length)) : QStringLiteral("Error %1").arg(error);
    ::LocalFree(buffer);
    // System messages end in a full stop and a line break: "Access is denied.\r\n" is cut to
    // "Access is denied".
    while (!text.isEmpty() && (text.back().unicode() <= 0x20 || text.back() == u'.'))
        text.chop(1);
    return text;
}
#endif

namespace {

#ifdef Q_OS_WIN

// The code is a parameter, not read here, because closing a handle or building the text may change
// the thread's last error.
[[noreturn]] void RaiseSystemOpenError(const QString &path, DWORD error)
{
    throw EFOpenError(QStringLiteral("Cannot open file \"%1\". %2").arg(AbsolutePath(path), SystemErrorText(error)));
}

// Junctions and symbolic links are links; other reparse points (cloud placeholders, deduplicated
// files) are the files and folders they stand for.
bool IsLink(DWORD attributes, DWORD reparseTag)
{
    // The tag has a meaning only when the reparse attribute is set, so the attribute is tested
    // first.
    return (attributes & FILE_ATTRIBUTE_REPARSE_POINT)
        && (reparseTag == IO_REPARSE_TAG_SYMLINK || reparseTag == IO_REPARSE_TAG_MOUNT_POINT);
}

// The attributes of what `path` names, links followed; false when there is nothing there.
bool TargetAttributes(const QString &path, DWORD &attributes)
{
    const std::wstring name = SystemPath(path);
    attributes = ::GetFileAttributesW(name.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return false;
    if (!(attributes & FILE_ATTRIBUTE_REPARSE_POINT))
        return true;
    // GetFileAttributesW described the link itself; opening it without
    // FILE_FLAG_OPEN_REPARSE_POINT reaches the target. No access rights are needed to read
    // attributes, and backup semantics let a folder be opened. A link to nothing fails here and
    // counts as absent.
    const HANDLE h = ::CreateFileW(name.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                   nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    BY_HANDLE_FILE_INFORMATION info {};
    const bool known = ::GetFileInformationByHandle(h, &info);
    ::CloseHandle(h);
    attributes = info.dwFileAttributes;
    return known;
}

#else

// Follows links, and answers false for every failure of stat, so a path that may not be looked at
// counts as absent.
bool StatMode(const QString &path, mode_t &mode)
{
    struct stat st {};
    if (::stat(EncodeFileName(path).constData(), &st) != 0)
        return false;
    mode = st.st_mode;
    return true;
}

#endif

// Lower-case code points: the key names are ordered and masks are matched by.
std::u32string LowerCodePoints(QStringView text)
{
    std::u32string out;
    out.reserve(size_t(text.size()));
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t cp = text[i].unicode();
        // A surrogate pair becomes one code point, so that "?" in a mask stands for one whole
        // character: D83D DE00 is the single 1F600. A lone surrogate stays as it is.
        if (QChar::isHighSurrogate(cp) && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            cp = QChar::surrogateToUcs4(char16_t(cp), text[++i].unicode());
        out.push_back(QChar::toLower(cp));
    }
    return out;
}

// Masks match names without case as the file system compares them: on Windows by the system's
// upper-case table (as NTFS does), elsewhere by lower-case code points.
std::u32string MatchKey(QStringView text)
{
#ifdef Q_OS_WIN
    // LCMapStringEx fails on a length of zero, so empty text is answered before the call.
    if (text.isEmpty())
        return {};
    std::wstring upper(size_t(text.size()), L'\0');
    // This upper-casing maps unit for unit, so a buffer of the same length is enough; the explicit
    // length means that no terminator is written.
    if (::LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, reinterpret_cast<const wchar_t *>(text.utf16()),
                        int(text.size()), upper.data(), int(upper.size()), nullptr, nullptr, 0) == 0)
        return LowerCodePoints(text);
    std::u32string out;
    out.reserve(upper.size());
    for (size_t i = 0; i < upper.size(); ++i) {
        char32_t cp = char16_t(upper[i]);
        if (QChar::isHighSurrogate(cp) && i + 1 < upper.size() && QChar::isLowSurrogate(char16_t(upper[i + 1])))
            cp = QChar::surrogateToUcs4(char16_t(cp), char16_t(upper[++i]));
        out.push_back(cp);
    }
    return out;
#else
    return LowerCodePoints(text);
#endif
}

// Both texts must already be folded by MatchKey. With mask "*.pas" and name "a.pas.pas", the star
// first gives way at the first ".pas"; the mask then ends too early, the search resumes one
// character further on each time, and the second ".pas" ends both texts together.
bool WildcardMatch(const std::u32string &mask, const std::u32string &name)
{
    // Greedy with one backtrack point: linear-ish, no recursion depth to worry about.
    size_t m = 0, n = 0, star = std::u32string::npos, resume = 0;
    while (n < name.size()) {
        if (m < mask.size() && (mask[m] == U'?' || mask[m] == name[n])) {
            ++m;
            ++n;
        } else if (m < mask.size() && mask[m] == U'*') {
            // Only the latest star needs remembering: an earlier one has taken as little as it
            // could, which leaves the later one the widest choice.
            star = m++;
            resume = n;
        } else if (star != std::u32string::npos) {
            // The star takes one more character, and the mask is tried again from just behind it.
            m = star + 1;
            n = ++resume;
        } else {
            return false;
        }
    }
    // When the name is used up, the rest of the mask may hold nothing but stars: "a*" matches "a",
    // "a?" does not.
    while (m < mask.size() && mask[m] == U'*')
        ++m;
    return m == mask.size();
}

// One listed name in three forms: the bytes for the system, the text for callers and the folded
// key for sorting. A link is neither folder nor regular, so it is reported as Other and never
// entered.
struct Entry
{
    QByteArray raw;
    QString name;
    std::u32string key;
    bool folder = false;     // a real folder (no symlink)
    bool regular = false;    // a plain regular file (no symlink) when listed
    bool passedOver = false; // a folder the search does not enter (hidden or system on Windows)
};

// The folder search's order and rules; `mask` null takes every entry, `enter` (if set) may
// keep the search out of a subfolder before it is listed.
struct SearchRules
{
    const std::u32string *mask = nullptr;
    bool lookInSubFolders = true;
    // A reference to the caller's callback, not a copy, so the callback has to outlive the search.
    // The mask and enter pointers are borrowed in the same way.
    const std::function<void(const QString &, qsizetype, FolderEntryType)> &found;
    const std::function<bool(const QString &)> *enter = nullptr;
};

#ifdef Q_OS_WIN
// The entries of a folder, unsorted; none when it cannot be listed.
std::vector<Entry> ListFolder(const QString &folder, const QByteArray &)
{
    std::vector<Entry> entries;
    std::wstring pattern = SystemPath(folder);
    // A drive root already ends with a separator and a cleaned path does not: the patterns become
    // "\\?\C:\*" and "\\?\C:\src\*".
    if (pattern.back() != L'\\')
        pattern += L'\\';
    pattern += L'*';
    WIN32_FIND_DATAW data;
    // Everything is listed and the mask is applied later, because the system's own matching also
    // looks at 8.3 short names. FindExInfoBasic leaves those names out, as nothing here reads
    // them.
    const HANDLE find = ::FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &data, FindExSearchNameMatch,
                                           nullptr, FIND_FIRST_EX_LARGE_FETCH);
    if (find == INVALID_HANDLE_VALUE)
        return entries;
    do {
        const wchar_t *n = data.cFileName;
        // Drops just "." and ".."; names such as ".git" or "..a" stay in the list.
        if (n[0] == L'.' && (n[1] == L'\0' || (n[1] == L'.' && n[2] == L'\0')))
            continue;
        const DWORD attributes = data.dwFileAttributes;
        // For a reparse point, dwReserved0 holds the tag that tells links from cloud placeholders.
        const bool link = IsLink(attributes, data.dwReserved0);
        Entry entry;
        entry.name = QString::fromWCharArray(n);
        entry.raw = EncodeFileName(entry.name);
        entry.key = LowerCodePoints(entry.name);
        entry.folder = !link && (attributes & FILE_ATTRIBUTE_DIRECTORY);
        entry.regular = !link && !(attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE));
        entry.passedOver = attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
        entries.push_back(std::move(entry));
    } while (::FindNextFileW(find, &data));
    ::FindClose(find);
    return entries;
}
#else
std::vector<Entry> ListFolder(const QString &, const QByteArray &encodedFolder)
{
    std::vector<Entry> entries;
    {
        // A folder that cannot be opened looks the same as an empty one, so the search goes on
        // with its neighbours.
        DIR *dir = ::opendir(encodedFolder.constData());
        if (!dir)
            return entries;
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
            // Some file systems do not fill in d_type, so the entry is looked up relative to the
            // open folder. Links are not followed, or a link to a folder would be entered. If the
            // lookup fails, the entry is reported as Other.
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
    return entries;
}
#endif

// The folder must end with "/". All matching entries of a folder are reported before the contents
// of its subfolders: with a/c.pas and b.pas and no mask, the order is a, b.pas, a/c.pas.
void Search(const QString &folder, const QByteArray &encodedFolder, const SearchRules &rules)
{
    // The listing is complete and closed before any subfolder is entered, so a deep tree does not
    // pile up open directory handles.
    std::vector<Entry> entries = ListFolder(folder, encodedFolder);
    std::sort(entries.begin(), entries.end(), [](const Entry &a, const Entry &b) {
        return NameOrderLess(a.key, a.raw, b.key, b.raw);
    });
    for (const Entry &entry : entries) {
#ifdef Q_OS_WIN
        // The mask was folded to upper case here, so the lower-case sort key cannot be used and
        // the name is folded again.
        const bool matches = !rules.mask || WildcardMatch(*rules.mask, MatchKey(entry.name));
#else
        const bool matches = !rules.mask || WildcardMatch(*rules.mask, entry.key);
#endif
        if (matches) {
            const FolderEntryType type = entry.regular ? FolderEntryType::RegularFile
                : entry.folder                         ? FolderEntryType::Folder
                                                       : FolderEntryType::Other;
            // The second argument is where the entry's own name starts: 4 for "src/a.pas" in
            // "src/".
            rules.found(folder + entry.name, folder.size(), type);
        }
    }
    if (!rules.lookInSubFolders)
        return;
    for (const Entry &entry : entries) {
        // Hidden folders and symlinks to folders are never searched.
        if (!entry.folder || entry.passedOver || entry.raw.startsWith('.'))
            continue;
        const QString path = folder + entry.name;
        if (rules.enter && !(*rules.enter)(path))
            continue;
        // The encoded path grows by the bytes as listed, so on Unix opendir gets the very name
        // that readdir returned.
        Search(path + u'/', encodedFolder + entry.raw + '/', rules);
    }
}

// The folder as the found paths start: with "/" appended unless it ends with one (on Windows
// after "\\" became "/", the one form Qt and the engine split paths at).
QString FolderRoot(const QString &folder)
{
#ifdef Q_OS_WIN
    const QString form = QDir::fromNativeSeparators(folder);
#else
    const QString &form = folder;
#endif
    return form.endsWith(u'/') ? form : form + u'/';
}

} // namespace

// Each byte that is not part of valid UTF-8 becomes one lone low surrogate, DC00 plus the byte: E9
// at the end of a name becomes DCE9. EncodeFileName turns it back into E9, so every name survives
// the round trip.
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
        // E2 82 AC starts with cp 2, then goes through 82 to 20AC. Bytes that can start no
        // sequence, such as a stray 80, C0 or FF, leave more at 0 and are refused below.
        if (c >= 0xC2 && c <= 0xDF) { more = 1; cp = c & 0x1F; least = 0x80; }
        else if (c >= 0xE0 && c <= 0xEF) { more = 2; cp = c & 0x0F; least = 0x800; }
        else if (c >= 0xF0 && c <= 0xF4) { more = 3; cp = c & 0x07; least = 0x10000; }
        // The lead byte and all its followers must lie inside the text; this keeps the loop below
        // from reading past the end.
        bool valid = c < 0x80 || (more > 0 && e - p > more);
        for (int i = 1; valid && i <= more; ++i) {
            valid = (p[i] & 0xC0) == 0x80;
            cp = cp << 6 | (p[i] & 0x3F);
        }
        // Refuses overlong forms and encoded surrogates. The latter keep the round trip
        // unambiguous: ED B3 A9 would otherwise decode to DCE9, the mark for a single byte E9.
        valid = valid && cp >= least && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF);
        if (!valid) {
            name.append(QChar(char16_t(0xDC00 + c)));
            // Steps over one byte only, so what follows is tried afresh: E2 41 gives DCE2 and then
            // "A".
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
            // The reverse of the mark set in DecodeFileName: DCE9 is written as the byte E9.
            raw.append(char(u - 0xDC00));
            continue;
        } else if (QChar::isSurrogate(u)) {
            // Any other lone surrogate has no UTF-8 form and is written as U+FFFD; such a name
            // does not come back the same.
            cp = 0xFFFD;
        }
        if (cp < 0x80) {
            raw.append(char(cp));
        } else if (cp < 0x800) {
            // For U+00E9 the upper bits give C3 and the lower six give A9.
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

#ifdef Q_OS_WIN

bool FileExists(const QString &path)
{
    DWORD attributes = 0;
    return TargetAttributes(path, attributes) && !(attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE));
}

bool DirectoryExists(const QString &path)
{
    DWORD attributes = 0;
    return TargetAttributes(path, attributes) && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// The system's own resolution (current folder, the drive's current folder for "C:name", the
// current drive for "\\name", "." and ".." folded, links kept), in Qt's "/" form: "C:/a/b",
// "//server/share/a".
QString AbsolutePath(const QString &path)
{
    QString native = QDir::toNativeSeparators(path);
    // A prefix that is already there is taken off, so that SystemPath can add it without doubling
    // it.
    if (native.startsWith(QLatin1String("\\\\?\\UNC\\")))
        native.replace(0, 8, QStringLiteral("\\\\"));
    else if (native.startsWith(QLatin1String("\\\\?\\")))
        native.remove(0, 4);
    const std::wstring in = native.toStdWString();
    std::wstring out(MAX_PATH, L'\0');
    DWORD length = ::GetFullPathNameW(in.c_str(), DWORD(out.size()), out.data(), nullptr);
    // When the buffer is too small, the answer is the size needed with the terminator, otherwise
    // the length without it. A path of 300 units answers 301, and after the resize 300.
    if (length >= out.size()) {
        out.resize(length);
        length = ::GetFullPathNameW(in.c_str(), DWORD(out.size()), out.data(), nullptr);
    }
    // The second call can still fail or need more room, since the current folder may change in
    // between; the path is then only tidied as text.
    if (length == 0 || length >= out.size())
        return QDir::cleanPath(QDir::fromNativeSeparators(native));
    return QDir::cleanPath(QDir::fromNativeSeparators(QString::fromWCharArray(out.data(), int(length))));
}

#else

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
    // Folds ".." as text without asking the file system: "a/../b" becomes "b" even where a is a
    // link to another place.
    return QDir::cleanPath(QDir::isAbsolutePath(path) ? path : QDir::currentPath() + u'/' + path);
}

#endif

// Must not return: the functions that open files rely on the throw, and would otherwise go on with
// a bad descriptor.
void RaiseFileOpenError(const QString &path, int errorNumber)
{
    throw EFOpenError(QStringLiteral("Cannot open file \"%1\". %2")
                          .arg(AbsolutePath(path), QString::fromLocal8Bit(std::strerror(errorNumber))));
}

#ifdef Q_OS_WIN

int OpenRegularFileForReading(const QString &path, qint64 *size)
{
    // Others may keep writing, renaming or deleting the file while it is read, as on Linux.
    const HANDLE h = ::CreateFileW(SystemPath(path).c_str(), GENERIC_READ,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                   FILE_FLAG_SEQUENTIAL_SCAN | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        RaiseSystemOpenError(path, ::GetLastError());
    BY_HANDLE_FILE_INFORMATION info {};
    // Every reason to refuse is collected here, with the last error read before CloseHandle can
    // change it. Folders get this far because backup semantics let them be opened.
    DWORD refusal = 0;
    if (!::GetFileInformationByHandle(h, &info))
        refusal = ::GetLastError();
    else if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        refusal = ERROR_ACCESS_DENIED; // what Windows itself answers for a folder opened as a file
    else if (::GetFileType(h) != FILE_TYPE_DISK)
        refusal = ERROR_NOT_SUPPORTED;
    if (refusal) {
        ::CloseHandle(h);
        RaiseSystemOpenError(path, refusal);
    }
    // On success the descriptor owns the handle, and closing the descriptor closes both. Only
    // after a failure is the handle still ours to close.
    const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(h), _O_RDONLY | _O_BINARY);
    if (fd < 0) {
        ::CloseHandle(h);
        RaiseFileOpenError(path, EMFILE);
    }
    // The high half is widened before the shift, as shifting a 32-bit value by 32 is undefined.
    // High 1 and low 0 give 4294967296.
    if (size)
        *size = qint64(quint64(info.nFileSizeHigh) << 32 | info.nFileSizeLow);
    return fd;
}

#else

int OpenRegularFileForReading(const QString &path, qint64 *size)
{
    // Non-blocking, so that opening a FIFO returns at once; it is then refused as not regular.
    int fd;
    // A signal may interrupt the call before anything is opened, so it is simply made again.
    do
        fd = ::open(EncodeFileName(path).constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    while (fd < 0 && errno == EINTR);
    if (fd < 0)
        RaiseFileOpenError(path, errno);
    // Asks about the open descriptor, not the path, so the file that is checked is the file that
    // is read even if the name is replaced meanwhile.
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        // Saved first, because close may overwrite errno.
        const int error = errno;
        ::close(fd);
        RaiseFileOpenError(path, error);
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        RaiseFileOpenError(path, S_ISDIR(st.st_mode) ? EISDIR : ENXIO);
    }
    // The size at the moment of opening; a file still being written may turn out longer or shorter
    // when read.
    if (size)
        *size = qint64(st.st_size);
    return fd;
}

#endif

// The key Search sorts by, lower case on every system. Upper case would give another order: "_"
// sorts before "a" but after "A".
std::u32string NameOrderKey(QStringView name)
{
    return LowerCodePoints(name);
}

bool NameOrderLess(const std::u32string &keyA, QByteArrayView rawA, const std::u32string &keyB, QByteArrayView rawB)
{
    if (keyA != keyB)
        return keyA < keyB;
    // "A.pas" and "a.pas" have the same key, so the bytes decide and "A.pas" comes first. Without
    // this the order could vary with the listing, as std::sort does not keep equal elements in
    // place.
    return rawA < rawB;
}

bool MaskMatches(QStringView mask, QStringView name)
{
    return WildcardMatch(MatchKey(mask), MatchKey(name));
}

void SearchFolderEntries(const QString &folder, const QString &mask, bool lookInSubFolders,
                         const std::function<void(const QString &, bool)> &found)
{
    const QString root = FolderRoot(folder);
    const std::u32string key = MatchKey(mask);
    // Narrows the entry type to a flag: folders, links and special files all arrive as false.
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
    const QString root = FolderRoot(folder);
    // An empty enterFolder is passed as null, because calling an empty std::function throws.
    Search(root, EncodeFileName(root), SearchRules{nullptr, true, found, enterFolder ? &enterFolder : nullptr});
}

// Folders and links that match the mask are reported too, and without the flag the callback cannot
// tell them from files.
void SearchFolder(const QString &folder, const QString &mask, bool lookInSubFolders,
                  const std::function<void(const QString &)> &found)
{
    SearchFolderEntries(folder, mask, lookInSubFolders, [&found](const QString &path, bool) { found(path); });
}

#ifdef Q_OS_WIN

namespace {

QString FromGitPath(const std::string &path)
{
    return DecodeFileName(QByteArrayView(path.data(), qsizetype(path.size())));
}

std::string ToGitPath(const QString &path)
{
    return EncodeFileName(QDir::fromNativeSeparators(path)).toStdString();
}

// Closes a handle of the system's on every way out.
struct HandleCloser
{
    // Set only after the handle has proved valid. A copy would close the same handle twice.
    HANDLE h;
    ~HandleCloser() { ::CloseHandle(h); }
};

} // namespace

// The final name with links resolved where the system can give it, in UTF-8 with "/"; empty when
// the path cannot be opened.
std::string RealPath(const std::string &path)
{
    if (path.empty())
        return {};
    const HANDLE h = ::CreateFileW(SystemPath(FromGitPath(path)).c_str(), 0,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                   FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return {};
    const HandleCloser closer{h};
    std::wstring out(MAX_PATH, L'\0');
    DWORD length = ::GetFinalPathNameByHandleW(h, out.data(), DWORD(out.size()), FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (length >= out.size()) {
        out.resize(length);
        length = ::GetFinalPathNameByHandleW(h, out.data(), DWORD(out.size()), FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    }
    if (length == 0 || length >= out.size()) {
        // Wine names no handle beyond 260 characters: the names as stored, links unresolved.
        const std::wstring name = SystemPath(FromGitPath(path));
        // The size query counts the terminator and the filling call does not, so success is
        // exactly one less: 301, then 300.
        length = ::GetLongPathNameW(name.c_str(), nullptr, 0);
        out.resize(length);
        if (length == 0 || ::GetLongPathNameW(name.c_str(), out.data(), length) != length - 1)
            return {};
        length -= 1;
    }
    QString real = QString::fromWCharArray(out.data(), int(length));
    if (real.startsWith(QLatin1String("\\\\?\\UNC\\")))
        real.replace(0, 8, QStringLiteral("\\\\"));
    else if (real.startsWith(QLatin1String("\\\\?\\")))
        real.remove(0, 4);
    return ToGitPath(real);
}

// A leading separator of either kind or a drive letter is enough, so "C:name" counts as absolute
// too.
bool IsAbsoluteGitPath(std::string_view path)
{
    const auto separator = [](char c) { return c == '/' || c == '\\'; };
    return (!path.empty() && separator(path[0]))
        || (path.size() >= 2 && path[1] == ':' && ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z')));
}

// A variable that is set but empty gives an empty string, which is different from one that is not
// set.
std::optional<std::string> EnvironmentPath(const char *name)
{
    if (!qEnvironmentVariableIsSet(name))
        return std::nullopt;
    return qEnvironmentVariable(name).toUtf8().toStdString();
}

bool PathEntryExists(const std::string &path)
{
    // The attributes of a link are its own: it is not followed.
    return ::GetFileAttributesW(SystemPath(FromGitPath(path)).c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Returns at most limit bytes, and a longer file is cut without notice. With followLinks false the
// link itself is opened and then refused by IsLink.
std::optional<std::string> ReadFileBytes(const std::string &path, size_t limit, bool followLinks)
{
    const HANDLE h = ::CreateFileW(SystemPath(FromGitPath(path)).c_str(), GENERIC_READ,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                   FILE_FLAG_SEQUENTIAL_SCAN | (followLinks ? 0 : FILE_FLAG_OPEN_REPARSE_POINT), nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return std::nullopt;
    const HandleCloser closer{h};
    FILE_ATTRIBUTE_TAG_INFO tag {};
    if (::GetFileType(h) != FILE_TYPE_DISK
        || !::GetFileInformationByHandleEx(h, FileAttributeTagInfo, &tag, sizeof tag)
        || (tag.FileAttributes & FILE_ATTRIBUTE_DIRECTORY) || IsLink(tag.FileAttributes, tag.ReparseTag))
        return std::nullopt;
    std::string content;
    char buffer[16384];
    while (content.size() < limit) {
        DWORD got = 0;
        // Never asks for more than the limit leaves: with 20000 the reads ask for 16384 and, if
        // that was filled, 3616.
        const DWORD want = DWORD(std::min(sizeof buffer, limit - content.size()));
        if (!::ReadFile(h, buffer, want, &got, nullptr))
            return std::nullopt;
        if (got == 0)
            break;
        content.append(buffer, got);
    }
    return content;
}

#else

std::string RealPath(const std::string &path)
{
    // With a null buffer realpath allocates the result, which must be freed. It fails when any
    // part of the path is missing.
    char *real = ::realpath(path.c_str(), nullptr);
    if (!real)
        return {};
    std::string out(real);
    std::free(real);
    return out;
}

bool IsAbsoluteGitPath(std::string_view path)
{
    return path.starts_with('/');
}

std::optional<std::string> EnvironmentPath(const char *name)
{
    const char *value = std::getenv(name);
    return value ? std::optional<std::string>(value) : std::nullopt;
}

// The entry itself is looked at, so a link whose target is gone still exists.
bool PathEntryExists(const std::string &path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

// O_NOFOLLOW concerns the last part of the path only; links among the folders above it are still
// followed.
std::optional<std::string> ReadFileBytes(const std::string &path, size_t limit, bool followLinks)
{
    // Non-blocking, so that a FIFO is never waited on; it is then refused as not regular.
    int fd;
    do
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | (followLinks ? 0 : O_NOFOLLOW));
    while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return std::nullopt;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return std::nullopt;
    }
    std::string content;
    char buffer[16384];
    while (content.size() < limit) {
        const ssize_t n = ::read(fd, buffer, std::min(sizeof buffer, limit - content.size()));
        // An interrupted read has taken nothing, so the loop goes on with what was gathered
        // before.
        if (n < 0 && errno == EINTR)
            continue;
        // A read error drops the part already read, so that a broken read is not taken for a short
        // file.
        if (n < 0) {
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0)
            break;
        content.append(buffer, size_t(n));
    }
    ::close(fd);
    return content;
}

#endif
