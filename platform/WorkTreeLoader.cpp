#include "WorkTreeLoader.h"

#include "FileSystem.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <thread>

// libgit2 reads the repository and the patterns are matched by IgnorePattern: on 100,000 files a
// libgit2 status walk cost 13-19 us a file and git_ignore_path_is_ignored 46 us.

namespace {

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
Git::Config OpenConfig(git_repository *repo)
{
    git_config *config = nullptr;
    const std::optional<std::string> globalPath = EnvironmentPath("GIT_CONFIG_GLOBAL");
    const char *global = globalPath ? globalPath->c_str() : nullptr;
    const bool noSystem = EnvironmentFlag("GIT_CONFIG_NOSYSTEM");
    if (!global && !noSystem) {
        CheckGit(git_repository_config_snapshot(&config, repo));
        return Git::Config(config);
    }
    CheckGit(git_config_new(&config));
    Git::Config owner(config);
    const auto add = [config, repo](const char *path, git_config_level_t level) {
        if (path && *path)
            CheckGit(git_config_add_file_ondisk(config, path, level, repo, 0));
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
    return owner;
}

bool Stopped(const std::atomic<bool> *stop)
{
    return stop && stop->load(std::memory_order_relaxed);
}

// The index file read on its own, without the repository handle, so that a read left behind by a
// stop owns everything it touches.
struct IndexRead
{
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    Git::Index index;
    std::optional<QString> failure;

    void run(const std::string &path)
    {
        EnsureGit();
        git_index *raw = nullptr;
        const int result = git_index_open(&raw, path.c_str());
        Git::Index read(raw);
        std::optional<QString> error;
        if (result < 0)
            error = GitErrorText();
        const std::lock_guard lock(mutex);
        index = std::move(read);
        failure = std::move(error);
        done = true;
        finished.notify_all();
    }
};

// Nothing once `stop` is set.
std::optional<Git::Index> ReadIndex(git_repository *repository, const std::atomic<bool> *stop)
{
    const std::string path = WithSlash(git_repository_path(repository)) + "index";
    const auto read = std::make_shared<IndexRead>();
    if (!stop) {
        read->run(path);
    } else {
        std::thread([read, path] { read->run(path); }).detach();
        std::unique_lock lock(read->mutex);
        while (!read->finished.wait_for(lock, std::chrono::milliseconds(10), [&read] { return read->done; })) {
            if (Stopped(stop))
                return std::nullopt;
        }
    }
    if (read->failure)
        throw GitFailure{*read->failure};
    return std::move(read->index);
}

} // namespace

std::unique_ptr<WorkTree> LoadWorkTree(git_repository *repository, std::string root, const std::atomic<bool> *stop)
{
    if (Stopped(stop))
        return nullptr;
    auto tree = std::make_unique<WorkTree>();
    tree->root = std::move(root);

    std::optional<Git::Index> index = ReadIndex(repository, stop);
    if (!index)
        return nullptr;
    tree->index = std::move(*index);
    const size_t count = git_index_entrycount(tree->index.get());
    tree->tracked.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        if (i % 16384 == 0 && Stopped(stop))
            return nullptr;
        const git_index_entry *entry = git_index_get_byindex(tree->index.get(), i);
        tree->tracked.emplace_back(entry->path);
        if ((entry->mode & 0170000) == 0160000)
            tree->submodules.emplace_back(entry->path);
    }
    // Entries of several stages, or an index ordered without case, are put in byte order here.
    if (!std::is_sorted(tree->tracked.begin(), tree->tracked.end())) {
        if (Stopped(stop))
            return nullptr;
        std::sort(tree->tracked.begin(), tree->tracked.end());
    }
    std::sort(tree->submodules.begin(), tree->submodules.end());
    if (Stopped(stop))
        return nullptr;

    const Git::Config config = OpenConfig(repository);
    int ignoreCase = 0;
    if (git_config_get_bool(&ignoreCase, config.get(), "core.ignorecase") == 0)
        tree->ignoreCase = ignoreCase != 0;
    git_buf excludesPath = GIT_BUF_INIT;
    if (git_config_get_path(&excludesPath, config.get(), "core.excludesfile") == 0) {
        // Git reads it from the top of the work tree, where it runs.
        const std::string path(excludesPath.ptr);
        tree->excludesFile = ReadPatternFile(IsAbsoluteGitPath(path) ? path : tree->root + path, true);
        git_buf_dispose(&excludesPath);
    } else {
        // Git's default place for it; git for Windows takes the user's profile for a missing HOME.
        const std::string xdg = EnvironmentPath("XDG_CONFIG_HOME").value_or(std::string());
        std::string home = EnvironmentPath("HOME").value_or(std::string());
#ifdef Q_OS_WIN
        if (home.empty())
            home = EnvironmentPath("USERPROFILE").value_or(std::string());
#endif
        if (!xdg.empty())
            tree->excludesFile = ReadPatternFile(xdg + "/git/ignore", true);
        else if (!home.empty())
            tree->excludesFile = ReadPatternFile(home + "/.config/git/ignore", true);
    }
    git_error_clear();
    tree->infoExclude = ReadPatternFile(WithSlash(git_repository_commondir(repository)) + "info/exclude", true);
    return tree;
}

std::vector<IgnorePattern> ReadPatternFile(const std::string &path, bool followLinks)
{
    const std::optional<std::string> content = ReadFileBytes(path, SIZE_MAX, followLinks);
    return content ? ParseIgnorePatterns(*content) : std::vector<IgnorePattern>();
}
