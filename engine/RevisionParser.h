#pragma once

#include "CodeBaseParser.h"
#include "FolderCommands.h"
#include "LexicalScanner.h"
#include "o_QZProjectParser.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

struct git_repository;

using GitObjectId = std::array<unsigned char, 20>;

// One commit as a revision run or the history names it.
struct RevisionCommit
{
    GitObjectId id{};
    QString shortId;
    QDateTime date;          // the committer's time, in the committer's offset
    QString subject;
    QString hexId() const;
};

// A folder inside a git work tree, read at any revision straight from the object database:
// the work tree is never touched. Throws EVntoError when the folder lies outside a work tree.
class RevisionRepository
{
public:
    explicit RevisionRepository(const QString &folder);
    ~RevisionRepository();
    RevisionRepository(const RevisionRepository &) = delete;
    RevisionRepository &operator=(const RevisionRepository &) = delete;

    // The repository with its loose objects checked before libgit2 reads any of them.
    git_repository *handle() const;
    // Where the repository's own files are, for workers that open handles of their own.
    QString gitDirectory() const;
    // The folder's place in the repository: empty at its root, else "a/b" as git spells it.
    const QByteArray &folderPath() const { return m_folderPath; }

    // The commit a revision names (anything git accepts: HEAD~3, a tag, an id, @{date}).
    // Throws EVntoError for a revision git does not know or one that names no commit.
    RevisionCommit resolveCommit(const QString &revision) const;
    RevisionCommit describeCommit(const GitObjectId &id) const;
    // The folder's tree at a commit; none when the folder did not exist there.
    std::optional<GitObjectId> folderTree(const GitObjectId &commit) const;
    // The first parent, or none for a root commit or a shallow clone's boundary. Throws
    // EVntoError when any other parent cannot be read.
    std::optional<GitObjectId> firstParent(const GitObjectId &commit) const;

private:
    bool isShallowBoundary(const GitObjectId &commit) const;

    git_repository *m_repository = nullptr;
    QByteArray m_folderPath;
    mutable bool m_objectsChecked = false;
};

// What a revision run counts: every file whose language the table knows (language null),
// or the files of one folder command's mask, by its document's markers.
class RevisionRule
{
public:
    explicit RevisionRule(const TqzLanguage *language = nullptr);
    const TqzLanguage *language() const { return m_language; }
    std::optional<TqzCommentFamily> family() const { return m_family; }
    // Whether a file of this name is a candidate; `language` gets its row (null: decided by
    // its "#!" line, or the command's files).
    bool takes(QStringView name, const LanguageDefinition *&language) const;
    // How an all-languages run counts and which rows it takes.
    void setCounting(CodeBaseCounting counting) { m_counting = std::move(counting); }
    const CodeBaseCounting &counting() const { return m_counting; }

private:
    CodeBaseCounting m_counting;
    const TqzLanguage *m_language;
    std::optional<TqzCommentFamily> m_family;
    QString m_mask;
};

// Counts of blob contents by id, kept for the run: no content is counted twice. New blobs are
// counted by worker threads with repository handles of their own; each result depends only on
// the blob and its language, so the counts are the same at any number of threads.
class BlobCountCache
{
public:
    struct Key
    {
        GitObjectId id;
        const LanguageDefinition *language; // null: by the blob's "#!" line (or the command's files)
        const char *sharedExtension = nullptr; // set: the language is decided by the blob's first bytes
        friend bool operator==(const Key &, const Key &) = default;
    };
    struct Counted
    {
        const LanguageDefinition *language = nullptr; // null for an all-languages script we do not know
        bool counted = false;
        TqzLineCounts counts;
    };

    BlobCountCache(const RevisionRepository &repository, const RevisionRule &rule, int jobs);
    ~BlobCountCache();

    // Counts every key not yet known. Returns false when `stop` was raised first; throws
    // EVntoError when a blob cannot be read, and whatever else a worker threw.
    bool countMissing(const std::vector<Key> &keys, const std::atomic<bool> *stop = nullptr);
    // Known keys only.
    const Counted &at(const Key &key) const;
    bool contains(const Key &key) const { return m_counts.count(key) != 0; }
    int jobs() const { return m_jobs; }
    // Called on the worker before each blob is read; a test's way to make a worker fail.
    void setBeforeCount(std::function<void(const Key &)> hook) { m_beforeCount = std::move(hook); }

    struct KeyHash
    {
        size_t operator()(const Key &key) const noexcept;
    };

private:
    class Workers;
    const RevisionRule &m_rule;
    QString m_gitDirectory;
    int m_jobs;
    std::unordered_map<Key, Counted, KeyHash> m_counts;
    std::unique_ptr<Workers> m_workers;
    size_t m_workerCount = 0;
    std::function<void(const Key &)> m_beforeCount;
};

// One tree's entries as a folder run sees them: counted-file candidates and the subfolders to
// search (hidden ones, symlinks and submodules left out).
struct RevisionTreeListing
{
    struct File
    {
        QString name;
        BlobCountCache::Key key;
    };
    struct Folder
    {
        QString name;
        GitObjectId id;
        qsizetype nameBytes = 0; // the name's length as git stores it
    };
    std::vector<File> files;
    std::vector<Folder> folders;
};
// `ordered`: in the folder search's name order (a sum needs none). Throws EVntoError when the
// tree cannot be read.
RevisionTreeListing ReadRevisionTree(const RevisionRepository &repository, const GitObjectId &tree,
                                     const RevisionRule &rule, bool ordered);

// The folder search lists a folder only while its path, "/" included, stays within the system's
// limit; a tree nested deeper than that is refused. Throws EVntoError naming `folder` when
// `pathBytes` (the encoded folder path with its "/") passes it.
void CheckRevisionFolderDepth(qsizetype pathBytes, const QString &folder, const QString &revision);

// Worker threads when none are asked for: one per core.
int DefaultRevisionJobs();

// A document of a revision run: its counts are its blob's, from the run's cache.
class TqzRevisionLanguageDocument : public TqzLanguageDocument
{
    Q_OBJECT
public:
    TqzRevisionLanguageDocument(const LanguageDefinition &language, qsizetype rootLength, const TqzLineCounts &counts);

protected:
    TqzLineCounts CountProjectFileLines() const override { return FCounts; }

private:
    TqzLineCounts FCounts;
};

// The same for a folder command's files, classified by its document's markers.
class TqzRevisionDocument : public TqzProjectDocument
{
    Q_OBJECT
public:
    TqzRevisionDocument(TqzCommentFamily family, const TqzLineCounts &counts);
    std::optional<TqzCommentFamily> CommentFamily() const override { return FFamily; }

protected:
    TqzLineKind ClassifyLine(const QString &ALine) const override;
    TqzLineCounts CountProjectFileLines() const override { return FCounts; }

private:
    TqzCommentFamily FFamily;
    TqzLineCounts FCounts;
};

// Counts a folder as committed at a revision, with the rules of the folder runs (the language
// table, or one command's mask; hidden folders, symlinks and submodules skipped; the folder
// search's order) and without ignore rules. Every report of a folder run reads it unchanged.
class TqzRevisionParser : public TqzProjectParser
{
    Q_OBJECT
public:
    explicit TqzRevisionParser(QObject *AOwner = nullptr);
    ~TqzRevisionParser() override;

    void SetRevision(const QString &revision) { FRevision = revision; }
    QString Revision() const { return FRevision; }
    // Null: every language of the table.
    void SetLanguage(const TqzLanguage *language) { FLanguage = language; }
    const TqzLanguage *Language() const { return FLanguage; }
    // How an all-languages run counts and which rows it takes.
    void SetCounting(CodeBaseCounting Value) { FCounting = std::move(Value); }
    const CodeBaseCounting &Counting() const { return FCounting; }
    // The commit the last run counted.
    const RevisionCommit &Commit() const { return FCommit; }

protected:
    void SearchFolder(const QString &AFolder, bool LookInSubFolders) override;
    std::unique_ptr<TqzProjectDocument> CreateDocument(qsizetype index, const QString &path) override;
    void EntriesBecomeResults() override;

private:
    // How a run's documents are made: by the search, then kept beside the results.
    struct Making
    {
        std::optional<TqzCommentFamily> family;
        qsizetype rootLength = 0;
        std::vector<BlobCountCache::Counted> counts; // beside the entries
    };
    QString FRevision = QStringLiteral("HEAD");
    const TqzLanguage *FLanguage = nullptr;
    CodeBaseCounting FCounting;
    RevisionCommit FCommit;
    Making FFound;
    Making FResults;
};
