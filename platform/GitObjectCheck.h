#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>

// Loose objects of a git repository are outside input: git's library (libgit2 1.5) writes past its
// buffer when a header states too small a size and never returns from a truncated stream. These
// checks read a loose object with zlib alone, so only sound objects reach the library.

enum class GitObjectType : int { Commit = 1, Tree = 2, Blob = 3, Tag = 4 }; // git's own numbers

struct LooseObjectHeader
{
    GitObjectType type = GitObjectType::Blob;
    qint64 size = 0;
};

// Reads the compressed bytes of a loose object: fills `buffer` with up to `capacity` bytes and
// returns how many, 0 at the end, or -1 on a read error.
using LooseObjectSource = std::function<qint64(char *buffer, qint64 capacity)>;
// Gives room for the body once its stated size is known (null: the header is all that is wanted).
// A null result means the room could not be had.
using LooseObjectBody = std::function<char *(qint64 size)>;

// Inflates a loose object ("<type> <size>\0" and the body, zlib-compressed), `fileSize` bytes in
// all. With `body`, the whole stream is read and must hold exactly the stated size and end where
// the file ends; without, the header alone is read. Returns an empty string for a sound object,
// else why it is not.
QString ReadLooseObject(const LooseObjectSource &source, qint64 fileSize, LooseObjectHeader &header,
                        const LooseObjectBody &body = {});
// The same over bytes in memory.
QString ReadLooseObject(QByteArrayView file, LooseObjectHeader &header, const LooseObjectBody &body = {});

// The loose objects of one repository: its object folder and the alternates it names.
class LooseObjectStore
{
public:
    using Id = std::array<unsigned char, 20>;
    enum class Found { None, Sound, Damaged };

    // `objectsFolder` is the repository's "objects" folder (in the common folder of a work tree).
    explicit LooseObjectStore(const QString &objectsFolder);

    // Reads the loose copy of `id`, if there is one, as ReadLooseObject does. `error` gets the
    // reason when Damaged, naming the object and its file.
    Found read(const Id &id, LooseObjectHeader &header, const LooseObjectBody &body, QString &error) const;
    // Checks every loose object whose id begins with `prefix` (hex digits, lower case).
    Found checkPrefix(QByteArrayView hexPrefix, QString &error) const;

    const QStringList &folders() const { return m_folders; }

private:
    QStringList m_folders; // encoded paths, each ending in "/"
};

struct git_repository;
// Puts a reader of checked loose objects in front of every other reader of the repository's
// objects (packed objects pass on to libgit2's own). Throws EVntoError when it cannot.
void InstallObjectCheck(git_repository *repository);
