#pragma once

// git's own line matching and rename detection (libgit2), for comparing two versions of files.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <array>
#include <memory>
#include <vector>

namespace GitDiff {

using ObjectId = std::array<unsigned char, 20>;

// A run of changed lines: 0-based first lines and lengths on each side.
struct Hunk
{
    qint64 oldStart = 0;
    qint64 oldLines = 0;
    qint64 newStart = 0;
    qint64 newLines = 0;
};

// What git would not diff as text: a NUL byte anywhere.
bool IsBinary(QByteArrayView bytes);

// The runs of changed lines between two texts, by git's diff (Myers, no context lines), in order.
// Throws EVntoError when libgit2 fails.
std::vector<Hunk> DiffTexts(QByteArrayView oldText, QByteArrayView newText);

struct Rename
{
    QByteArray oldPath; // below the trees' folder, as git spells it
    QByteArray newPath;
};

// A repository opened on its own, for one thread: libgit2 handles are not shared between threads.
class Repository
{
public:
    // `gitDirectory`: where the repository's own files are. Throws EVntoError.
    explicit Repository(const QString &gitDirectory);
    ~Repository();
    Repository(const Repository &) = delete;
    Repository &operator=(const Repository &) = delete;

    // A blob's bytes. Throws EVntoError when it cannot be read.
    QByteArray readBlob(const ObjectId &id) const;
    // The files git's rename detection (as `git diff -M`) pairs between two trees; a missing tree is empty.
    std::vector<Rename> findRenames(const ObjectId *oldTree, const ObjectId *newTree) const;

private:
    struct Handles;
    std::unique_ptr<Handles> d;
};

} // namespace GitDiff
