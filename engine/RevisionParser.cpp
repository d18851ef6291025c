/*
 * Reads a folder as it stood at a commit and counts its lines straight from the git objects,
 * without a checkout. RevisionRepository resolves revisions, commits and trees; RevisionRule picks
 * files by name; ReadRevisionTree lists one tree under that rule; BlobCountCache counts the listed
 * blobs on several threads and remembers the results. TqzRevisionParser joins them: SearchFolder
 * gathers paths and keys, has the blobs counted and keeps the counts beside the paths, and
 * CreateDocument later makes documents from those counts without reading git again.
 */
#include "RevisionParser.h"

#include "LanguageSyntax.h"

#include "Exceptions.h"
#include "FileSystem.h"
#include "GitObjectCheck.h"
#include "GitSupport.h"
#include "MarkerClassifier.h"

#include <git2.h>
#include <git2/sys/odb_backend.h>

#include <QFile>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>

namespace {

using namespace Git;

GitObjectId ToId(const git_oid *oid)
{
    GitObjectId id;
    std::memcpy(id.data(), oid->id, id.size());
    return id;
}

git_oid ToOid(const GitObjectId &id)
{
    git_oid oid;
    std::memcpy(oid.id, id.data(), id.size());
    return oid;
}

} // namespace

QString RevisionCommit::hexId() const
{
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(id.data()), qsizetype(id.size())).toHex());
}

RevisionRepository::RevisionRepository(const QString &folder)
{
    if (!DirectoryExists(folder))
        throw EVntoError(QStringLiteral("folder \"%1\" not found").arg(folder));
    std::optional<GitWorkTree> tree;
    // GitFailure is turned into EVntoError here, so callers have the same exception type to handle
    // as for the other errors of this class.
    try {
        tree = OpenGitWorkTree(EncodeFileName(folder).toStdString());
    } catch (const GitFailure &failure) {
        throw EVntoError(QStringLiteral("Cannot read the git repository of \"%1\": %2").arg(folder, failure.message));
    }
    if (!tree)
        throw EVntoError(QStringLiteral("folder \"%1\" does not lie inside a git work tree").arg(folder));
    // From here on this object owns the handle and frees it in its destructor.
    m_repository = tree->repository.release();
    m_folderPath = QByteArray::fromStdString(tree->folderPath);
    // The path goes to a tree lookup by path later, so its closing "/" is removed. An empty path
    // stands for the root of the work tree.
    m_folderPath.chop(m_folderPath.endsWith('/') ? 1 : 0);
}

RevisionRepository::~RevisionRepository()
{
    git_repository_free(m_repository);
}

git_repository *RevisionRepository::handle() const
{
    // The object check is installed once, on first use. Code that reads objects must get the
    // repository through this method; the direct uses of `m_repository` merely ask for directory
    // paths.
    if (!m_objectsChecked) {
        InstallObjectCheck(m_repository);
        m_objectsChecked = true;
    }
    return m_repository;
}

QString RevisionRepository::gitDirectory() const
{
    return DecodeFileName(git_repository_path(m_repository));
}

namespace {

using Reference = GitHandle<git_reference, git_reference_free>;

// Why a revision does not resolve: libgit2's reason, or where it gives none, git's.
QString UnresolvedRevisionText(const QString &revision)
{
    // libgit2 finds no earlier branch in HEAD's log without saying so; its last error is then
    // whatever it met on the way (a missing ~/.gitconfig, say), so it is not asked.
    static const QRegularExpression previousBranch(QStringLiteral("^@\\{-([0-9]+)\\}$"));
    // Matches forms such as "@{-3}", which name the branch checked out three switches ago.
    if (const QRegularExpressionMatch match = previousBranch.match(revision); match.hasMatch()) {
        const QString n = match.captured(1);
        return n == u'1' ? QStringLiteral("no branch was checked out before the current one")
                         : QStringLiteral("fewer than %1 branches were checked out before the current one").arg(n);
    }
    if (const git_error *error = git_error_last(); error && error->message)
        return QString::fromUtf8(error->message);
    return QStringLiteral("it names no object of this repository");
}

} // namespace

RevisionCommit RevisionRepository::resolveCommit(const QString &revision) const
{
    const QByteArray revisionName = revision.toUtf8();
    // A reference's own object is read first: libgit2's revparse leaks the reference when the
    // object it names cannot be read.
    {
        Reference reference, direct;
        Object named;
        // Throws only when the name is a reference that resolves to an id whose object cannot be
        // read. A name that is no reference fails at the first step and goes on to the general
        // lookup below.
        if (!revision.isEmpty() && git_reference_dwim(&reference.p, handle(), revisionName.constData()) == 0
            && git_reference_resolve(&direct.p, reference.p) == 0 && git_reference_target(direct.p)
            && git_object_lookup(&named.p, handle(), git_reference_target(direct.p), GIT_OBJECT_ANY) != 0)
            throw EVntoError(QStringLiteral("unknown revision '%1': %2").arg(revision, GitErrorText()));
    }
    Object object;
    // The attempt above may have left an error behind, which would otherwise be reported as the
    // reason why this lookup failed.
    git_error_clear();
    if (revision.isEmpty() || git_revparse_single(&object.p, handle(), revisionName.constData()) != 0)
        throw EVntoError(QStringLiteral("unknown revision '%1': %2").arg(revision, UnresolvedRevisionText(revision)));
    Object commit;
    // Peeling follows an annotated tag to its commit. A revision that names a file or a tree has
    // no commit to reach and ends here.
    if (git_object_peel(&commit.p, object.p, GIT_OBJECT_COMMIT) != 0)
        throw EVntoError(QStringLiteral("revision '%1' names no commit").arg(revision));
    return describeCommit(ToId(git_object_id(commit.p)));
}

RevisionCommit RevisionRepository::describeCommit(const GitObjectId &id) const
{
    const git_oid oid = ToOid(id);
    Commit commit;
    if (git_commit_lookup(&commit.p, handle(), &oid) != 0)
        throw EVntoError(QStringLiteral("cannot read commit: %1").arg(GitErrorText()));
    RevisionCommit result;
    result.id = id;
    const git_signature *committer = git_commit_committer(commit.p);
    const git_time when = committer ? committer->when : git_time{git_commit_time(commit.p), git_commit_time_offset(commit.p), '+'};
    // git keeps the zone offset in minutes and Qt wants seconds: 120 becomes 7200, two hours east
    // of UTC.
    result.date = QDateTime::fromSecsSinceEpoch(when.time, Qt::OffsetFromUTC, when.offset * 60);
    if (const char *summary = git_commit_summary(commit.p))
        result.subject = QString::fromUtf8(summary);
    // libgit2 picks an abbreviation that is unique in this repository; if that fails, the first
    // seven digits are used. The buffer is released on both ways.
    git_buf shortId = GIT_BUF_INIT;
    if (git_object_short_id(&shortId, reinterpret_cast<const git_object *>(commit.p)) == 0)
        result.shortId = QString::fromLatin1(shortId.ptr, qsizetype(shortId.size));
    else
        result.shortId = result.hexId().left(7);
    git_buf_dispose(&shortId);
    return result;
}

std::optional<GitObjectId> RevisionRepository::folderTree(const GitObjectId &commitId) const
{
    const git_oid oid = ToOid(commitId);
    Commit commit;
    if (git_commit_lookup(&commit.p, handle(), &oid) != 0)
        throw EVntoError(QStringLiteral("cannot read commit: %1").arg(GitErrorText()));
    // For the root of the work tree the commit already knows the tree's id, so no tree has to be
    // loaded.
    if (m_folderPath.isEmpty())
        return ToId(git_commit_tree_id(commit.p));
    Tree tree;
    if (git_commit_tree(&tree.p, commit.p) != 0)
        throw EVntoError(QStringLiteral("cannot read tree: %1").arg(GitErrorText()));
    TreeEntry entry;
    // A path that leads to a file counts as no folder. The callers treat the empty result
    // differently: SearchFolder throws, while the history records a commit with zero counts.
    if (git_tree_entry_bypath(&entry.p, tree.p, m_folderPath.constData()) != 0
        || git_tree_entry_type(entry.p) != GIT_OBJECT_TREE)
        return std::nullopt;
    return ToId(git_tree_entry_id(entry.p));
}

std::optional<GitObjectId> RevisionRepository::firstParent(const GitObjectId &commitId) const
{
    const git_oid oid = ToOid(commitId);
    Commit commit;
    if (git_commit_lookup(&commit.p, handle(), &oid) != 0)
        throw EVntoError(QStringLiteral("cannot read commit: %1").arg(GitErrorText()));
    // A root commit has no parent, which is the normal end of a history and not an error.
    if (git_commit_parentcount(commit.p) == 0)
        return std::nullopt;
    Commit parent;
    if (git_commit_parent(&parent.p, commit.p, 0) == 0)
        return ToId(git_commit_id(parent.p));
    // A shallow clone's boundary names a parent it does not hold: the history ends there. Any
    // other parent that cannot be read is damage.
    const QString error = GitErrorText();
    // The child is looked up, not the parent, because "shallow" lists the commits whose parents
    // were left out.
    if (isShallowBoundary(commitId))
        return std::nullopt;
    const git_oid *parentId = git_commit_parent_id(commit.p, 0);
    throw EVntoError(QStringLiteral("cannot read commit %1, the first parent of %2: %3")
                         .arg(parentId ? QString::fromLatin1(git_oid_tostr_s(parentId)) : QStringLiteral("?"),
                              QString::fromLatin1(git_oid_tostr_s(&oid)), error));
}

bool RevisionRepository::isShallowBoundary(const GitObjectId &commit) const
{
    // git lists a shallow clone's boundary commits in "shallow", one id a line.
    QFile shallow(DecodeFileName(git_repository_commondir(m_repository)) + QStringLiteral("shallow"));
    // A complete clone has no such file, so failing to open it means the commit is no boundary.
    if (!shallow.open(QIODevice::ReadOnly))
        return false;
    const QByteArray hex = QByteArray(reinterpret_cast<const char *>(commit.data()), qsizetype(commit.size())).toHex();
    while (!shallow.atEnd()) {
        if (shallow.readLine().trimmed() == hex)
            return true;
    }
    return false;
}

// ---------------------------------------------------------------------------------------------

RevisionRule::RevisionRule(const TqzLanguage *language)
    : m_language(language)
{
    // Without a language the mask and the family stay unset, and the code below takes a missing
    // family as the sign of an all-languages run.
    if (!language)
        return;
    m_mask = QString::fromLatin1(language->FileExtension);
    m_family = language->DocumentClass()->CommentFamily();
}

bool RevisionRule::takes(QStringView name, const LanguageDefinition *&language) const
{
    // Cleared first, so that it holds a defined value on every return. With a fixed language it
    // stays null even when the mask matches.
    language = nullptr;
    if (m_language)
        return MaskMatches(m_mask, name);
    language = LanguageOfFileName(name);
    // A shared extension's row is known only from the blob; a script's from its "#!" line.
    if (language && !m_counting.takes(language) && !IsContentDecided(name))
        return false;
    // A name without a known language still passes if it may be a script; CountBlob settles that
    // from the content.
    return language || MayBeScript(name);
}

RevisionTreeListing ReadRevisionTree(const RevisionRepository &repository, const GitObjectId &id,
                                     const RevisionRule &rule, bool ordered)
{
    const git_oid oid = ToOid(id);
    Tree tree;
    if (git_tree_lookup(&tree.p, repository.handle(), &oid) != 0)
        throw EVntoError(QStringLiteral("cannot read tree: %1").arg(GitErrorText()));
    RevisionTreeListing listing;
    std::vector<std::pair<std::u32string, QByteArray>> fileOrder, folderOrder;
    const size_t count = git_tree_entrycount(tree.p);
    for (size_t i = 0; i < count; ++i) {
        const git_tree_entry *entry = git_tree_entry_byindex(tree.p, i);
        const char *raw = git_tree_entry_name(entry);
        switch (git_tree_entry_filemode(entry)) {
        case GIT_FILEMODE_TREE:
            // Folders whose name starts with a dot are skipped with all they hold. Files with such
            // names are still put to the rule.
            if (raw[0] == '.')
                continue;
            // The raw name's length is kept along with the decoded name, because path depth is
            // measured in encoded bytes.
            listing.folders.push_back({DecodeFileName(raw), ToId(git_tree_entry_id(entry)), qsizetype(std::strlen(raw))});
            if (ordered)
                folderOrder.emplace_back(NameOrderKey(listing.folders.back().name), QByteArray(raw));
            break;
        case GIT_FILEMODE_BLOB:
        case GIT_FILEMODE_BLOB_EXECUTABLE: {
            QString name = DecodeFileName(raw);
            const LanguageDefinition *language = nullptr;
            if (!rule.takes(name, language))
                continue;
            // Set when the extension alone does not settle the language. It travels in the key, so
            // that CountBlob can decide from the content.
            const char *shared = rule.language() ? nullptr : ContentDecidedExtension(name);
            listing.files.push_back({std::move(name), {ToId(git_tree_entry_id(entry)), language, shared}});
            // The order keys are kept parallel to the listing, entry for entry, so they may be
            // added only when a file has been added.
            if (ordered)
                fileOrder.emplace_back(NameOrderKey(listing.files.back().name), QByteArray(raw));
            break;
        }
        default:
            // Symlinks and submodules are not files of this tree.
            break;
        }
    }
    if (ordered) {
        const auto sortBy = [](auto &items, const std::vector<std::pair<std::u32string, QByteArray>> &keys) {
            // Sorting the indexes instead of the items keeps items and keys matched during the
            // sort. If the second name comes first, `order` is {1, 0}, and each item is then moved
            // once into its place.
            std::vector<size_t> order(items.size());
            for (size_t i = 0; i < order.size(); ++i)
                order[i] = i;
            std::sort(order.begin(), order.end(), [&keys](size_t a, size_t b) {
                return NameOrderLess(keys[a].first, keys[a].second, keys[b].first, keys[b].second);
            });
            std::remove_reference_t<decltype(items)> sorted;
            sorted.reserve(items.size());
            for (const size_t i : order)
                sorted.push_back(std::move(items[i]));
            items = std::move(sorted);
        };
        sortBy(listing.files, fileOrder);
        sortBy(listing.folders, folderOrder);
    }
    return listing;
}

void CheckRevisionFolderDepth(qsizetype pathBytes, const QString &folder, const QString &revision)
{
    // PATH_MAX includes the terminating zero byte, so the longest path accepted has PATH_MAX - 1
    // bytes.
    if (pathBytes < PATH_MAX)
        return;
    throw EVntoError(QStringLiteral("folder \"%1\" at revision '%2' holds folders nested too deeply: a path below it "
                                    "passes %3 bytes, deeper than a folder search reaches")
                         .arg(folder, revision)
                         .arg(PATH_MAX - 1));
}

// ---------------------------------------------------------------------------------------------

size_t BlobCountCache::KeyHash::operator()(const Key &key) const noexcept
{
    size_t h;
    std::memcpy(&h, key.id.data(), sizeof h);
    // The language is mixed in because the same content can turn up under names of different
    // languages and then needs separate counts.
    return h ^ std::hash<const void *>()(key.language);
}

int DefaultRevisionJobs()
{
    return std::max(1, QThread::idealThreadCount());
}

// One repository handle per worker: libgit2 objects are not shared between threads.
class BlobCountCache::Workers
{
public:
    explicit Workers(const QString &gitDirectory, int count)
    {
        for (int i = 0; i < count; ++i) {
            auto repository = std::make_unique<Repository>();
            auto odb = std::make_unique<Odb>();
            // When a later worker cannot be opened, the exception leaves the constructor and the
            // handles already stored are released by their vectors.
            if (git_repository_open(&repository->p, EncodeFileName(gitDirectory).constData()) != 0
                || git_repository_odb(&odb->p, repository->p) != 0)
                throw EVntoError(QStringLiteral("cannot open the repository: %1").arg(GitErrorText()));
            InstallObjectCheck(repository->p);
            m_repositories.push_back(std::move(repository));
            m_odbs.push_back(std::move(odb));
        }
    }
    git_odb *odb(size_t worker) const { return m_odbs[worker]->p; }

private:
    std::vector<std::unique_ptr<Repository>> m_repositories;
    // Declared after the repositories, so it is destroyed before them and no object database
    // outlives the repository it came from.
    std::vector<std::unique_ptr<Odb>> m_odbs;
};

// Takes the directory and not the handle, because each worker opens the repository for itself. A
// job count of zero or less selects the default.
BlobCountCache::BlobCountCache(const RevisionRepository &repository, const RevisionRule &rule, int jobs)
    : m_rule(rule)
    , m_gitDirectory(repository.gitDirectory())
    , m_jobs(jobs > 0 ? jobs : DefaultRevisionJobs())
{
}

BlobCountCache::~BlobCountCache() = default;

const BlobCountCache::Counted &BlobCountCache::at(const Key &key) const
{
    // The key must have been through a countMissing call that finished it; looking up an unknown
    // key throws.
    return m_counts.at(key);
}

namespace {

QString BlobText(const GitObjectId &id)
{
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(id.data()), qsizetype(id.size())).toHex());
}

// The same bytes a file with this content gives, counted as its document counts a file.
BlobCountCache::Counted CountBlob(git_odb *odb, const BlobCountCache::Key &key, const RevisionRule &rule)
{
    const git_oid oid = ToOid(key.id);
    OdbObject object;
    if (git_odb_read(&object.p, odb, &oid) != 0)
        throw EVntoError(QStringLiteral("cannot read blob %1: %2").arg(BlobText(key.id), GitErrorText()));
    const QByteArrayView bytes(static_cast<const char *>(git_odb_object_data(object.p)),
                               qsizetype(git_odb_object_size(object.p)));
    BlobCountCache::Counted result;
    // In a one-language run the file name alone has decided, so each blob is counted and
    // `result.language` stays null.
    if (const std::optional<TqzCommentFamily> family = rule.family()) {
        result.counted = true;
        if (rule.counting().rulesFor(true) == CountingRules::Lexical)
            result.counts = CountTextLexically(*FindLanguageDefinition(QString::fromLatin1(rule.language()->Row)), bytes,
                                               rule.counting().lexical);
        else
            result.counts = CountTextLines(*family, bytes);
        return result;
    }
    // A file without extension is a script when its first read names an interpreter.
    result.language = key.language ? key.language : LanguageOfShebang(bytes.first(std::min<qsizetype>(bytes.size(), 256)));
    // A shared extension overrides what was found so far. The key carries the extension but not
    // the file's name, so a name such as "file.h" is made up around it.
    if (key.sharedExtension)
        result.language = LanguageOfContent(QString(u"file." + QLatin1String(key.sharedExtension)), bytes);
    // A language that is not taken leaves `counted` false. The cache still remembers the blob, so
    // it is not read again, and callers leave it out of their totals.
    if (!rule.counting().takes(result.language)) {
        result.language = nullptr;
        return result;
    }
    result.counted = true;
    result.counts = rule.counting().countText(*result.language, bytes);
    return result;
}

// Blob bytes held at once by all workers. A blob is read whole, so a larger one is counted alone:
// the run's peak stays near that of one thread, whatever the number of workers.
class ByteBudget
{
public:
    // 64 shifted by 20 bits is 67,108,864 bytes, or 64 MiB.
    static constexpr qint64 Bytes = qint64(64) << 20;

    // Waits until `bytes` fit beside what is held, or nothing is; false if `cancelled` first.
    bool take(qint64 bytes, const std::function<bool()> &cancelled)
    {
        std::unique_lock lock(m_mutex);
        // With 40 MiB held, a blob of 20 MiB goes ahead and one of 30 MiB waits, since 70 exceeds
        // 64. A blob of 100 MiB fits beside nothing, so it waits until nothing is held; without
        // the first test it would wait forever.
        while (m_held > 0 && m_held + bytes > Bytes) {
            if (cancelled())
                return false;
            // A stop or another worker's failure raises no signal here: look again shortly.
            m_freed.wait_for(lock, std::chrono::milliseconds(20));
        }
        m_held += bytes;
        return true;
    }
    void give(qint64 bytes)
    {
        {
            // The lock ends with this block, before the notification, so a woken worker can take
            // it at once. All waiters are woken because the room given back may suit several of
            // them.
            const std::lock_guard lock(m_mutex);
            m_held -= bytes;
        }
        m_freed.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_freed;
    qint64 m_held = 0;
};

} // namespace

bool BlobCountCache::countMissing(const std::vector<Key> &keys, const std::atomic<bool> *stop)
{
    std::vector<Key> missing;
    for (const Key &key : keys) {
        // Inserting an empty result claims the key, so one that occurs twice in `keys`, or was
        // counted by an earlier call, is not queued again.
        if (m_counts.emplace(key, Counted()).second)
            missing.push_back(key);
    }
    if (missing.empty())
        return true;
    const size_t threads = std::min(size_t(m_jobs), missing.size());
    // The open repositories are kept between calls and replaced only when more are needed: after a
    // call with 8 threads, one with 3 uses the first three.
    if (!m_workers || m_workerCount < threads) {
        m_workers = std::make_unique<Workers>(m_gitDirectory, int(threads));
        m_workerCount = threads;
    }
    std::vector<Counted> results(missing.size());
    // One char per blob, not vector<bool>: workers write neighbouring entries at the same time,
    // and packed bits would share a byte. A slot is written by the one worker that drew its index,
    // so no lock is needed.
    std::vector<char> done(missing.size(), 0);
    std::atomic<size_t> next{0};
    std::atomic<bool> failed{false};
    std::mutex errorMutex;
    std::exception_ptr error;
    ByteBudget budget;
    const auto cancelled = [&] { return failed || (stop && *stop); };
    const auto work = [&](size_t worker) {
        // Whatever a worker throws reaches the caller: nothing may escape a thread.
        try {
            git_odb *odb = m_workers->odb(worker);
            while (!cancelled()) {
                // The atomic increment hands each index to a single worker. Indexes past the end
                // are simply dropped.
                const size_t i = next++;
                if (i >= missing.size())
                    break;
                if (m_beforeCount)
                    m_beforeCount(missing[i]);
                const git_oid oid = ToOid(missing[i].id);
                size_t size = 0;
                git_object_t type = GIT_OBJECT_INVALID;
                // The header gives the size without loading the content, so the budget is claimed
                // before the memory is used.
                if (git_odb_read_header(&size, &type, odb, &oid) != 0)
                    throw EVntoError(QStringLiteral("cannot read blob %1: %2").arg(BlobText(missing[i].id), GitErrorText()));
                if (!budget.take(qint64(size), cancelled))
                    break;
                // Returns the bytes on leaving the round, also when counting throws. Otherwise
                // other workers could wait for room that never comes.
                const auto giveBack = qScopeGuard([&] { budget.give(qint64(size)); });
                results[i] = CountBlob(odb, missing[i], m_rule);
                // Set after the result is stored, so a blob whose counting threw remains marked as
                // unfinished.
                done[i] = 1;
            }
        } catch (...) {
            const std::lock_guard lock(errorMutex);
            // The first failure is the one kept. Raising `failed` also makes the other workers
            // stop at their next check.
            if (!failed.exchange(true))
                error = std::current_exception();
        }
    };
    // A single worker runs on the calling thread and spares the cost of starting one.
    if (threads == 1) {
        work(0);
    } else {
        std::vector<std::thread> pool;
        for (size_t t = 0; t < threads; ++t)
            pool.emplace_back(work, t);
        // Joining makes the workers' writes visible here, so results, marks and the error can be
        // read without a lock from now on.
        for (std::thread &thread : pool)
            thread.join();
    }
    // Unfinished keys are forgotten, so a later call counts them.
    bool complete = true;
    for (size_t i = 0; i < missing.size(); ++i) {
        if (done[i]) {
            m_counts[missing[i]] = results[i];
        } else {
            m_counts.erase(missing[i]);
            complete = false;
        }
    }
    // Thrown after the clean-up above, so the blobs that were finished stay cached even when the
    // call fails.
    if (error)
        std::rethrow_exception(error);
    return complete;
}

// ---------------------------------------------------------------------------------------------

TqzRevisionLanguageDocument::TqzRevisionLanguageDocument(const LanguageDefinition &language, qsizetype rootLength,
                                                         const TqzLineCounts &counts)
    : TqzLanguageDocument(language, rootLength)
    , FCounts(counts)
{
}

TqzRevisionDocument::TqzRevisionDocument(TqzCommentFamily family, const TqzLineCounts &counts)
    : FFamily(family)
    , FCounts(counts)
{
}

TqzLineKind TqzRevisionDocument::ClassifyLine(const QString &ALine) const
{
    return ClassifyLineText(FFamily, ALine);
}

TqzRevisionParser::TqzRevisionParser(QObject *AOwner)
    : TqzProjectParser(AOwner)
{
    // Blobs are counted on every core unless a caller asks otherwise; the results do not depend on it.
    SetJobs(0);
}

TqzRevisionParser::~TqzRevisionParser() = default;

void TqzRevisionParser::SearchFolder(const QString &AFolder, bool LookInSubFolders)
{
    // Starts from an empty state, so nothing from a search that was broken off mixes with this
    // one. `FResults` is left alone until EntriesBecomeResults.
    FFound = Making();
    const RevisionRepository repository(AFolder);
    FCommit = repository.resolveCommit(FRevision);
    const std::optional<GitObjectId> tree = repository.folderTree(FCommit.id);
    if (!tree)
        throw EVntoError(QStringLiteral("folder \"%1\" does not exist at revision '%2'").arg(AFolder, FRevision));
    RevisionRule rule(FLanguage);
    rule.setCounting(FCounting);
    FFound.family = rule.family();

    const QString root = AFolder.endsWith(u'/') ? AFolder : AFolder + u'/';
    // The length includes the closing "/", so cutting it off a full path leaves the path below the
    // folder, without a leading slash.
    FFound.rootLength = root.size();
    const qsizetype rootLength = FFound.rootLength;
    const TqzExclusion &exclusion = Exclusion();
    QStringList paths;
    std::vector<BlobCountCache::Key> keys;
    // Depth first in the folder search's order, without recursion: a frame per folder still open,
    // and one path, grown on the way down and cut back on the way up.
    struct Frame
    {
        std::vector<RevisionTreeListing::Folder> folders;
        size_t next = 0;
        qsizetype pathLength = 0;
        qsizetype pathBytes = 0; // encoded, as the system measures it
    };
    std::vector<Frame> frames;
    QString path = root;
    qsizetype pathBytes = EncodeFileName(root).size();
    // Adds one folder's files and then, if subfolders are wanted, a frame for them. It expects
    // `path` to end in "/" and leaves it as it found it.
    const auto list = [&](const GitObjectId &id) {
        RevisionTreeListing listing = ReadRevisionTree(repository, id, rule, true);
        const qsizetype base = path.size();
        for (const RevisionTreeListing::File &file : listing.files) {
            path.append(file.name);
            if (!exclusion || !exclusion(QStringView(path).mid(rootLength), false)) {
                paths.append(path);
                keys.push_back(file.key);
                ProcessMessages();
            }
            path.truncate(base);
        }
        if (LookInSubFolders && !listing.folders.empty()) {
            frames.push_back({std::move(listing.folders), 0, base, pathBytes});
        }
    };
    list(*tree);
    while (!frames.empty()) {
        Frame &frame = frames.back();
        // Cuts away whatever the previous subfolder left, including the name of an excluded one,
        // which is skipped below without tidying up.
        path.truncate(frame.pathLength);
        pathBytes = frame.pathBytes;
        if (frame.next == frame.folders.size()) {
            frames.pop_back();
            continue;
        }
        const RevisionTreeListing::Folder &folder = frame.folders[frame.next++];
        path.append(folder.name);
        // Asked before the "/" is added, so the exclusion sees "src/lib" and not "src/lib/". An
        // excluded folder's tree is never read for this path.
        if (exclusion && exclusion(QStringView(path).mid(rootLength), true))
            continue;
        path.append(u'/');
        pathBytes += folder.nameBytes + 1;
        CheckRevisionFolderDepth(pathBytes, AFolder, FRevision);
        list(GitObjectId(folder.id)); // may grow `frames`: the id is copied first
    }

    BlobCountCache cache(repository, rule, Jobs());
    // Counting the blobs is nearly all of a revision's work: a stop must reach it.
    cache.countMissing(keys, &StopFlag());
    ThrowIfStopRequested();
    for (qsizetype i = 0; i < paths.size(); ++i) {
        const BlobCountCache::Counted &counted = cache.at(keys[size_t(i)]);
        if (!counted.counted)
            continue;
        // The path, its flag and its counts are added together, so that one index fits all three;
        // CreateDocument finds the counts by the index of the path.
        FFoundFiles.append(paths.at(i));
        FListedAsFile.push_back(true);
        FFound.counts.push_back(counted);
    }
}

void TqzRevisionParser::EntriesBecomeResults()
{
    // The new results replace the old ones in one step. `FFound` is then reset explicitly, since a
    // moved-from object has no promised content.
    FResults = std::move(FFound);
    FFound = Making();
}

std::unique_ptr<TqzProjectDocument> TqzRevisionParser::CreateDocument(qsizetype index, const QString &path)
{
    // An index without counts is no blob of this revision and is left to the base class.
    if (size_t(index) >= FResults.counts.size())
        return TqzProjectParser::CreateDocument(index, path);
    const BlobCountCache::Counted &counted = FResults.counts[size_t(index)];
    if (FResults.family)
        return std::make_unique<TqzRevisionDocument>(*FResults.family, counted.counts);
    // The language cannot be null here: SearchFolder keeps counted blobs only, and in an
    // all-languages run CountBlob needs a language to count one.
    return std::make_unique<TqzRevisionLanguageDocument>(*counted.language, FResults.rootLength, counted.counts);
}
