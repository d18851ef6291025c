#include "RevisionParser.h"

#include "Exceptions.h"
#include "FileSystem.h"
#include "GitSupport.h"
#include "MarkerClassifier.h"

#include <QThread>

#include <algorithm>
#include <cstdlib>
#include <cstring>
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
    try {
        tree = OpenGitWorkTree(EncodeFileName(folder).toStdString());
    } catch (const GitFailure &failure) {
        throw EVntoError(QStringLiteral("Cannot read the git repository of \"%1\": %2").arg(folder, failure.message));
    }
    if (!tree)
        throw EVntoError(QStringLiteral("folder \"%1\" does not lie inside a git work tree").arg(folder));
    m_repository = tree->repository.release();
    m_folderPath = QByteArray::fromStdString(tree->folderPath);
    m_folderPath.chop(m_folderPath.endsWith('/') ? 1 : 0);
}

RevisionRepository::~RevisionRepository()
{
    git_repository_free(m_repository);
}

QString RevisionRepository::gitDirectory() const
{
    return DecodeFileName(git_repository_path(m_repository));
}

RevisionCommit RevisionRepository::resolveCommit(const QString &revision) const
{
    Object object;
    if (revision.isEmpty() || git_revparse_single(&object.p, m_repository, revision.toUtf8().constData()) != 0)
        throw EVntoError(QStringLiteral("unknown revision '%1': %2").arg(revision, GitErrorText()));
    Object commit;
    if (git_object_peel(&commit.p, object.p, GIT_OBJECT_COMMIT) != 0)
        throw EVntoError(QStringLiteral("revision '%1' names no commit").arg(revision));
    return describeCommit(ToId(git_object_id(commit.p)));
}

RevisionCommit RevisionRepository::describeCommit(const GitObjectId &id) const
{
    const git_oid oid = ToOid(id);
    Commit commit;
    if (git_commit_lookup(&commit.p, m_repository, &oid) != 0)
        throw EVntoError(QStringLiteral("cannot read commit: %1").arg(GitErrorText()));
    RevisionCommit result;
    result.id = id;
    const git_signature *committer = git_commit_committer(commit.p);
    const git_time when = committer ? committer->when : git_time{git_commit_time(commit.p), git_commit_time_offset(commit.p), '+'};
    result.date = QDateTime::fromSecsSinceEpoch(when.time, Qt::OffsetFromUTC, when.offset * 60);
    if (const char *summary = git_commit_summary(commit.p))
        result.subject = QString::fromUtf8(summary);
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
    if (git_commit_lookup(&commit.p, m_repository, &oid) != 0)
        throw EVntoError(QStringLiteral("cannot read commit: %1").arg(GitErrorText()));
    if (m_folderPath.isEmpty())
        return ToId(git_commit_tree_id(commit.p));
    Tree tree;
    if (git_commit_tree(&tree.p, commit.p) != 0)
        throw EVntoError(QStringLiteral("cannot read tree: %1").arg(GitErrorText()));
    TreeEntry entry;
    if (git_tree_entry_bypath(&entry.p, tree.p, m_folderPath.constData()) != 0
        || git_tree_entry_type(entry.p) != GIT_OBJECT_TREE)
        return std::nullopt;
    return ToId(git_tree_entry_id(entry.p));
}

std::optional<GitObjectId> RevisionRepository::firstParent(const GitObjectId &commitId) const
{
    const git_oid oid = ToOid(commitId);
    Commit commit;
    if (git_commit_lookup(&commit.p, m_repository, &oid) != 0)
        throw EVntoError(QStringLiteral("cannot read commit: %1").arg(GitErrorText()));
    // A shallow clone's boundary names a parent it does not hold: the history ends there too.
    Commit parent;
    if (git_commit_parentcount(commit.p) == 0 || git_commit_parent(&parent.p, commit.p, 0) != 0)
        return std::nullopt;
    return ToId(git_commit_id(parent.p));
}

// ---------------------------------------------------------------------------------------------

RevisionRule::RevisionRule(const TqzLanguage *language)
    : m_language(language)
{
    if (!language)
        return;
    m_mask = QString::fromLatin1(language->FileExtension);
    m_family = language->DocumentClass()->CommentFamily();
}

bool RevisionRule::takes(QStringView name, const LanguageDefinition *&language) const
{
    language = nullptr;
    if (m_language)
        return MaskMatches(m_mask, name);
    language = LanguageOfFileName(name);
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
            if (raw[0] == '.')
                continue;
            listing.folders.push_back({DecodeFileName(raw), ToId(git_tree_entry_id(entry))});
            if (ordered)
                folderOrder.emplace_back(NameOrderKey(listing.folders.back().name), QByteArray(raw));
            break;
        case GIT_FILEMODE_BLOB:
        case GIT_FILEMODE_BLOB_EXECUTABLE: {
            QString name = DecodeFileName(raw);
            const LanguageDefinition *language = nullptr;
            if (!rule.takes(name, language))
                continue;
            listing.files.push_back({std::move(name), {ToId(git_tree_entry_id(entry)), language}});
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

// ---------------------------------------------------------------------------------------------

size_t BlobCountCache::KeyHash::operator()(const Key &key) const noexcept
{
    size_t h;
    std::memcpy(&h, key.id.data(), sizeof h);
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
            if (git_repository_open(&repository->p, EncodeFileName(gitDirectory).constData()) != 0
                || git_repository_odb(&odb->p, repository->p) != 0)
                throw EVntoError(QStringLiteral("cannot open the repository: %1").arg(GitErrorText()));
            m_repositories.push_back(std::move(repository));
            m_odbs.push_back(std::move(odb));
        }
    }
    git_odb *odb(size_t worker) const { return m_odbs[worker]->p; }

private:
    std::vector<std::unique_ptr<Repository>> m_repositories;
    std::vector<std::unique_ptr<Odb>> m_odbs;
};

BlobCountCache::BlobCountCache(const RevisionRepository &repository, const RevisionRule &rule, int jobs)
    : m_rule(rule)
    , m_gitDirectory(repository.gitDirectory())
    , m_jobs(jobs > 0 ? jobs : DefaultRevisionJobs())
{
}

BlobCountCache::~BlobCountCache() = default;

const BlobCountCache::Counted &BlobCountCache::at(const Key &key) const
{
    return m_counts.at(key);
}

namespace {

// The same bytes a file with this content gives, counted as its document counts a file.
BlobCountCache::Counted CountBlob(git_odb *odb, const BlobCountCache::Key &key, const RevisionRule &rule)
{
    const git_oid oid = ToOid(key.id);
    OdbObject object;
    if (git_odb_read(&object.p, odb, &oid) != 0)
        throw EVntoError(QStringLiteral("cannot read blob %1: %2")
                             .arg(QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(key.id.data()), 20).toHex()),
                                  GitErrorText()));
    const QByteArrayView bytes(static_cast<const char *>(git_odb_object_data(object.p)),
                               qsizetype(git_odb_object_size(object.p)));
    BlobCountCache::Counted result;
    if (const std::optional<TqzCommentFamily> family = rule.family()) {
        result.counted = true;
        result.counts = CountTextLines(*family, bytes);
        return result;
    }
    // A file without extension is a script when its first read names an interpreter.
    result.language = key.language ? key.language : LanguageOfShebang(bytes.first(std::min<qsizetype>(bytes.size(), 256)));
    if (!result.language)
        return result;
    result.counted = true;
    result.counts = CountTextLines(*result.language, bytes);
    return result;
}

} // namespace

bool BlobCountCache::countMissing(const std::vector<Key> &keys, const std::atomic<bool> *stop)
{
    std::vector<Key> missing;
    for (const Key &key : keys) {
        if (m_counts.emplace(key, Counted()).second)
            missing.push_back(key);
    }
    if (missing.empty())
        return true;
    const size_t threads = std::min(size_t(m_jobs), missing.size());
    if (!m_workers || m_workerCount < threads) {
        m_workers = std::make_unique<Workers>(m_gitDirectory, int(threads));
        m_workerCount = threads;
    }
    std::vector<Counted> results(missing.size());
    std::vector<char> done(missing.size(), 0);
    std::atomic<size_t> next{0};
    std::atomic<bool> failed{false};
    std::mutex errorMutex;
    QString error;
    const auto work = [&](size_t worker) {
        try {
            while (!failed && !(stop && *stop)) {
                const size_t i = next++;
                if (i >= missing.size())
                    break;
                results[i] = CountBlob(m_workers->odb(worker), missing[i], m_rule);
                done[i] = 1;
            }
        } catch (const EVntoError &e) {
            const std::lock_guard lock(errorMutex);
            if (!failed.exchange(true))
                error = e.message();
        }
    };
    if (threads == 1) {
        work(0);
    } else {
        std::vector<std::thread> pool;
        for (size_t t = 0; t < threads; ++t)
            pool.emplace_back(work, t);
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
    if (failed)
        throw EVntoError(error);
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
    FFound = Making();
    const RevisionRepository repository(AFolder);
    FCommit = repository.resolveCommit(FRevision);
    const std::optional<GitObjectId> tree = repository.folderTree(FCommit.id);
    if (!tree)
        throw EVntoError(QStringLiteral("folder \"%1\" does not exist at revision '%2'").arg(AFolder, FRevision));
    const RevisionRule rule(FLanguage);
    FFound.family = rule.family();

    const QString root = AFolder.endsWith(u'/') ? AFolder : AFolder + u'/';
    FFound.rootLength = root.size();
    const qsizetype rootLength = FFound.rootLength;
    const TqzExclusion &exclusion = Exclusion();
    QStringList paths;
    std::vector<BlobCountCache::Key> keys;
    const std::function<void(const GitObjectId &, const QString &)> walk = [&](const GitObjectId &id, const QString &prefix) {
        const RevisionTreeListing listing = ReadRevisionTree(repository, id, rule, true);
        for (const RevisionTreeListing::File &file : listing.files) {
            const QString path = prefix + file.name;
            if (exclusion && exclusion(QStringView(path).mid(rootLength), false))
                continue;
            paths.append(path);
            keys.push_back(file.key);
            ProcessMessages();
        }
        if (!LookInSubFolders)
            return;
        for (const RevisionTreeListing::Folder &folder : listing.folders) {
            const QString path = prefix + folder.name;
            if (!exclusion || !exclusion(QStringView(path).mid(rootLength), true))
                walk(folder.id, path + u'/');
        }
    };
    walk(*tree, root);

    BlobCountCache cache(repository, rule, Jobs());
    // Counting the blobs is nearly all of a revision's work: a stop must reach it.
    cache.countMissing(keys, &StopFlag());
    ThrowIfStopRequested();
    for (qsizetype i = 0; i < paths.size(); ++i) {
        const BlobCountCache::Counted &counted = cache.at(keys[size_t(i)]);
        if (!counted.counted)
            continue;
        FFoundFiles.append(paths.at(i));
        FListedAsFile.push_back(true);
        FFound.counts.push_back(counted);
    }
}

void TqzRevisionParser::EntriesBecomeResults()
{
    FResults = std::move(FFound);
    FFound = Making();
}

std::unique_ptr<TqzProjectDocument> TqzRevisionParser::CreateDocument(qsizetype index, const QString &path)
{
    if (size_t(index) >= FResults.counts.size())
        return TqzProjectParser::CreateDocument(index, path);
    const BlobCountCache::Counted &counted = FResults.counts[size_t(index)];
    if (FResults.family)
        return std::make_unique<TqzRevisionDocument>(*FResults.family, counted.counts);
    return std::make_unique<TqzRevisionLanguageDocument>(*counted.language, FResults.rootLength, counted.counts);
}
