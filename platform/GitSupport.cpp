/*
 * Opens the git work tree around a folder and tells "no repository here" from "a repository git
 * would refuse". OpenGitWorkTree resolves the folder, lets libgit2 search, and works out the root
 * and the folder's path below it. If libgit2 finds nothing, WhyGitRefuses repeats the search
 * upwards from the folder, with the helpers for ceilings, file systems, gitfiles and ownership. An
 * empty result means there is no work tree to use; a GitFailure carries a reason for the user.
 * Windows and POSIX have separate versions of the ownership, device and existence helpers, which
 * the shared search calls alike.
 */
#include "GitSupport.h"

#include "FileSystem.h"

#include <cerrno>
#include <cstdlib>
#include <string_view>
#include <vector>

#ifdef Q_OS_WIN
#include <aclapi.h>
#include <qt_windows.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

void EnsureGit()
{
    // A local static is initialised once, even when several threads arrive together, so each
    // function using libgit2 can call this first.
    static const int initialised = git_libgit2_init();
    (void)initialised;
}

QString GitErrorText()
{
    const git_error *error = git_error_last();
    return error && error->message ? QString::fromUtf8(error->message) : QStringLiteral("unknown git error");
}

void CheckGit(int result)
{
    // Only negative results are errors; libgit2 also returns positive values from calls that
    // succeed.
    if (result < 0)
        throw GitFailure{GitErrorText()};
}

std::string WithSlash(std::string path)
{
    // An empty path becomes "/", which OpenGitWorkTree has to rule out as a root.
    if (path.empty() || path.back() != '/')
        path += '/';
    return path;
}

namespace {

bool IsSameOrBelow(std::string_view path, std::string_view folder)
{
    // The slash test keeps "/a/bc" from counting as below "/a/b". The index is within the path:
    // equal strings were handled first, so a path that starts with the folder is longer than it.
    return path == folder || (path.starts_with(folder) && (folder.ends_with('/') || path[folder.size()] == '/'));
}

// The length of the root a real path starts with: "/", or on Windows "C:/" or "//server/share/".
size_t RootLength(std::string_view path)
{
#ifdef Q_OS_WIN
    if (path.starts_with("//")) {
        // In "//server/share/x" the slash after the server is at 8 and the one after the share at
        // 14, so the root is the first 15 characters. Without that last slash the whole path is
        // the root.
        const size_t share = path.find('/', 2);
        const size_t end = share == std::string_view::npos ? share : path.find('/', share + 1);
        return end == std::string_view::npos ? path.size() : end + 1;
    }
    return path.size() >= 3 && path[1] == ':' ? 3 : std::min<size_t>(path.size(), 1);
#else
    Q_UNUSED(path);
    return 1;
#endif
}

// "/a/b" gives "/a", and "/a" gives "/". A root gives itself, so a loop going upwards must test
// for the root to end.
std::string ParentOf(const std::string &path)
{
    const size_t root = RootLength(path);
    const size_t slash = path.rfind('/');
    return slash == std::string::npos || slash < root ? path.substr(0, root) : path.substr(0, slash);
}

std::string Joined(const std::string &folder, std::string_view name)
{
    return WithSlash(folder) + std::string(name);
}

// A small file's bytes; nothing when it cannot be read.
std::optional<std::string> ReadSmallFile(const std::string &path, size_t limit)
{
    return ReadFileBytes(path, limit, true);
}

QString Quoted(const std::string &path)
{
    return DecodeFileName(QByteArrayView(path.data(), qsizetype(path.size())));
}

std::string_view TrimmedLine(std::string_view text)
{
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
        text.remove_suffix(1);
    return text;
}

bool IsAccessibleFolder(const std::string &path)
{
#ifdef Q_OS_WIN
    return DirectoryExists(Quoted(path));
#else
    struct stat st {};
    // A folder this process may not enter counts as missing.
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
#endif
}

// What git takes for a repository's folder: objects and refs (in the common folder of a linked
// work tree's gitdir) and a HEAD naming a ref or a commit.
bool IsGitDirectory(const std::string &suspect)
{
    std::string common = suspect;
    // In a linked work tree's git folder this file names the common folder, mostly by a relative
    // path, which is taken from the folder holding the file.
    if (const std::optional<std::string> named = ReadSmallFile(Joined(suspect, "commondir"), 4096)) {
        const std::string_view line = TrimmedLine(*named);
        common = IsAbsoluteGitPath(line) ? std::string(line) : Joined(suspect, line);
    }
    if (!IsAccessibleFolder(Joined(common, "objects")) || !IsAccessibleFolder(Joined(common, "refs")))
        return false;
    // Read from the suspect folder itself, not the common one: each linked work tree has a HEAD of
    // its own.
    const std::string head = Joined(suspect, "HEAD");
#ifndef Q_OS_WIN
    // Git for Windows writes no symbolic HEAD link: there the file is read through any link.
    struct stat st {};
    if (::lstat(head.c_str(), &st) != 0)
        return false;
    // The link's text is judged, not the file it leads to, so a HEAD pointing to a branch without
    // commits still counts.
    if (S_ISLNK(st.st_mode)) {
        char target[4096];
        const ssize_t n = ::readlink(head.c_str(), target, sizeof target);
        // readlink adds no terminator, so the length it returns bounds the text.
        return n > 0 && std::string_view(target, size_t(n)).starts_with("refs/");
    }
#endif
    const std::optional<std::string> content = ReadSmallFile(head, 4096);
    if (!content)
        return false;
    std::string_view text = TrimmedLine(*content);
    if (text.starts_with("ref:")) {
        text.remove_prefix(4);
        while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
            text.remove_prefix(1);
        return text.starts_with("refs/");
    }
    // A detached HEAD holds a commit id: the first 40 characters must be lower-case hex digits. If
    // there is no other character at all, the search gives npos, which passes as well. What
    // follows the 40 is not looked at.
    return text.size() >= 40 && text.find_first_not_of("0123456789abcdef") >= 40;
}

#ifdef Q_OS_WIN

// The SID of the token's user, in `storage`.
PSID TokenUserSid(HANDLE token, std::vector<char> &storage)
{
    DWORD size = 0;
    ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    // The first call only asks for the size. The returned SID points into `storage`, which must
    // therefore outlive its use.
    storage.resize(size);
    if (size == 0 || !::GetTokenInformation(token, TokenUser, storage.data(), size, &size))
        return nullptr;
    return reinterpret_cast<TOKEN_USER *>(storage.data())->User.Sid;
}

// As git for Windows has it: owned by the current user, or by the Administrators group when the
// current user belongs to it.
bool OwnedByCurrentUser(const std::string &path)
{
    // Points into `descriptor`, so the descriptor is freed only after the last comparison.
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    const std::wstring name = SystemPath(Quoted(path));
    if (::GetNamedSecurityInfoW(name.c_str(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr,
                                nullptr, &descriptor) != ERROR_SUCCESS)
        return false;
    bool owned = false;
    HANDLE token = nullptr;
    if (::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) {
        std::vector<char> storage;
        const PSID user = TokenUserSid(token, storage);
        owned = user && ::EqualSid(owner, user);
        ::CloseHandle(token);
    }
    if (!owned && ::IsWellKnownSid(owner, WinBuiltinAdministratorsSid)) {
        BOOL member = FALSE;
        owned = ::CheckTokenMembership(nullptr, owner, &member) && member;
    }
    ::LocalFree(descriptor);
    return owned;
}

// What tells file systems apart on the way up: the volume's serial number.
std::optional<quint64> FolderDevice(const std::string &path)
{
    // No access rights are needed to ask for the volume, and without FILE_FLAG_BACKUP_SEMANTICS
    // Windows does not open a folder.
    const HANDLE h = ::CreateFileW(SystemPath(Quoted(path)).c_str(), 0,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                   FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return std::nullopt;
    BY_HANDLE_FILE_INFORMATION info {};
    const bool known = ::GetFileInformationByHandle(h, &info);
    ::CloseHandle(h);
    if (!known)
        return std::nullopt;
    return info.dwVolumeSerialNumber;
}

// Whether the path names something, links followed; `folder` tells whether it is a folder.
bool Exists(const std::string &path, bool &folder)
{
    folder = DirectoryExists(Quoted(path));
    return folder || FileExists(Quoted(path));
}

constexpr char CeilingSeparator = ';';

#else

bool OwnedByCurrentUser(const std::string &path)
{
    struct stat st {};
    // For a link this gives the owner of the link itself, not of its target.
    if (::lstat(path.c_str(), &st) != 0)
        return false;
    uid_t user = ::geteuid();
    // As git has it: root acting for a sudo caller stands for that caller.
    if (user == 0) {
        if (const char *sudo = std::getenv("SUDO_UID"); sudo && *sudo) {
            char *end = nullptr;
            const unsigned long id = std::strtoul(sudo, &end, 10);
            // Taken only if the whole value is a number: "1000" is, while "1000x" leaves the user
            // as root.
            if (end && !*end)
                user = uid_t(id);
        }
    }
    return st.st_uid == user;
}

std::optional<quint64> FolderDevice(const std::string &path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return std::nullopt;
    return quint64(st.st_dev);
}

bool Exists(const std::string &path, bool &folder)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return false;
    folder = S_ISDIR(st.st_mode);
    return true;
}

constexpr char CeilingSeparator = ':';

#endif

std::vector<std::string> Ceilings()
{
    std::vector<std::string> ceilings;
    const std::optional<std::string> value = EnvironmentPath("GIT_CEILING_DIRECTORIES");
    if (!value)
        return ceilings;
    const std::string_view all(*value);
    // The last entry has no separator after it, so it runs to the end of the text; `start` then
    // lies one past that end and the loop stops.
    for (size_t start = 0; start <= all.size();) {
        size_t end = all.find(CeilingSeparator, start);
        if (end == std::string_view::npos)
            end = all.size();
        const std::string entry(all.substr(start, end - start));
        if (IsAbsoluteGitPath(entry)) {
            // Ceilings are compared with a resolved folder, so they are resolved too. One that
            // cannot be resolved is kept as written.
            const std::string real = RealPath(entry);
            ceilings.push_back(real.empty() ? entry : real);
        }
        start = end + 1;
    }
    return ceilings;
}

// Why git would refuse the repository that libgit2 did not find from `folder`, found the way git
// searches (the messages are git's own); nothing when git would find no repository either.
std::optional<QString> WhyGitRefuses(const std::string &folder)
{
    const std::vector<std::string> ceilings = Ceilings();
    const std::optional<quint64> start = FolderDevice(folder);
    if (!start)
        return std::nullopt;
    for (std::string dir = folder;; dir = ParentOf(dir)) {
        for (const std::string &ceiling : ceilings) {
            // A ceiling above the folder ends the search on reaching it, before it is looked at.
            // With the ceiling "/home" and the folder "/home/u/p", the search covers "/home/u/p"
            // and "/home/u". A ceiling equal to the starting folder sets no limit.
            if (folder != ceiling && IsSameOrBelow(folder, ceiling) && IsSameOrBelow(ceiling, dir))
                return std::nullopt;
        }
        // The search stays on the file system it began on; a parent whose device cannot be read
        // ends it too.
        if (FolderDevice(dir) != start)
            return std::nullopt;
        const std::string dotGit = Joined(dir, ".git");
        bool dotGitIsFolder = false;
        if (Exists(dotGit, dotGitIsFolder)) {
            std::string gitDir = dotGit;
            std::string gitFile;
            // A .git that is a file points to the real git folder elsewhere. Each fault in it is
            // reported at once, whereas a .git folder that is no repository is passed over and the
            // search goes on in the parent.
            if (!dotGitIsFolder) {
                gitFile = dotGit;
                const std::optional<std::string> content = ReadSmallFile(dotGit, 1 << 20);
                if (!content)
                    return QStringLiteral("error reading %1").arg(Quoted(dotGit));
                const std::string_view text = TrimmedLine(*content);
                if (!text.starts_with("gitdir: "))
                    return QStringLiteral("invalid gitfile format: %1").arg(Quoted(dotGit));
                const std::string_view named = text.substr(8);
                if (named.empty())
                    return QStringLiteral("no path in gitfile: %1").arg(Quoted(dotGit));
                // A relative path is taken from the folder that holds the .git file.
                gitDir = IsAbsoluteGitPath(named) ? std::string(named) : Joined(dir, named);
                if (!IsGitDirectory(gitDir))
                    return QStringLiteral("not a git repository: %1").arg(Quoted(gitDir));
            } else if (!IsGitDirectory(gitDir)) {
                gitDir.clear();
            }
            if (!gitDir.empty()) {
                // The gitfile, if there is one, the work tree folder and the git folder must all
                // belong to the user; one foreign owner is enough to refuse.
                if ((!gitFile.empty() && !OwnedByCurrentUser(gitFile)) || !OwnedByCurrentUser(dir)
                    || !OwnedByCurrentUser(gitDir))
                    return QStringLiteral("detected dubious ownership in repository at '%1'").arg(Quoted(dir));
                // Git takes it, libgit2 does not: its own words are all there is.
                return GitErrorText();
            }
        }
        // The root has now been searched, and as its parent is itself, the loop would not end
        // without this.
        if (dir.size() <= RootLength(dir))
            return std::nullopt;
    }
}

} // namespace

std::optional<GitWorkTree> OpenGitWorkTree(const std::string &folder)
{
    const std::string realFolder = RealPath(folder);
    if (realFolder.empty())
        return std::nullopt;
    EnsureGit();
    git_repository *raw = nullptr;
    const std::optional<std::string> ceilings = EnvironmentPath("GIT_CEILING_DIRECTORIES");
    const int opened = git_repository_open_ext(&raw, realFolder.c_str(), 0, ceilings ? ceilings->c_str() : nullptr);
    GitWorkTree tree;
    tree.repository = Git::Repository(raw);
    if (opened == GIT_ENOTFOUND) {
        // Called before the error is cleared, because its answer may be libgit2's last message.
        const std::optional<QString> refusal = WhyGitRefuses(realFolder);
        git_error_clear();
        if (refusal)
            throw GitFailure{*refusal};
        return std::nullopt;
    }
    CheckGit(opened);
    // A bare repository has no work tree, so there would be no path to resolve below.
    if (git_repository_is_bare(raw))
        return std::nullopt;
    tree.root = WithSlash(RealPath(git_repository_workdir(raw)));
    // Both paths end in a slash, so "/r/ab" is not taken to be below "/r/a". With the root "/r/"
    // and the folder "/r/src" the rest is "src/"; for the root itself it is empty.
    const std::string counted = WithSlash(realFolder);
    // A length of 1 means that the root could not be resolved, or is "/" itself; neither is
    // accepted.
    if (tree.root.size() <= 1 || !counted.starts_with(tree.root))
        return std::nullopt;
    tree.folderPath = counted.substr(tree.root.size());
    // Inside a repository's own folder git lists nothing.
    const std::string gitDir = RealPath(git_repository_path(raw));
    // The rest ends in a slash, so ".git/" matches that folder but not ".github/". The last test
    // covers a git folder that has another name or place.
    if (tree.folderPath.starts_with(".git/") || tree.folderPath.find("/.git/") != std::string::npos
        || (!gitDir.empty() && IsSameOrBelow(realFolder, gitDir)))
        return std::nullopt;
    return tree;
}
