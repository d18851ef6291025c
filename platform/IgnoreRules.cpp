#include "IgnoreRules.h"

#include "Exceptions.h"
#include "FileSystem.h"

#include <git2.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef Q_OS_WIN
#include <QDir>
#include <io.h>
#include <qt_windows.h>
#endif

// libgit2 reads the repository (work tree, index, configured exclude file) and the patterns are matched
// here: on 100,000 files a libgit2 status walk cost 13-19 us a file and git_ignore_path_is_ignored 46 us.

namespace {

using Byte = unsigned char;

bool IsUpper(Byte c) { return c >= 'A' && c <= 'Z'; }
bool IsLower(Byte c) { return c >= 'a' && c <= 'z'; }
bool IsDigit(Byte c) { return c >= '0' && c <= '9'; }
Byte ToLower(Byte c) { return IsUpper(c) ? Byte(c + 32) : c; }
Byte ToUpper(Byte c) { return IsLower(c) ? Byte(c - 32) : c; }
bool IsGlobSpecial(Byte c) { return c == '*' || c == '?' || c == '[' || c == '\\'; }

// The character classes git knows inside brackets, over ASCII as git's own ctype has them.
enum class ClassResult { Unknown, In, Out };
ClassResult InClass(std::string_view name, Byte c, bool fold)
{
    const bool alpha = IsUpper(c) || IsLower(c);
    bool in;
    if (name == "alnum") in = alpha || IsDigit(c);
    else if (name == "alpha") in = alpha;
    else if (name == "blank") in = c == ' ' || c == '\t';
    else if (name == "cntrl") in = c < 0x20 || c == 0x7f;
    else if (name == "digit") in = IsDigit(c);
    else if (name == "graph") in = c > 0x20 && c < 0x7f;
    else if (name == "lower") in = IsLower(c) || (fold && IsUpper(c));
    else if (name == "print") in = c >= 0x20 && c < 0x7f;
    else if (name == "punct") in = c > 0x20 && c < 0x7f && !alpha && !IsDigit(c);
    else if (name == "space") in = c == ' ' || (c >= '\t' && c <= '\r');
    else if (name == "upper") in = IsUpper(c) || (fold && IsLower(c));
    else if (name == "xdigit") in = IsDigit(c) || (ToLower(c) >= 'a' && ToLower(c) <= 'f');
    else return ClassResult::Unknown;
    return in ? ClassResult::In : ClassResult::Out;
}

// gitignore globbing over bytes: '*', '?' and brackets stop at '/', a "**" between slashes (or at
// either end) crosses them. The two abort results cut the backtracking short, so a pattern with many
// stars stays polynomial.
enum class Wild { Match, NoMatch, AbortAll, AbortToStarStar };

class Glob
{
public:
    Glob(std::string_view pattern, bool fold)
        : m_start(reinterpret_cast<const Byte *>(pattern.data()))
        , m_end(m_start + pattern.size())
        , m_fold(fold)
    {
    }

    bool matches(std::string_view text) const
    {
        const auto *t = reinterpret_cast<const Byte *>(text.data());
        return match(m_start, t, t + text.size()) == Wild::Match;
    }

private:
    Byte fold(Byte c) const { return m_fold ? ToLower(c) : c; }

    Wild match(const Byte *p, const Byte *t, const Byte *te) const
    {
        for (; p < m_end; ++p, ++t) {
            Byte pc = *p;
            if (t == te && pc != '*')
                return Wild::AbortAll;
            const Byte tc = t < te ? fold(*t) : 0;
            switch (pc) {
            case '\\':
                if (++p == m_end)
                    return Wild::AbortAll;
                pc = *p;
                [[fallthrough]];
            default:
                if (fold(pc) != tc)
                    return Wild::NoMatch;
                break;
            case '?':
                if (tc == '/')
                    return Wild::NoMatch;
                break;
            case '[': {
                const Wild result = bracket(p, tc);
                if (result != Wild::Match)
                    return result;
                break;
            }
            case '*':
                return star(p, t, te);
            }
        }
        return t == te ? Wild::Match : Wild::NoMatch;
    }

    // `p` is at '[' and is left at the closing ']'.
    Wild bracket(const Byte *&p, Byte tc) const
    {
        if (++p == m_end)
            return Wild::AbortAll;
        const bool negated = *p == '!' || *p == '^';
        if (negated && ++p == m_end)
            return Wild::AbortAll;
        bool matched = false;
        Byte previous = 0;
        for (bool first = true;; ++p, first = false) {
            if (p == m_end)
                return Wild::AbortAll;
            Byte c = *p;
            if (c == ']' && !first)
                break;
            if (c == '\\') {
                if (++p == m_end)
                    return Wild::AbortAll;
                c = *p;
                matched = matched || fold(c) == tc;
            } else if (c == '-' && previous && p + 1 < m_end && p[1] != ']') {
                Byte high = *++p;
                if (high == '\\') {
                    if (++p == m_end)
                        return Wild::AbortAll;
                    high = *p;
                }
                matched = matched || (tc >= previous && tc <= high)
                          || (m_fold && IsLower(tc) && ToUpper(tc) >= previous && ToUpper(tc) <= high);
                c = 0;
            } else if (c == '[' && p + 1 < m_end && p[1] == ':') {
                const Byte *nameStart = p + 2;
                const Byte *close = nameStart;
                while (close < m_end && *close != ']')
                    ++close;
                if (close == m_end)
                    return Wild::AbortAll;
                if (close == nameStart || close[-1] != ':') {
                    // Not "[:name:]": the '[' is an ordinary member.
                    matched = matched || tc == '[';
                } else {
                    const std::string_view name(reinterpret_cast<const char *>(nameStart),
                                                size_t(close - 1 - nameStart));
                    const ClassResult in = InClass(name, tc, m_fold);
                    if (in == ClassResult::Unknown)
                        return Wild::AbortAll;
                    matched = matched || in == ClassResult::In;
                    p = close;
                    c = 0;
                }
            } else {
                matched = matched || fold(c) == tc;
            }
            previous = c;
        }
        return matched == negated || tc == '/' ? Wild::NoMatch : Wild::Match;
    }

    Wild star(const Byte *p, const Byte *t, const Byte *te) const
    {
        const Byte *rest = p + 1;
        bool crossesSlash = false;
        if (rest < m_end && *rest == '*') {
            while (rest < m_end && *rest == '*')
                ++rest;
            const bool openBefore = p == m_start || p[-1] == '/';
            const bool openAfter = rest == m_end || *rest == '/'
                                   || (*rest == '\\' && rest + 1 < m_end && rest[1] == '/');
            if (openBefore && openAfter) {
                // "**/" may stand for no folder at all.
                if (rest < m_end && *rest == '/' && match(rest + 1, t, te) == Wild::Match)
                    return Wild::Match;
                crossesSlash = true;
            }
        }
        if (rest == m_end)
            return crossesSlash || !std::memchr(t, '/', size_t(te - t)) ? Wild::Match : Wild::NoMatch;
        if (!crossesSlash && *rest == '/') {
            const auto *slash = static_cast<const Byte *>(std::memchr(t, '/', size_t(te - t)));
            return slash ? match(rest + 1, slash + 1, te) : Wild::NoMatch;
        }
        while (t < te) {
            if (!IsGlobSpecial(*rest)) {
                // The text up to the next occurrence of a literal belongs to the star.
                const Byte want = fold(*rest);
                while (t < te && (crossesSlash || *t != '/') && fold(*t) != want)
                    ++t;
                // Not in the rest of the text (or of this name): no earlier star can do better.
                if (t == te)
                    return Wild::AbortAll;
                if (fold(*t) != want)
                    return Wild::AbortToStarStar;
            }
            const Wild result = match(rest, t, te);
            if (result != Wild::NoMatch) {
                if (!crossesSlash || result != Wild::AbortToStarStar)
                    return result;
            } else if (!crossesSlash && *t == '/') {
                return Wild::AbortToStarStar;
            }
            ++t;
        }
        return Wild::AbortAll;
    }

    const Byte *m_start;
    const Byte *m_end;
    bool m_fold;
};

struct Pattern
{
    enum class Kind { Literal, Suffix, Glob };

    std::string text; // without '!', a leading '/' and a trailing '/'
    std::string suffix; // for Kind::Suffix: what follows the leading '*'
    Kind kind = Kind::Glob;
    bool negative = false;
    bool folderOnly = false;
    bool nameOnly = false; // no '/' inside: matched against the last name, at any depth

    // `relative`: the path below the folder of the pattern's list.
    bool matches(std::string_view relative, std::string_view name, bool isFolder, bool fold) const
    {
        if (folderOnly && !isFolder)
            return false;
        const std::string_view subject = nameOnly ? name : relative;
        switch (kind) {
        case Kind::Literal:
            if (!fold)
                return subject == text;
            break;
        case Kind::Suffix:
            if (!fold)
                return subject.ends_with(suffix);
            break;
        case Kind::Glob:
            break;
        }
        return Glob(text, fold).matches(subject);
    }
};

// Trailing blanks go unless escaped with a backslash; blank lines and comments make no pattern.
bool ParsePattern(std::string_view line, Pattern &out)
{
    size_t keep = 0;
    for (size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '\\') {
            ++i;
            keep = std::min(i + 1, line.size());
        } else if (line[i] != ' ') {
            keep = i + 1;
        }
    }
    line = line.substr(0, keep);
    if (line.empty() || line[0] == '#')
        return false;
    Pattern pattern;
    if (line[0] == '!') {
        pattern.negative = true;
        line.remove_prefix(1);
    }
    if (!line.empty() && line.back() == '/') {
        pattern.folderOnly = true;
        line.remove_suffix(1);
    }
    pattern.nameOnly = line.find('/') == std::string_view::npos;
    if (!line.empty() && line[0] == '/')
        line.remove_prefix(1);
    if (line.empty())
        return false;
    pattern.text = std::string(line);
    const auto special = [](char c) { return IsGlobSpecial(Byte(c)); };
    if (std::none_of(line.begin(), line.end(), special)) {
        pattern.kind = Pattern::Kind::Literal;
    } else if (pattern.nameOnly && line[0] == '*' && std::none_of(line.begin() + 1, line.end(), special)) {
        pattern.kind = Pattern::Kind::Suffix;
        pattern.suffix = std::string(line.substr(1));
    }
    out = std::move(pattern);
    return true;
}

std::vector<Pattern> ParsePatterns(std::string_view content)
{
    if (content.starts_with("\xEF\xBB\xBF"))
        content.remove_prefix(3);
    std::vector<Pattern> patterns;
    while (!content.empty()) {
        const size_t end = content.find('\n');
        std::string_view line = content.substr(0, end);
        content.remove_prefix(end == std::string_view::npos ? content.size() : end + 1);
        if (line.ends_with('\r'))
            line.remove_suffix(1);
        Pattern pattern;
        if (ParsePattern(line, pattern))
            patterns.push_back(std::move(pattern));
    }
    return patterns;
}

// A file of patterns that cannot be read holds none, as git has it. Git does not follow a
// symlinked .gitignore inside the work tree.
std::vector<Pattern> ReadPatterns(const std::string &path, bool followLinks)
{
#ifdef Q_OS_WIN
    // Not following a link means opening the link itself, which is no file of patterns.
    const HANDLE h = ::CreateFileW(SystemPath(DecodeFileName(path)).c_str(), GENERIC_READ,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                   followLinks ? 0 : FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return {};
    BY_HANDLE_FILE_INFORMATION info {};
    const int fd = ::GetFileInformationByHandle(h, &info)
            && !(info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT))
        ? ::_open_osfhandle(reinterpret_cast<intptr_t>(h), _O_RDONLY | _O_BINARY)
        : -1;
    if (fd < 0) {
        ::CloseHandle(h);
        return {};
    }
#else
    int fd;
    do
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | (followLinks ? 0 : O_NOFOLLOW));
    while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return {};
#endif
    std::string content;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        char buffer[16384];
        for (;;) {
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            content.append(buffer, size_t(n));
        }
    }
    ::close(fd);
    return ParsePatterns(content);
}

enum class Verdict { None, Ignored, Kept };

// The last pattern that matches decides.
Verdict Decide(const std::vector<Pattern> &patterns, std::string_view relative, std::string_view name,
               bool isFolder, bool fold)
{
    for (auto it = patterns.rbegin(); it != patterns.rend(); ++it) {
        if (it->matches(relative, name, isFolder, fold))
            return it->negative ? Verdict::Kept : Verdict::Ignored;
    }
    return Verdict::None;
}

// Why a user's pattern can never match, or nothing when it can.
QString PatternFault(std::string_view text)
{
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\') {
            if (++i == text.size())
                return QStringLiteral("it ends in a lone backslash");
        } else if (text[i] == '[') {
            size_t j = i + 1;
            if (j < text.size() && (text[j] == '!' || text[j] == '^'))
                ++j;
            bool first = true;
            for (;; ++j, first = false) {
                if (j >= text.size())
                    return QStringLiteral("a \"[\" has no closing \"]\"");
                if (text[j] == ']' && !first)
                    break;
                if (text[j] == '\\') {
                    ++j;
                } else if (text[j] == '[' && j + 1 < text.size() && text[j + 1] == ':') {
                    const size_t close = text.find(']', j + 2);
                    if (close == std::string_view::npos)
                        return QStringLiteral("a \"[\" has no closing \"]\"");
                    if (close > j + 2 && text[close - 1] == ':') {
                        const std::string_view name = text.substr(j + 2, close - 1 - (j + 2));
                        if (InClass(name, 'a', false) == ClassResult::Unknown)
                            return QStringLiteral("\"[:%1:]\" is not a character class")
                                .arg(QString::fromUtf8(name.data(), qsizetype(name.size())));
                        j = close;
                    }
                }
            }
            i = j;
        }
    }
    return {};
}

Pattern ParseExclude(const QString &glob)
{
    const QByteArray raw = EncodeFileName(glob);
    const std::string_view line(raw.constData(), size_t(raw.size()));
    QString fault;
    Pattern pattern;
    if (line.find_first_not_of(' ') == std::string_view::npos)
        fault = QStringLiteral("it is empty");
    else if (line[0] == '#')
        fault = QStringLiteral("a \"#\" at the start makes a comment; write \"\\#\" for the character");
    else if (line.find_first_of("\n\r") != std::string_view::npos)
        fault = QStringLiteral("it holds a line break");
    else if (!ParsePattern(line, pattern))
        fault = QStringLiteral("it names no path");
    else
        fault = PatternFault(pattern.text);
    if (!fault.isEmpty())
        throw EVntoError(QStringLiteral("Invalid exclude pattern \"%1\": %2.").arg(glob, fault));
    return pattern;
}

void EnsureLibgit2()
{
    static const int initialised = git_libgit2_init();
    (void)initialised;
}

struct RepositoryDeleter
{
    void operator()(git_repository *repo) const { git_repository_free(repo); }
};
using Repository = std::unique_ptr<git_repository, RepositoryDeleter>;

struct ConfigDeleter
{
    void operator()(git_config *config) const { git_config_free(config); }
};

QString LastGitError()
{
    const git_error *error = git_error_last();
    return error && error->message ? QString::fromUtf8(error->message) : QStringLiteral("unknown error");
}

// Thrown while reading a repository; the caller words it for the user.
struct GitFailure
{
    QString message;
};

void Check(int result)
{
    if (result < 0)
        throw GitFailure{LastGitError()};
}

std::string RealPath(const std::string &path)
{
#ifdef Q_OS_WIN
    // The system's final name of the folder, links resolved, in the "C:/a" form used here.
    const HANDLE h = ::CreateFileW(SystemPath(DecodeFileName(path)).c_str(), 0,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                   FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return {};
    std::wstring name(MAX_PATH, L'\0');
    DWORD length = ::GetFinalPathNameByHandleW(h, name.data(), DWORD(name.size()), FILE_NAME_NORMALIZED);
    if (length >= name.size()) {
        name.resize(length);
        length = ::GetFinalPathNameByHandleW(h, name.data(), DWORD(name.size()), FILE_NAME_NORMALIZED);
    }
    ::CloseHandle(h);
    if (length == 0 || length >= name.size())
        return {};
    return EncodeFileName(AbsolutePath(QString::fromWCharArray(name.data(), int(length)))).toStdString();
#else
    char *real = ::realpath(path.c_str(), nullptr);
    if (!real)
        return {};
    std::string out(real);
    std::free(real);
    return out;
#endif
}

std::string WithSlash(std::string path)
{
    if (path.empty() || path.back() != '/')
        path += '/';
    return path;
}

using PathList = std::vector<std::string_view>; // sorted bytewise

bool Holds(const PathList &list, std::string_view path)
{
    return std::binary_search(list.begin(), list.end(), path);
}

struct IndexDeleter
{
    void operator()(git_index *index) const { git_index_free(index); }
};

// One work tree: what its index tracks and its repository-wide patterns.
struct WorkTree
{
    std::string root; // absolute, symlinks resolved, with a trailing '/'
    std::unique_ptr<git_index, IndexDeleter> index; // holds the paths below
    PathList tracked; // relative to the root: files and submodules
    PathList submodules;
    std::vector<Pattern> infoExclude;
    std::vector<Pattern> excludesFile;
    bool ignoreCase = false;
};

bool EnvironmentFlag(const char *name)
{
    const char *value = std::getenv(name);
    if (!value || !*value)
        return false;
    const std::string_view text(value);
    return text != "0" && text != "false" && text != "no" && text != "off";
}

// The repository's settings as git would read them: libgit2 does not know git's
// GIT_CONFIG_GLOBAL and GIT_CONFIG_NOSYSTEM, so with either set the files are named here.
git_config *OpenConfig(git_repository *repo)
{
    git_config *config = nullptr;
    const char *global = std::getenv("GIT_CONFIG_GLOBAL");
    const bool noSystem = EnvironmentFlag("GIT_CONFIG_NOSYSTEM");
    if (!global && !noSystem) {
        Check(git_repository_config_snapshot(&config, repo));
        return config;
    }
    Check(git_config_new(&config));
    std::unique_ptr<git_config, ConfigDeleter> owner(config);
    const auto add = [config, repo](const char *path, git_config_level_t level) {
        if (path && *path)
            Check(git_config_add_file_ondisk(config, path, level, repo, 0));
    };
    const auto addFound = [&add](int (*find)(git_buf *), git_config_level_t level) {
        git_buf path = GIT_BUF_INIT;
        if (find(&path) == 0)
            add(path.ptr, level);
        git_buf_dispose(&path);
    };
    if (!noSystem)
        addFound(git_config_find_system, GIT_CONFIG_LEVEL_SYSTEM);
    if (global) {
        add(global, GIT_CONFIG_LEVEL_GLOBAL);
    } else {
        addFound(git_config_find_xdg, GIT_CONFIG_LEVEL_XDG);
        addFound(git_config_find_global, GIT_CONFIG_LEVEL_GLOBAL);
    }
    add((WithSlash(git_repository_commondir(repo)) + "config").c_str(), GIT_CONFIG_LEVEL_LOCAL);
    git_error_clear();
    return owner.release();
}

std::unique_ptr<WorkTree> LoadWorkTree(git_repository *repo, std::string root)
{
    auto tree = std::make_unique<WorkTree>();
    tree->root = std::move(root);

    git_index *index = nullptr;
    Check(git_repository_index(&index, repo));
    tree->index.reset(index);
    const size_t count = git_index_entrycount(index);
    tree->tracked.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        const git_index_entry *entry = git_index_get_byindex(index, i);
        tree->tracked.emplace_back(entry->path);
        if ((entry->mode & 0170000) == 0160000)
            tree->submodules.emplace_back(entry->path);
    }
    // An index of a case-insensitive repository is ordered without case.
    if (!std::is_sorted(tree->tracked.begin(), tree->tracked.end()))
        std::sort(tree->tracked.begin(), tree->tracked.end());
    std::sort(tree->submodules.begin(), tree->submodules.end());

    const std::unique_ptr<git_config, ConfigDeleter> config(OpenConfig(repo));
    git_config *rawConfig = config.get();
    int ignoreCase = 0;
    if (git_config_get_bool(&ignoreCase, rawConfig, "core.ignorecase") == 0)
        tree->ignoreCase = ignoreCase != 0;
    git_buf excludesPath = GIT_BUF_INIT;
    if (git_config_get_path(&excludesPath, rawConfig, "core.excludesfile") == 0) {
        tree->excludesFile = ReadPatterns(excludesPath.ptr, true);
        git_buf_dispose(&excludesPath);
    } else {
        // Git's default place for it.
        const char *xdg = std::getenv("XDG_CONFIG_HOME");
        const char *home = std::getenv("HOME");
        if (xdg && *xdg)
            tree->excludesFile = ReadPatterns(std::string(xdg) + "/git/ignore", true);
        else if (home && *home)
            tree->excludesFile = ReadPatterns(std::string(home) + "/.config/git/ignore", true);
    }
    git_error_clear();
    tree->infoExclude = ReadPatterns(WithSlash(git_repository_commondir(repo)) + "info/exclude", true);
    return tree;
}

// What is known of one folder on the way down.
struct FolderState
{
    const FolderState *parent = nullptr; // nullptr at a work tree's root
    const WorkTree *tree = nullptr;
    std::string treePath; // relative to the tree's root, with a trailing '/' unless it is the root
    std::vector<Pattern> patterns; // its .gitignore
    bool ignored = false; // ignored itself but entered for its tracked files: nothing else inside counts
    PathList trackedNames; // tracked entries right inside
    PathList trackedFolders; // subfolders holding tracked entries

    // Per folder rather than one set of every path: the lookups stay within a few cache lines.
    void collectTracked()
    {
        const PathList &all = tree->tracked;
        auto it = std::lower_bound(all.begin(), all.end(), std::string_view(treePath));
        while (it != all.end() && it->starts_with(treePath)) {
            const std::string_view rest = it->substr(treePath.size());
            const size_t slash = rest.find('/');
            if (slash == std::string_view::npos) {
                trackedNames.push_back(rest);
                ++it;
                continue;
            }
            trackedFolders.push_back(rest.substr(0, slash));
            // Past the subfolder's entries: '0' follows '/'.
            const std::string next = treePath + std::string(rest.substr(0, slash)) + '0';
            it = std::lower_bound(it, all.end(), std::string_view(next));
        }
    }

    Verdict evaluate(std::string_view treeRelative, std::string_view name, bool isFolder) const
    {
        const bool fold = tree->ignoreCase;
        for (const FolderState *level = this; level; level = level->parent) {
            if (level->patterns.empty())
                continue;
            const Verdict verdict = Decide(level->patterns, treeRelative.substr(level->treePath.size()), name,
                                           isFolder, fold);
            if (verdict != Verdict::None)
                return verdict;
        }
        const Verdict verdict = Decide(tree->infoExclude, treeRelative, name, isFolder, fold);
        return verdict != Verdict::None ? verdict : Decide(tree->excludesFile, treeRelative, name, isFolder, fold);
    }
};

bool HasGitEntry(const std::string &folder)
{
#ifdef Q_OS_WIN
    return ::GetFileAttributesW(SystemPath(DecodeFileName(folder + "/.git")).c_str()) != INVALID_FILE_ATTRIBUTES;
#else
    struct stat st {};
    return ::lstat((folder + "/.git").c_str(), &st) == 0;
#endif
}

struct StringHash
{
    using is_transparent = void;
    size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
};

// ASCII paths, the usual case, are encoded without an allocation.
std::string_view Encode(QStringView text, std::string &buffer)
{
    buffer.resize(size_t(text.size()));
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c >= 0x80) {
            const QByteArray raw = EncodeFileName(text);
            buffer.assign(raw.constData(), size_t(raw.size()));
            break;
        }
        buffer[size_t(i)] = char(c);
    }
    return buffer;
}

} // namespace

struct IgnoreRules::Private
{
    std::vector<Pattern> excludes;
    bool git = false;
    std::string folderRoot; // the counted folder, absolute, symlinks resolved, with a trailing '/'

    // Folder states are made as the walker first asks about a folder, so ignored folders are never read.
    mutable std::shared_mutex mutex;
    mutable std::vector<std::unique_ptr<WorkTree>> trees;
    mutable std::vector<std::unique_ptr<FolderState>> states;
    // Keyed by the path below the counted folder; nullptr: left out whole.
    mutable std::unordered_map<std::string, const FolderState *, StringHash, std::equal_to<>> folders;

    bool excluded(std::string_view path, std::string_view name, bool isFolder) const
    {
        return Decide(excludes, path, name, isFolder, false) == Verdict::Ignored;
    }

    void open(const QString &folder);
    const FolderState *folderState(std::string_view path) const;
    const FolderState *folderStateLocked(std::string_view path) const;
    const FolderState *enter(const FolderState &parent, std::string_view name, const std::string &absolute) const;
    const FolderState *nestedWorkTree(const std::string &absolute) const;
};

void IgnoreRules::Private::open(const QString &folder)
{
    const std::string realFolder = RealPath(EncodeFileName(folder.isEmpty() ? u"."_qs : folder).toStdString());
    if (realFolder.empty())
        return; // nothing to walk; the walker reports the folder itself
    EnsureLibgit2();
    git_repository *rawRepo = nullptr;
    const int opened = git_repository_open_ext(&rawRepo, realFolder.c_str(), 0,
                                               std::getenv("GIT_CEILING_DIRECTORIES"));
    if (opened == GIT_ENOTFOUND) {
        git_error_clear();
        return;
    }
    const Repository repo(rawRepo);
    const std::string counted = WithSlash(realFolder);
    try {
        Check(opened);
        if (git_repository_is_bare(rawRepo))
            return;
        const std::string root = WithSlash(RealPath(git_repository_workdir(rawRepo)));
        if (root.size() <= 1 || !counted.starts_with(root))
            return;
        const std::string_view prefix = std::string_view(counted).substr(root.size());
        if (prefix.starts_with(".git/") || prefix.find("/.git/") != std::string::npos)
            return; // inside the repository's own folder: git lists nothing there
        trees.push_back(LoadWorkTree(rawRepo, root));
    } catch (const GitFailure &failure) {
        throw EVntoError(QStringLiteral("Cannot read the git repository of \"%1\": %2")
                             .arg(AbsolutePath(folder), failure.message));
    }
    const WorkTree *tree = trees.back().get();
    auto rootState = std::make_unique<FolderState>();
    rootState->tree = tree;
    rootState->patterns = ReadPatterns(tree->root + ".gitignore", false);
    FolderState *state = states.emplace_back(std::move(rootState)).get();

    // The folders between the work tree's root and the counted folder lend it their patterns; an
    // ignored one leaves only the tracked files.
    const std::string_view prefix = std::string_view(counted).substr(tree->root.size());
    for (size_t start = 0; start < prefix.size();) {
        const size_t slash = prefix.find('/', start);
        const std::string_view name = prefix.substr(start, slash - start);
        auto next = std::make_unique<FolderState>();
        next->parent = state;
        next->tree = tree;
        next->treePath = std::string(prefix.substr(0, slash + 1));
        next->ignored = state->ignored
                        || state->evaluate(prefix.substr(0, slash), name, true) == Verdict::Ignored;
        if (!next->ignored)
            next->patterns = ReadPatterns(tree->root + next->treePath + ".gitignore", false);
        state = states.emplace_back(std::move(next)).get();
        start = slash + 1;
    }
    state->collectTracked();
    folderRoot = counted;
    folders.emplace(std::string(), state);
    git = true;
}

const FolderState *IgnoreRules::Private::folderState(std::string_view path) const
{
    {
        std::shared_lock lock(mutex);
        const auto it = folders.find(path);
        if (it != folders.end())
            return it->second;
    }
    std::unique_lock lock(mutex);
    return folderStateLocked(path);
}

const FolderState *IgnoreRules::Private::folderStateLocked(std::string_view path) const
{
    const auto it = folders.find(path);
    if (it != folders.end())
        return it->second;
    // Parents come first, also for a caller that skipped asking about them.
    const size_t slash = path.rfind('/');
    const FolderState *parent = folderStateLocked(slash == std::string_view::npos ? std::string_view()
                                                                                   : path.substr(0, slash));
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const FolderState *state = parent && name != ".git"
                                   ? enter(*parent, name, folderRoot + std::string(path))
                                   : nullptr;
    folders.emplace(std::string(path), state);
    return state;
}

const FolderState *IgnoreRules::Private::enter(const FolderState &parent, std::string_view name,
                                               const std::string &absolute) const
{
    const WorkTree &tree = *parent.tree;
    const std::string treePath = parent.treePath + std::string(name);
    const bool submodule = Holds(tree.submodules, treePath);
    const bool ignored = parent.ignored || parent.evaluate(treePath, name, true) == Verdict::Ignored;
    if (ignored && !submodule && !Holds(parent.trackedFolders, name))
        return nullptr;
    if (submodule || (!ignored && HasGitEntry(absolute))) {
        if (const FolderState *nested = nestedWorkTree(absolute))
            return nested;
    }
    auto state = std::make_unique<FolderState>();
    state->parent = &parent;
    state->tree = &tree;
    state->treePath = treePath + '/';
    state->ignored = ignored;
    if (!ignored)
        state->patterns = ReadPatterns(absolute + "/.gitignore", false);
    state->collectTracked();
    return states.emplace_back(std::move(state)).get();
}

// Submodules and other repositories inside are work trees of their own. One that cannot be read
// (a submodule not checked out) leaves its files under the outer tree's rules.
const FolderState *IgnoreRules::Private::nestedWorkTree(const std::string &absolute) const
{
    git_repository *rawRepo = nullptr;
    const int opened = git_repository_open_ext(&rawRepo, absolute.c_str(), GIT_REPOSITORY_OPEN_NO_SEARCH, nullptr);
    const Repository repo(rawRepo);
    const std::string root = WithSlash(RealPath(absolute));
    const char *workdir = opened == 0 ? git_repository_workdir(rawRepo) : nullptr;
    if (workdir && WithSlash(RealPath(workdir)) == root) {
        try {
            trees.push_back(LoadWorkTree(rawRepo, root));
            auto state = std::make_unique<FolderState>();
            state->tree = trees.back().get();
            state->patterns = ReadPatterns(root + ".gitignore", false);
            state->collectTracked();
            return states.emplace_back(std::move(state)).get();
        } catch (const GitFailure &) {
        }
    }
    git_error_clear();
    return nullptr;
}

IgnoreRules::IgnoreRules(const QString &folder, const Options &options)
    : d(std::make_unique<Private>())
{
    for (const QString &glob : options.excludes)
        d->excludes.push_back(ParseExclude(glob));
    if (options.honourGit)
        d->open(folder);
}

IgnoreRules::~IgnoreRules() = default;

bool IgnoreRules::isIgnored(QStringView relativePath, bool isFolder) const
{
    if (relativePath.isEmpty())
        return false;
    thread_local std::string pathBuffer;
    const std::string_view path = Encode(relativePath, pathBuffer);
    const size_t slash = path.rfind('/');
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    if (!d->excludes.empty() && d->excluded(path, name, isFolder))
        return true;
    if (!d->git)
        return false;
    if (name == ".git")
        return true; // git never lists its own folder, nor the file a submodule points to it with
    if (isFolder)
        return d->folderState(path) == nullptr;
    const FolderState *parent = d->folderState(slash == std::string_view::npos ? std::string_view()
                                                                                : path.substr(0, slash));
    if (!parent)
        return true;
    if (Holds(parent->trackedNames, name))
        return false;
    if (parent->ignored)
        return true;
    thread_local std::string treePath;
    treePath.assign(parent->treePath).append(name);
    return parent->evaluate(treePath, name, false) == Verdict::Ignored;
}

bool IgnoreRules::ignoresNothing() const
{
    return d->excludes.empty() && !d->git;
}
