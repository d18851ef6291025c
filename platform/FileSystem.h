#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <functional>
#include <optional>
#include <string>
#include <string_view>

// Linux names are bytes and need not be UTF-8. Each byte that is not part of a valid UTF-8
// sequence travels in the QString as the lone surrogate U+DC80..U+DCFF of its value, so every
// name decoded can be opened again (QFile::decodeName would put U+FFFD in its place, and drops
// a leading U+FEFF).
QString DecodeFileName(QByteArrayView raw);
QByteArray EncodeFileName(QStringView name);

#ifdef Q_OS_WIN
// The form the wide file functions take at any length: absolute, "\" separators, behind the
// "\\?\" prefix (no 260-character limit); UNC paths as "\\?\UNC\server\share".
std::wstring SystemPath(const QString &path);
// The system's text for a Windows error code, without the final stop and line end.
QString SystemErrorText(unsigned long error);
#endif

// Paths as libgit2 takes them: bytes with "/" between names (on Windows UTF-8, backslashes accepted).
// The absolute path with symlinks (and on Windows junctions) resolved; empty when it does not exist.
std::string RealPath(const std::string &path);
// Absolute as git has it: from the root, or on Windows also from a drive ("C:").
bool IsAbsoluteGitPath(std::string_view path);
// Something is there, a link itself counting (a broken one too).
bool PathEntryExists(const std::string &path);
// A path held by an environment variable in the same form (on Windows the variable's text as
// UTF-8, not the ANSI bytes getenv gives); nothing when it is not set.
std::optional<std::string> EnvironmentPath(const char *name);
// The bytes of a regular file, at most `limit` of them; nothing when it cannot be opened or is no
// regular file, or is a link and `followLinks` is false.
std::optional<std::string> ReadFileBytes(const std::string &path, size_t limit, bool followLinks);

// A regular file, after following symlinks (folders, FIFOs, sockets, devices and broken links are not).
bool FileExists(const QString &path);
// A folder, after following symlinks.
bool DirectoryExists(const QString &path);
// Relative paths resolved against the current directory, "." and ".." folded, symlinks kept.
QString AbsolutePath(const QString &path);

// "Cannot open file "%s". %s" with the absolute path and the system's text for `errorNumber`.
[[noreturn]] void RaiseFileOpenError(const QString &path, int errorNumber);

// Opens a regular file for reading and returns its descriptor (and its size, if asked). Anything
// else is refused without blocking (a FIFO is never waited on) through RaiseFileOpenError.
int OpenRegularFileForReading(const QString &path, qint64 *size = nullptr);

// The folder search's name order: lower-case code points (NameOrderKey, made once per name),
// ties broken by the names' raw bytes. Git trees listed by a revision run sort by it too.
std::u32string NameOrderKey(QStringView name);
bool NameOrderLess(const std::u32string &keyA, QByteArrayView rawA, const std::u32string &keyB, QByteArrayView rawB);

// "*" (any run, also empty) and "?" (one character) against the whole name, without case.
bool MaskMatches(QStringView mask, QStringView name);

// Appends to `found`, depth first, every entry of `folder` whose name matches `mask` (whatever it
// is), in name order, then searches each subfolder the same way if `lookInSubFolders`. Hidden
// folders (name starting with ".") and symlinks to folders are not searched; a folder that cannot
// be listed yields nothing. Paths are the folder with "/" appended unless it ends with one.
void SearchFolder(const QString &folder, const QString &mask, bool lookInSubFolders,
                  const std::function<void(const QString &)> &found);
// The same search, also telling for each entry whether it was a plain regular file (no symlink)
// when the folder was listed, so a caller can spare itself a second look at it.
void SearchFolderEntries(const QString &folder, const QString &mask, bool lookInSubFolders,
                         const std::function<void(const QString &, bool regularFile)> &found);

enum class FolderEntryType : quint8 { RegularFile, Folder, Other };
// The same order and rules over every entry: `found` gets each entry's path, the index where its
// name starts and what it was when listed (Other: a symlink, special file or unknown). A
// subfolder is searched only if `enterFolder` (when set) agrees, given the folder's path.
void WalkFolder(const QString &folder,
                const std::function<void(const QString &path, qsizetype nameStart, FolderEntryType type)> &found,
                const std::function<bool(const QString &folderPath)> &enterFolder = {});
