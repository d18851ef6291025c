#pragma once

#include <QString>

#include <git2.h>

#include <optional>
#include <string>
#include <utility>

// libgit2 as the platform and the engine use it: one start-up, its error text, owning handles,
// and the work tree a folder lies in, refused for git's reasons as git refuses it.

// Starts libgit2 once for the whole program (it is never shut down).
void EnsureGit();
// The message of the calling thread's last libgit2 failure.
QString GitErrorText();

// A failure while reading a repository, with its reason; the caller words it for the user.
struct GitFailure
{
    QString message;
};
// Throws GitFailure with libgit2's message for a negative result.
void CheckGit(int result);

// Owns one libgit2 object of any kind.
template <typename T, void (*Free)(T *)>
struct GitHandle
{
    T *p = nullptr;
    GitHandle() = default;
    explicit GitHandle(T *owned) : p(owned) {}
    GitHandle(GitHandle &&other) noexcept : p(std::exchange(other.p, nullptr)) {}
    GitHandle &operator=(GitHandle &&other) noexcept
    {
        std::swap(p, other.p);
        return *this;
    }
    ~GitHandle() { Free(p); }
    T *get() const { return p; }
    T *release() { return std::exchange(p, nullptr); }
};

// The handles by kind; a unit that holds many takes the short names with `using namespace Git;`.
namespace Git {
using Repository = GitHandle<git_repository, git_repository_free>;
using Config = GitHandle<git_config, git_config_free>;
using Index = GitHandle<git_index, git_index_free>;
using Commit = GitHandle<git_commit, git_commit_free>;
using Tree = GitHandle<git_tree, git_tree_free>;
using TreeEntry = GitHandle<git_tree_entry, git_tree_entry_free>;
using Object = GitHandle<git_object, git_object_free>;
using Odb = GitHandle<git_odb, git_odb_free>;
using OdbObject = GitHandle<git_odb_object, git_odb_object_free>;
} // namespace Git

// The path with one trailing '/'.
std::string WithSlash(std::string path);

// A folder's place in the work tree that holds it.
struct GitWorkTree
{
    Git::Repository repository;
    std::string root; // absolute, symlinks resolved, with a trailing '/'
    std::string folderPath; // the folder below the root: empty at the root, else "a/b/"
};

// The work tree holding `folder`, found upward as git finds it (GIT_CEILING_DIRECTORIES honoured).
// Nothing when no repository lies above, the repository is bare, or the folder lies inside a
// repository's own folder. A repository that git finds but refuses (a .git file naming a gitdir
// that is gone, one owned by another user) throws GitFailure with git's reason: libgit2 reports
// both as no repository at all.
std::optional<GitWorkTree> OpenGitWorkTree(const std::string &folder);
