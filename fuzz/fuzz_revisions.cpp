// The revision reader over a repository holding one crafted loose object: the commit, the root
// tree, a file's blob or a subfolder's tree. The first byte chooses the role and whether the rest
// is the object's text (compressed here) or the loose file's bytes as they are. A revision run and
// a history either succeed or fail with a message; the loose-object check agrees with itself.
#include "Exceptions.h"
#include "GitObjectCheck.h"
#include "RevisionHistory.h"
#include "RevisionParser.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <git2.h>
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

void check(bool ok, const char *what)
{
    if (!ok) {
        std::fprintf(stderr, "broken invariant: %s\n", what);
        std::abort();
    }
}

// Ids the crafted objects go by: the reader never sees their contents hashed.
const QByteArray CommitId(40, '1');
const QByteArray TreeId(40, '2');
const QByteArray BlobId(40, '3');
const QByteArray SubtreeId(40, '4');

QByteArray Compressed(QByteArrayView text, int level)
{
    uLongf size = compressBound(uLong(text.size()));
    QByteArray out(qsizetype(size), Qt::Uninitialized);
    check(compress2(reinterpret_cast<Bytef *>(out.data()), &size, reinterpret_cast<const Bytef *>(text.data()),
                    uLong(text.size()), level) == Z_OK, "zlib compresses");
    out.resize(qsizetype(size));
    return out;
}

QByteArray Object(QByteArrayView type, QByteArrayView body)
{
    return type.toByteArray() + ' ' + QByteArray::number(body.size()) + '\0' + body.toByteArray();
}

QByteArray TreeEntry(QByteArrayView mode, QByteArrayView name, const QByteArray &hexId)
{
    return mode.toByteArray() + ' ' + name.toByteArray() + '\0' + QByteArray::fromHex(hexId);
}

struct Scene
{
    QTemporaryDir dir;
    QString git;

    Scene()
    {
        check(dir.isValid(), "scratch folder exists");
        git = dir.filePath(QStringLiteral(".git"));
        check(QDir().mkpath(git + QStringLiteral("/refs/heads")), "refs folder made");
        write(QStringLiteral("HEAD"), "ref: refs/heads/main\n");
        write(QStringLiteral("config"), "[core]\n\trepositoryformatversion = 0\n\tbare = false\n");
        write(QStringLiteral("refs/heads/main"), QByteArray(CommitId + '\n'));
        // Content ids of crafted text are never right: only the check in front is under test.
        git_libgit2_init();
        git_libgit2_opts(GIT_OPT_ENABLE_STRICT_HASH_VERIFICATION, 0);
    }

    void write(const QString &name, QByteArrayView bytes)
    {
        QFile file(git + u'/' + name);
        check(file.open(QIODevice::WriteOnly | QIODevice::Truncate), "scratch file opens");
        check(file.write(bytes.data(), bytes.size()) == bytes.size(), "scratch file written");
    }

    void writeObject(const QByteArray &hexId, QByteArrayView file)
    {
        const QString folder = QStringLiteral("objects/") + QString::fromLatin1(hexId.left(2));
        check(QDir(git).mkpath(folder), "object folder made");
        write(folder + u'/' + QString::fromLatin1(hexId.mid(2)), file);
    }

    void reset() { check(QDir(git + QStringLiteral("/objects")).removeRecursively(), "objects removed"); }
};

void checkLooseObject(QByteArrayView file)
{
    LooseObjectHeader whole;
    QByteArray body;
    const LooseObjectBody room = [&body](qint64 size) -> char * {
        if (size > (1 << 24))
            return nullptr;
        body.resize(qsizetype(size));
        return body.data();
    };
    const QString error = ReadLooseObject(file, whole, room);
    LooseObjectHeader first;
    const QString headerError = ReadLooseObject(file, first);
    // A sound object has a sound header, the same one; a sound header says nothing of the rest.
    if (error.isEmpty()) {
        check(headerError.isEmpty() && first.type == whole.type && first.size == whole.size, "header agrees");
        check(body.size() == whole.size, "body has the stated size");
        static const char *const names[] = {"", "commit", "tree", "blob", "tag"};
        LooseObjectHeader again;
        QByteArray copy;
        check(ReadLooseObject(Compressed(Object(names[int(whole.type)], body), 6), again,
                              [&copy](qint64 size) { copy.resize(qsizetype(size)); return copy.data(); })
                  .isEmpty()
                  && copy == body,
              "a sound object read again gives the same body");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static int argc = 1;
    static char name[] = "fuzz_revisions";
    static char *argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    static Scene scene;
    if (size < 1)
        return 0;
    const int role = data[0] % 4;
    const bool raw = (data[0] >> 2) & 1;
    const QByteArrayView rest(reinterpret_cast<const char *>(data) + 1, qsizetype(size - 1));
    const QByteArray crafted = raw ? rest.toByteArray() : Compressed(rest, (data[0] >> 3) % 10);
    checkLooseObject(crafted);

    scene.reset();
    const QByteArray commit =
        Object("commit", QByteArray("tree " + TreeId + "\nauthor a <a@b> 1 +0000\ncommitter a <a@b> 1 +0000\n\nm\n"));
    const QByteArray tree = Object("tree", QByteArray(TreeEntry("100644", "a.c", BlobId) + TreeEntry("40000", "d", SubtreeId)));
    const QByteArray subtree = Object("tree", TreeEntry("100644", "b.py", BlobId));
    const QByteArray blob = Object("blob", "int a; /* b */\n// c\n\n");
    const QByteArray *sound[] = {&commit, &tree, &blob, &subtree};
    const QByteArray ids[] = {CommitId, TreeId, BlobId, SubtreeId};
    for (int i = 0; i < 4; ++i)
        scene.writeObject(ids[i], i == role ? crafted : Compressed(*sound[i], 1));

    const QString folder = scene.dir.path();
    try {
        TqzRevisionParser parser;
        parser.SetJobs(1 + int(size % 2));
        parser.AnalyzeFolder(folder, true);
        check(parser.Count() <= 2, "no more files than the trees can hold");
    } catch (const EVntoError &) {
    }
    try {
        HistoryOptions options;
        options.maxCommits = 3;
        options.jobs = 1;
        const HistoryResult history = BuildHistory(folder, options);
        check(history.points.size() <= 3, "no more commits than asked for");
    } catch (const EVntoError &) {
    }
    return 0;
}
