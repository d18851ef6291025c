#include "IgnoreRules.h"

#include "FileSystem.h"
#include "GitSupport.h"
#include "IgnorePattern.h"
#include "WorkTreeLoader.h"

#include <algorithm>
#include <atomic>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// Whether an entry counts: the patterns come from IgnorePattern, the work trees from WorkTreeLoader;
// here they are put together folder by folder, as git's dir.c does on its walk.

namespace {

enum class Verdict { None, Ignored, Kept };

// The user's exclusion globs compare names as the file system does: without case on Windows.
#ifdef Q_OS_WIN
constexpr bool ExcludesFoldCase = true;
#else
constexpr bool ExcludesFoldCase = false;
#endif

// The last pattern that matches decides.
Verdict Decide(const std::vector<IgnorePattern> &patterns, std::string_view relative, std::string_view name,
               bool isFolder, bool fold)
{
    for (auto it = patterns.rbegin(); it != patterns.rend(); ++it) {
        if (it->matches(relative, name, isFolder, fold))
            return it->isNegative() ? Verdict::Kept : Verdict::Ignored;
    }
    return Verdict::None;
}

IgnorePattern ParseExclude(const QString &glob)
{
    const QByteArray raw = EncodeFileName(glob);
    const std::string_view line(raw.constData(), size_t(raw.size()));
    QString fault;
    IgnorePattern pattern;
    if (line.find_first_not_of(' ') == std::string_view::npos)
        fault = QStringLiteral("it is empty");
    else if (line[0] == '#')
        fault = QStringLiteral("a \"#\" at the start makes a comment; write \"\\#\" for the character");
    else if (line.find_first_of("\n\r") != std::string_view::npos)
        fault = QStringLiteral("it holds a line break");
    else if (!IgnorePattern::parse(line, pattern))
        fault = QStringLiteral("it names no path");
    else
        fault = pattern.fault();
    if (!fault.isEmpty())
        throw EVntoError(QStringLiteral("Invalid exclude pattern \"%1\": %2.").arg(glob, fault));
    return pattern;
}

// What is known of one folder on the way down.
struct FolderState
{
    const FolderState *parent = nullptr; // nullptr at a work tree's root
    const WorkTree *tree = nullptr;
    std::string treePath; // relative to the tree's root, with a trailing '/' unless it is the root
    std::vector<IgnorePattern> patterns; // its .gitignore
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
        // Met in path order, where "foo-bar/" comes before "foo/": the names are searched in name order.
        std::sort(trackedFolders.begin(), trackedFolders.end());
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
    return PathEntryExists(folder + "/.git");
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
    std::vector<IgnorePattern> excludes;
    bool git = false;
    std::string folderRoot; // the counted folder, absolute, symlinks resolved, with a trailing '/'

    const std::atomic<bool> *stop = nullptr;
    // A stop came while a work tree was loaded: any later question ends the search as stopped.
    mutable bool stopped = false;

    // Folder states are made as the walker first asks about a folder, so ignored folders are never
    // read. The walker asks from one thread; the states are not guarded for more.
    mutable std::vector<std::unique_ptr<WorkTree>> trees;
    mutable std::vector<std::unique_ptr<FolderState>> states;
    // Keyed by the path below the counted folder; nullptr: left out whole.
    mutable std::unordered_map<std::string, const FolderState *, StringHash, std::equal_to<>> folders;

    bool excluded(std::string_view path, std::string_view name, bool isFolder) const
    {
        return Decide(excludes, path, name, isFolder, ExcludesFoldCase) == Verdict::Ignored;
    }

    void open(const QString &folder);
    const FolderState *folderState(std::string_view path) const;
    const FolderState *enter(const FolderState &parent, std::string_view name, const std::string &absolute) const;
    const FolderState *nestedWorkTree(const std::string &absolute) const;
};

void IgnoreRules::Private::open(const QString &folder)
{
    std::string counted;
    try {
        std::optional<GitWorkTree> found = OpenGitWorkTree(EncodeFileName(folder.isEmpty() ? u"."_qs : folder).toStdString());
        if (!found)
            return; // no rules; a folder that does not exist is the walker's to report
        counted = found->root + found->folderPath;
        std::unique_ptr<WorkTree> loaded = LoadWorkTree(found->repository.get(), found->root, stop);
        if (!loaded) {
            stopped = true;
            return;
        }
        trees.push_back(std::move(loaded));
    } catch (const GitFailure &failure) {
        throw RepositoryError(QStringLiteral("Cannot read the git repository of \"%1\": %2")
                                  .arg(AbsolutePath(folder), failure.message));
    }
    const WorkTree *tree = trees.back().get();
    auto rootState = std::make_unique<FolderState>();
    rootState->tree = tree;
    rootState->patterns = ReadPatternFile(tree->root + ".gitignore", false);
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
            next->patterns = ReadPatternFile(tree->root + next->treePath + ".gitignore", false);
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
    const auto it = folders.find(path);
    if (it != folders.end())
        return it->second;
    // Parents come first, also for a caller that skipped asking about them.
    const size_t slash = path.rfind('/');
    const FolderState *parent = folderState(slash == std::string_view::npos ? std::string_view()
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
        state->patterns = ReadPatternFile(absolute + "/.gitignore", false);
    state->collectTracked();
    return states.emplace_back(std::move(state)).get();
}

// Submodules and other repositories inside are work trees of their own. One that cannot be read
// (a submodule not checked out) leaves its files under the outer tree's rules.
const FolderState *IgnoreRules::Private::nestedWorkTree(const std::string &absolute) const
{
    git_repository *rawRepo = nullptr;
    const int opened = git_repository_open_ext(&rawRepo, absolute.c_str(), GIT_REPOSITORY_OPEN_NO_SEARCH, nullptr);
    const Git::Repository repo(rawRepo);
    const std::string root = WithSlash(RealPath(absolute));
    const char *workdir = opened == 0 ? git_repository_workdir(rawRepo) : nullptr;
    if (workdir && WithSlash(RealPath(workdir)) == root) {
        try {
            std::unique_ptr<WorkTree> loaded = LoadWorkTree(rawRepo, root, stop);
            if (!loaded) {
                stopped = true;
                throw EAnalysisStopped(QStringLiteral("The analysis was stopped"));
            }
            trees.push_back(std::move(loaded));
            auto state = std::make_unique<FolderState>();
            state->tree = trees.back().get();
            state->patterns = ReadPatternFile(root + ".gitignore", false);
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
    d->stop = options.stop;
    if (options.honourGit)
        d->open(folder);
}

IgnoreRules::~IgnoreRules() = default;

bool IgnoreRules::isIgnored(QStringView relativePath, bool isFolder) const
{
    if (relativePath.isEmpty())
        return false;
    // Locals, not thread_local: MinGW can free a thread's storage before the destructors of its
    // thread_local strings run.
    std::string pathBuffer;
    const std::string_view path = Encode(relativePath, pathBuffer);
    const size_t slash = path.rfind('/');
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    if (d->stopped)
        throw EAnalysisStopped(QStringLiteral("The analysis was stopped"));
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
    std::string treePath;
    treePath.reserve(parent->treePath.size() + name.size());
    treePath.assign(parent->treePath).append(name);
    return parent->evaluate(treePath, name, false) == Verdict::Ignored;
}

bool IgnoreRules::ignoresNothing() const
{
    return d->excludes.empty() && !d->git && !d->stopped;
}
