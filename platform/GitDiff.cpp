/*
 * Compares texts and trees with libgit2 and returns plain Qt and standard values, so no libgit2
 * handle reaches the caller. DiffTexts needs no repository: it diffs two buffers. Repository keeps
 * an opened repository with its object database, and its constructor installs the checked
 * loose-object reader before anything can be read through either. A failed libgit2 call becomes an
 * EVntoError with the library's last message.
 */
#include "GitDiff.h"

#include "Exceptions.h"
#include "FileSystem.h"
#include "GitObjectCheck.h"
#include "GitSupport.h"

#include <git2.h>

#include <cstring>

namespace GitDiff {

namespace {

git_oid ToOid(const ObjectId &id)
{
    git_oid oid;
    std::memcpy(oid.id, id.data(), id.size());
    return oid;
}

} // namespace

bool IsBinary(QByteArrayView bytes)
{
    // The empty test comes first because an empty view may have a null data pointer, which memchr
    // must not be given.
    return !bytes.isEmpty() && std::memchr(bytes.data(), 0, size_t(bytes.size())) != nullptr;
}

std::vector<Hunk> DiffTexts(QByteArrayView oldText, QByteArrayView newText)
{
    EnsureGit();
    git_diff_options options = GIT_DIFF_OPTIONS_INIT;
    // With no context lines a hunk holds changed lines alone, so its starts and lengths can be
    // passed on as they are.
    options.context_lines = 0;
    options.interhunk_lines = 0;
    // Without this, a text holding a NUL would count as binary and give no hunks.
    options.flags = GIT_DIFF_FORCE_TEXT;
    GitHandle<git_patch, git_patch_free> patch;
    if (git_patch_from_buffers(&patch.p, oldText.data(), size_t(oldText.size()), nullptr, newText.data(),
                               size_t(newText.size()), nullptr, &options) != 0)
        throw EVntoError(QStringLiteral("cannot compare texts: %1").arg(GitErrorText()));
    std::vector<Hunk> hunks;
    const size_t count = git_patch_num_hunks(patch.p);
    hunks.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        const git_diff_hunk *hunk = nullptr;
        if (git_patch_get_hunk(&hunk, nullptr, patch.p, i) != 0)
            throw EVntoError(QStringLiteral("cannot compare texts: %1").arg(GitErrorText()));
        // An empty side's start names the line before the change.
        hunks.push_back({hunk->old_lines ? hunk->old_start - 1 : hunk->old_start, hunk->old_lines,
                         hunk->new_lines ? hunk->new_start - 1 : hunk->new_start, hunk->new_lines});
    }
    return hunks;
}

struct Repository::Handles
{
    // Declared before the database, so it is released after it.
    GitHandle<git_repository, git_repository_free> repository;
    GitHandle<git_odb, git_odb_free> odb;
};

Repository::Repository(const QString &gitDirectory)
    : d(std::make_unique<Handles>())
{
    EnsureGit();
    if (git_repository_open(&d->repository.p, EncodeFileName(gitDirectory).constData()) != 0)
        throw EVntoError(QStringLiteral("cannot open the repository: %1").arg(GitErrorText()));
    InstallObjectCheck(d->repository.p);
    if (git_repository_odb(&d->odb.p, d->repository.p) != 0)
        throw EVntoError(QStringLiteral("cannot open the repository: %1").arg(GitErrorText()));
}

// Defined here because unique_ptr needs the complete Handles type to delete it.
Repository::~Repository() = default;

QByteArray Repository::readBlob(const ObjectId &id) const
{
    const git_oid oid = ToOid(id);
    GitHandle<git_odb_object, git_odb_object_free> object;
    if (git_odb_read(&object.p, d->odb.p, &oid) != 0 || git_odb_object_type(object.p) != GIT_OBJECT_BLOB)
        throw EVntoError(QStringLiteral("cannot read blob %1: %2")
                             .arg(QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(id.data()), 20).toHex()),
                                  GitErrorText()));
    // Copies the bytes: the object that owns them is freed on return.
    return QByteArray(static_cast<const char *>(git_odb_object_data(object.p)), qsizetype(git_odb_object_size(object.p)));
}

std::vector<Rename> Repository::findRenames(const ObjectId *oldTree, const ObjectId *newTree) const
{
    // A null id leaves the handle null, which libgit2 compares as an empty tree.
    const auto lookup = [this](const ObjectId *id, GitHandle<git_tree, git_tree_free> &tree) {
        if (!id)
            return;
        const git_oid oid = ToOid(*id);
        if (git_tree_lookup(&tree.p, d->repository.p, &oid) != 0)
            throw EVntoError(QStringLiteral("cannot read tree: %1").arg(GitErrorText()));
    };
    GitHandle<git_tree, git_tree_free> oldRoot, newRoot;
    lookup(oldTree, oldRoot);
    lookup(newTree, newRoot);
    git_diff_options options = GIT_DIFF_OPTIONS_INIT;
    options.context_lines = 0;
    GitHandle<git_diff, git_diff_free> diff;
    if (git_diff_tree_to_tree(&diff.p, d->repository.p, oldRoot.p, newRoot.p, &options) != 0)
        throw EVntoError(QStringLiteral("cannot compare trees: %1").arg(GitErrorText()));
    git_diff_find_options find = GIT_DIFF_FIND_OPTIONS_INIT;
    // Joins a deleted and an added file that are alike into one renamed delta; without this step
    // they stay two deltas and nothing below matches.
    find.flags = GIT_DIFF_FIND_RENAMES;
    if (git_diff_find_similar(diff.p, &find) != 0)
        throw EVntoError(QStringLiteral("cannot find renames: %1").arg(GitErrorText()));
    std::vector<Rename> renames;
    const size_t count = git_diff_num_deltas(diff.p);
    for (size_t i = 0; i < count; ++i) {
        const git_diff_delta *delta = git_diff_get_delta(diff.p, i);
        if (delta->status == GIT_DELTA_RENAMED)
            renames.push_back({QByteArray(delta->old_file.path), QByteArray(delta->new_file.path)});
    }
    return renames;
}

} // namespace GitDiff
