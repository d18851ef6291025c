/*
 * Reads loose git objects with zlib and refuses damaged ones before libgit2's own reader sees
 * them. ReadLooseObject pulls compressed bytes from a source, parses the header, asks the caller
 * for room and checks that the body has exactly the stated size. LooseObjectStore finds an
 * object's file in the object folder or its alternates and runs that check on it. The Checked
 * functions wrap the store as a libgit2 backend, which InstallObjectCheck adds at the highest
 * priority used here. Objects without a loose copy pass on to the other backends, while a damaged
 * copy ends the lookup with an error.
 */
#include "GitObjectCheck.h"

#include "Exceptions.h"
#include "GitSupport.h"

#include <git2/sys/odb_backend.h>

#include "FileSystem.h"

#include <QFile>

#include <zlib.h>

#include <cerrno>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#ifdef Q_OS_WIN
#include <io.h>
#include <qt_windows.h>
#else
#include <unistd.h>
#endif

namespace {

// Deflate expands nothing by more than 1032 to 1: a stated size beyond that is a lie we need not
// make room for.
constexpr qint64 MaxInflateRatio = 1032;
// "commit " and 19 digits fit with room to spare; git's own headers are never longer.
constexpr int HeaderRoom = 32;
// libgit2 follows alternates this deep.
constexpr int MaxAlternateDepth = 5;

// Splits the text at its first space: "blob 12" gives Blob and 12. An unknown type, "blob 012",
// "blob 1x" and a missing size are refused, while "blob 0" is accepted. The type may already be
// set when this returns false, so the header counts only after true.
bool ParseHeader(const char *text, LooseObjectHeader &header)
{
    static const struct
    {
        const char *name;
        GitObjectType type;
    } types[] = {{"commit", GitObjectType::Commit}, {"tree", GitObjectType::Tree},
                 {"blob", GitObjectType::Blob},     {"tag", GitObjectType::Tag}};
    const char *space = std::strchr(text, ' ');
    if (!space)
        return false;
    const QByteArrayView name(text, space - text);
    bool known = false;
    for (const auto &t : types) {
        if (name == QByteArrayView(t.name)) {
            header.type = t.type;
            known = true;
        }
    }
    if (!known)
        return false;
    // Canonical decimal as git reads it: digits only, no leading zero, within 63 bits.
    const char *p = space + 1;
    // A missing size is caught here too, as the terminating NUL is below '0'.
    if (*p < '0' || *p > '9' || (*p == '0' && p[1] != '\0'))
        return false;
    qint64 size = 0;
    for (; *p; ++p) {
        // Tested before multiplying, so the sum cannot overflow: the largest size let through is
        // 922337203685477579, and ten times that plus 9 still fits in 63 bits.
        if (*p < '0' || *p > '9' || size > (std::numeric_limits<qint64>::max() - 9) / 10)
            return false;
        size = size * 10 + (*p - '0');
    }
    header.size = size;
    return true;
}

// One zlib stream that pulls its input from a source. Its position lasts between calls, so a
// caller can inflate the header first and go on with the body in another buffer. started() must be
// true before anything is inflated.
class Inflater
{
public:
    Inflater(const LooseObjectSource &source) : m_source(source) { m_ok = inflateInit(&m_z) == Z_OK; }
    ~Inflater() { inflateEnd(&m_z); }
    // zlib's inner state belongs to this one z_stream; a copy would free it a second time.
    Inflater(const Inflater &) = delete;
    Inflater &operator=(const Inflater &) = delete;

    bool started() const { return m_ok; }

    // Inflates into [out, out + room) until it is full or the stream ends. Returns an error text,
    // or empty with `produced` and `ended` set.
    QString inflateInto(char *out, qint64 room, qint64 &produced, bool &ended)
    {
        produced = 0;
        ended = false;
        // With no room at all, the loop is skipped and `ended` stays false even if the stream has
        // nothing more to give. ReadLooseObject therefore probes for the end itself.
        while (produced < room) {
            // New input is fetched only once zlib has used up the old, because next_in is reset to
            // the start of the buffer. After a read of 0 bytes the source is not asked again.
            if (m_z.avail_in == 0 && !m_inputEnded) {
                const qint64 n = m_source(m_input, sizeof m_input);
                if (n < 0)
                    return QStringLiteral("it cannot be read");
                m_inputEnded = n == 0;
                m_z.next_in = reinterpret_cast<Bytef *>(m_input);
                m_z.avail_in = uInt(n);
            }
            // zlib counts output in 32 bits, so a large body is inflated in steps of at most 1
            // GiB.
            const uInt chunk = uInt(std::min<qint64>(room - produced, 1 << 30));
            m_z.next_out = reinterpret_cast<Bytef *>(out + produced);
            m_z.avail_out = chunk;
            const uLong inBefore = m_z.avail_in;
            const int status = inflate(&m_z, Z_NO_FLUSH);
            const uInt made = chunk - m_z.avail_out;
            produced += made;
            if (status == Z_STREAM_END) {
                ended = true;
                return {};
            }
            // Z_BUF_ERROR is not listed: it only means that this round could make no progress. The
            // next round fetches more input, or the test below finds that there is none.
            if (status == Z_NEED_DICT || status == Z_DATA_ERROR || status == Z_STREAM_ERROR)
                return QStringLiteral("its compressed data is corrupt (%1)")
                    .arg(QString::fromLatin1(m_z.msg ? m_z.msg : "bad zlib stream"));
            if (status == Z_MEM_ERROR)
                return QStringLiteral("it cannot be inflated: out of memory");
            // No progress and nothing more to read: the stream stops short of its end.
            if (made == 0 && m_z.avail_in == inBefore && m_inputEnded)
                return QStringLiteral("it is truncated");
        }
        return {};
    }

    // Whether any compressed byte is left after the stream's end.
    bool bytesFollow()
    {
        // Meaningful once the stream has ended. Leftovers may sit in the input buffer or still be
        // in the source, so both are looked at. A read error counts as a leftover, and the object
        // is refused.
        if (m_z.avail_in > 0)
            return true;
        char probe[1];
        return !m_inputEnded && m_source(probe, 1) != 0;
    }

private:
    // A reference, so the source must outlive the inflater.
    const LooseObjectSource &m_source;
    // Zeroed, so that inflateInit finds no input yet and uses zlib's default allocator.
    z_stream m_z{};
    bool m_ok = false;
    bool m_inputEnded = false;
    char m_input[64 * 1024];
};

QString Hex(const LooseObjectStore::Id &id)
{
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(id.data()), qsizetype(id.size())).toHex());
}

// Checks the file behind an open descriptor, which stays open: closing it is the caller's part.
// Size and kind are taken from the descriptor and not from the path, so they belong to the very
// file that is read.
QString ReadOpenFile(int fd, LooseObjectHeader &header, const LooseObjectBody &body)
{
#ifdef Q_OS_WIN
    struct _stat64 st {}; // the plain form's size stops at 2 GiB
    if (::_fstat64(fd, &st) != 0)
#else
    struct stat st {};
    if (::fstat(fd, &st) != 0)
#endif
        return QString::fromLocal8Bit(std::strerror(errno));
    // On POSIX systems a folder can be opened for reading too, so the kind is tested before the
    // first read.
    if (!S_ISREG(st.st_mode))
        return QStringLiteral("it is not a file");
    const LooseObjectSource source = [fd](char *buffer, qint64 capacity) -> qint64 {
        for (;;) {
            // A read broken off by a signal is tried again; any other failure goes back as -1,
            // which the inflater reports.
            const ssize_t n = ::read(fd, buffer, size_t(capacity));
            if (n >= 0 || errno != EINTR)
                return n;
        }
    };
    return ReadLooseObject(source, qint64(st.st_size), header, body);
}

} // namespace

QString ReadLooseObject(const LooseObjectSource &source, qint64 fileSize, LooseObjectHeader &header,
                        const LooseObjectBody &body)
{
    // Heap-held: the inflater carries its input buffer.
    const auto z = std::make_unique<Inflater>(source);
    if (!z->started())
        return QStringLiteral("it cannot be inflated: out of memory");
    // Zero-filled and one longer than the header may be, so the text is terminated at any length.
    char text[HeaderRoom + 1] = {};
    qint64 made = 0;
    qint64 have = 0;
    bool ended = false;
    const char *nul = nullptr;
    while (!nul) {
        if (have == HeaderRoom)
            return QStringLiteral("it has no valid object header");
        // One byte at a time, so that no byte of the body lands in `text` and the body starts
        // exactly where the next call goes on.
        if (QString error = z->inflateInto(text + have, 1, made, ended); !error.isEmpty())
            return error;
        have += made;
        // The stream can end without giving a byte, hence the test of `made`. The NUL is looked
        // for before `ended`, since the stream may end together with it.
        if (made > 0 && text[have - 1] == '\0')
            nul = text + have - 1;
        else if (ended)
            return QStringLiteral("it ends inside its header");
    }
    if (!ParseHeader(text, header))
        return QStringLiteral("it has no valid object header");
    // Tested before room is asked for, so a false size cannot cause a huge allocation. A file of
    // 100 bytes may state up to 100 * 1032 + 32 = 103232 bytes.
    if (header.size > fileSize * MaxInflateRatio + HeaderRoom)
        return QStringLiteral("its header states %1 bytes, more than its compressed data can hold").arg(header.size);
    if (!body)
        return {};
    char *out = body(header.size);
    if (!out)
        return QStringLiteral("no memory for its %1 bytes").arg(header.size);
    qint64 filled = 0;
    // If the stream already ended with the header, `filled` stays 0 and only a stated size of 0
    // passes the next test.
    if (!ended) {
        if (QString error = z->inflateInto(out, header.size, filled, ended); !error.isEmpty())
            return error;
    }
    if (filled < header.size)
        return QStringLiteral("its header states %1 bytes, it holds %2").arg(header.size).arg(filled);
    // inflateInto stops as soon as its room is full, often before zlib reports the end. Asking for
    // one more byte settles it: a sound object gives none and ends, which also makes zlib verify
    // its checksum. A byte that does arrive means the stated size was too small.
    if (!ended) {
        char extra[1];
        if (QString error = z->inflateInto(extra, 1, made, ended); !error.isEmpty())
            return error;
        if (made > 0)
            return QStringLiteral("its header states %1 bytes, it holds more").arg(header.size);
    }
    if (z->bytesFollow())
        return QStringLiteral("bytes follow the end of its data");
    return {};
}

QString ReadLooseObject(QByteArrayView file, LooseObjectHeader &header, const LooseObjectBody &body)
{
    qint64 at = 0;
    const LooseObjectSource source = [&](char *buffer, qint64 capacity) -> qint64 {
        // Once everything is handed out this is 0, which tells the inflater that the input has
        // ended.
        const qint64 n = std::min(capacity, qint64(file.size()) - at);
        std::memcpy(buffer, file.data() + at, size_t(n));
        at += n;
        return n;
    };
    return ReadLooseObject(source, file.size(), header, body);
}

LooseObjectStore::LooseObjectStore(const QString &objectsFolder)
{
    // The folder, then the alternates it names (relative ones from the naming folder), depth first.
    struct Pending
    {
        QByteArray folder;
        int depth;
    };
    std::vector<Pending> pending{{EncodeFileName(objectsFolder), 0}};
    while (!pending.empty()) {
        Pending next = std::move(pending.back());
        pending.pop_back();
        // Added before the comparison, so that "objects" and "objects/" count as one folder.
        if (!next.folder.endsWith('/'))
            next.folder += '/';
        const QString folder = DecodeFileName(next.folder);
        // Alternates may name each other; skipping known folders keeps the walk from going round
        // and listing one twice.
        if (m_folders.contains(folder))
            continue;
        m_folders.append(folder);
        // A folder at the depth limit is still listed, but the alternates it names are not
        // followed.
        if (next.depth >= MaxAlternateDepth)
            continue;
        QFile alternates(DecodeFileName(QByteArray(next.folder + "info/alternates")));
        // Most folders name no alternates, so a file that cannot be opened just ends this branch.
        if (!alternates.open(QIODevice::ReadOnly))
            continue;
        std::vector<Pending> named;
        for (const QByteArray &line : alternates.readAll().split('\n')) {
            const QByteArray path = line.trimmed();
            if (path.isEmpty() || path.startsWith('#'))
                continue;
            // With the naming folder "/a/objects/", the line "../../b/objects" becomes
            // "/a/objects/../../b/objects".
            named.push_back({path.startsWith('/') ? path : QByteArray(next.folder + path), next.depth + 1});
        }
        // Pushed in reverse because the list is popped from its end: of A and B, A comes out
        // first, and its own alternates are walked before B.
        pending.insert(pending.end(), named.rbegin(), named.rend());
    }
}

// The first folder that has the file decides. A damaged or unopenable copy is reported at once,
// even if a later folder holds a sound one; just a missing file moves the search on.
LooseObjectStore::Found LooseObjectStore::read(const Id &id, LooseObjectHeader &header, const LooseObjectBody &body,
                                               QString &error) const
{
    const QString hex = Hex(id);
    // The first two digits name a subfolder and the other 38 the file in it.
    const QString name = hex.left(2) + u'/' + hex.mid(2);
    for (const QString &folder : m_folders) {
        const QString path = folder + name;
#ifdef Q_OS_WIN
        // Sharing all three kinds of access lets other programs replace or delete the file while
        // it is open here.
        const HANDLE h = ::CreateFileW(SystemPath(path).c_str(), GENERIC_READ,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                       FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
        if (h == INVALID_HANDLE_VALUE) {
            const DWORD code = ::GetLastError();
            if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND)
                continue;
            error = QStringLiteral("loose object %1 (\"%2\") cannot be opened: %3").arg(hex, path, SystemErrorText(code));
            return Found::Damaged;
        }
        // From here on the descriptor owns the handle, so closing the descriptor closes both. If
        // the call fails, the handle is still ours to close.
        const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(h), _O_RDONLY | _O_BINARY);
        if (fd < 0) {
            ::CloseHandle(h);
            error = QStringLiteral("loose object %1 (\"%2\") cannot be opened: %3")
                        .arg(hex, path, QString::fromLocal8Bit(std::strerror(EMFILE)));
            return Found::Damaged;
        }
#else
        const int fd = ::open(EncodeFileName(path).constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            // ENOTDIR means that a part of the path is no folder, so the object cannot be there
            // either.
            if (errno == ENOENT || errno == ENOTDIR)
                continue;
            error = QStringLiteral("loose object %1 (\"%2\") cannot be opened: %3")
                        .arg(hex, path, QString::fromLocal8Bit(std::strerror(errno)));
            return Found::Damaged;
        }
#endif
        const QString reason = ReadOpenFile(fd, header, body);
        ::close(fd);
        if (reason.isEmpty())
            return Found::Sound;
        error = QStringLiteral("loose object %1 (\"%2\") is damaged: %3").arg(hex, path, reason);
        return Found::Damaged;
    }
    return Found::None;
}

LooseObjectStore::Found LooseObjectStore::checkPrefix(QByteArrayView hexPrefix, QString &error) const
{
    // Two digits are needed to name the subfolder, so a shorter prefix is not searched for.
    if (hexPrefix.size() < 2)
        return Found::None;
    Found found = Found::None;
    const QString folderName = QString::fromLatin1(hexPrefix.first(2));
    const QByteArray rest = hexPrefix.sliced(2).toByteArray();
    for (const QString &folder : m_folders) {
        bool damaged = false;
        WalkFolder(folder + folderName, [&](const QString &path, qsizetype nameStart, FolderEntryType type) {
            const QString name = path.mid(nameStart);
            // Entries after a damaged one are skipped so that `error` keeps the first reason. The
            // length test drops other files in the folder; with a prefix of just two digits `rest`
            // is empty and matches each name.
            if (damaged || type != FolderEntryType::RegularFile || name.size() != 38 || !name.startsWith(QLatin1String(rest)))
                return;
            const QByteArray bytes = QByteArray::fromHex((folderName + name).toLatin1());
            // fromHex skips characters that are not hex digits, so a name containing one gives
            // fewer than 20 bytes and is left out.
            if (bytes.size() != 20)
                return;
            Id id;
            std::memcpy(id.data(), bytes.constData(), id.size());
            QByteArray scratch;
            LooseObjectHeader header;
            // Asking for the body makes ReadLooseObject go through the whole stream; with the
            // header alone, damage further on would go unnoticed. The bytes themselves are
            // dropped.
            const LooseObjectBody keep = [&scratch](qint64 size) -> char * {
                scratch.resize(qsizetype(size));
                return scratch.data();
            };
            // read() searches the folders from the first again, so the copy checked is the one a
            // lookup of this id would use.
            if (read(id, header, keep, error) == Found::Damaged)
                damaged = true;
            else
                found = Found::Sound;
        }, [](const QString &) { return false; });
        if (damaged)
            return Found::Damaged;
    }
    return found;
}

// A reader of the object database that reads loose objects itself, checked, in front of libgit2's
// own; every repository the program reads objects of gets one.
namespace {

using namespace Git;

LooseObjectStore::Id IdOf(const git_oid *oid)
{
    LooseObjectStore::Id id;
    std::memcpy(id.data(), oid->id, id.size());
    return id;
}

struct CheckedLooseBackend
{
    git_odb_backend base; // first: libgit2 hands back this address
    LooseObjectStore store;
};

// Gives libgit2 the reason and a plain error. Unlike GIT_ENOTFOUND, that code stops the lookup, so
// the damaged file is not offered to libgit2's own loose reader.
int RefuseObject(const QString &error)
{
    git_error_set_str(GIT_ERROR_ODB, error.toUtf8().constData());
    return GIT_ERROR;
}

// Nothing may unwind through libgit2's C frames.
template <typename Read>
int Guarded(const Read &read)
{
    try {
        return read();
    } catch (const std::exception &e) {
        // A standard exception, such as one from a failed allocation, becomes a failed read with
        // its text.
        return RefuseObject(QString::fromUtf8(e.what()));
    }
}

// Reads a whole object for libgit2. The out parameters are written only for a sound object; from
// then on the buffer is libgit2's.
int CheckedRead(void **data, size_t *size, git_object_t *type, git_odb_backend *backend, const git_oid *oid)
{
    return Guarded([&] {
        auto *self = reinterpret_cast<CheckedLooseBackend *>(backend);
        char *buffer = nullptr;
        const LooseObjectBody room = [&](qint64 bytes) -> char * {
            // One byte is added below for the terminator, so a size that would wrap round or not
            // fit in size_t is turned down.
            if (quint64(bytes) >= std::numeric_limits<size_t>::max())
                return nullptr;
            // Allocated by libgit2's own function, because libgit2 will free it.
            buffer = static_cast<char *>(git_odb_backend_data_alloc(backend, size_t(bytes) + 1));
            return buffer;
        };
        LooseObjectHeader header;
        QString error;
        switch (self->store.read(IdOf(oid), header, room, error)) {
        case LooseObjectStore::Found::None:
            // Sends libgit2 on to the next backend, where packed objects are found.
            return int(GIT_ENOTFOUND);
        case LooseObjectStore::Found::Damaged:
            // The buffer may already have been handed out when the damage shows, and libgit2
            // learns of it only on success.
            git_odb_backend_data_free(backend, buffer);
            return RefuseObject(error);
        case LooseObjectStore::Found::Sound:
            break;
        }
        buffer[header.size] = '\0'; // as libgit2's own reader leaves it
        *data = buffer;
        *size = size_t(header.size);
        *type = git_object_t(int(header.type));
        return 0;
    });
}

int CheckedReadHeader(size_t *size, git_object_t *type, git_odb_backend *backend, const git_oid *oid)
{
    return Guarded([&] {
        auto *self = reinterpret_cast<CheckedLooseBackend *>(backend);
        LooseObjectHeader header;
        QString error;
        // The empty body callback limits the check to the header, so damage in the body comes to
        // light only when the object is read.
        switch (self->store.read(IdOf(oid), header, {}, error)) {
        case LooseObjectStore::Found::None:
            return int(GIT_ENOTFOUND);
        case LooseObjectStore::Found::Damaged:
            return RefuseObject(error);
        case LooseObjectStore::Found::Sound:
            break;
        }
        *size = size_t(header.size);
        *type = git_object_t(int(header.type));
        return 0;
    });
}

// An abbreviated id: every loose candidate is checked, then libgit2 settles which one it names.
int CheckedReadPrefix(git_oid *full, void **data, size_t *size, git_object_t *type, git_odb_backend *backend,
                      const git_oid *prefix, size_t length)
{
    // A full id needs no search among candidates and is read directly. `full` is set only when the
    // object was found.
    if (length >= GIT_OID_HEXSZ) {
        const int result = CheckedRead(data, size, type, backend, prefix);
        if (result == 0)
            git_oid_cpy(full, prefix);
        return result;
    }
    return Guarded([&] {
        auto *self = reinterpret_cast<CheckedLooseBackend *>(backend);
        char hex[GIT_OID_HEXSZ + 1];
        git_oid_tostr(hex, sizeof hex, prefix);
        QString error;
        // git_oid_tostr writes all 40 digits, but only the first `length` are given, so the checks
        // cover the ids the abbreviation could mean.
        if (self->store.checkPrefix(QByteArrayView(hex, qsizetype(length)), error) == LooseObjectStore::Found::Damaged)
            return RefuseObject(error);
        // Leaves the answer to the other backends, so libgit2 itself finds out whether the prefix
        // is ambiguous among loose and packed objects.
        return int(GIT_PASSTHROUGH);
    });
}

void FreeCheckedBackend(git_odb_backend *backend)
{
    // The cast leads back to the whole structure because `base` is its first member; the store
    // goes with it.
    delete reinterpret_cast<CheckedLooseBackend *>(backend);
}

} // namespace

// Puts the checked reader in front of every other reader of the repository's objects.
void InstallObjectCheck(git_repository *repository)
{
    Odb odb;
    if (git_repository_odb(&odb.p, repository) != 0)
        throw EVntoError(QStringLiteral("cannot read the repository's objects: %1").arg(GitErrorText()));
    // The common folder is used because a linked work tree keeps its objects there and not in its
    // own git folder.
    auto backend = std::make_unique<CheckedLooseBackend>(CheckedLooseBackend{
        {}, LooseObjectStore(DecodeFileName(git_repository_commondir(repository)) + QStringLiteral("objects"))});
    // Has to come before the callbacks are set, as it overwrites the whole structure. Callbacks
    // left null, such as those for writing, fall to the other backends.
    git_odb_init_backend(&backend->base, GIT_ODB_BACKEND_VERSION);
    backend->base.read = CheckedRead;
    backend->base.read_header = CheckedReadHeader;
    backend->base.read_prefix = CheckedReadPrefix;
    backend->base.free = FreeCheckedBackend;
    // Above the loose (1) and pack (2) readers: it is asked first.
    constexpr int Priority = 1000;
    // Until this succeeds the unique_ptr still owns the backend, so a failure frees it.
    if (git_odb_add_backend(odb.p, &backend->base, Priority) != 0)
        throw EVntoError(QStringLiteral("cannot read the repository's objects: %1").arg(GitErrorText()));
    backend.release(); // the object database frees it
}

