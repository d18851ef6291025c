/*
 * Compares two versions of a folder and counts, per file, which lines changed and of what kind.
 * DiffTrees drives it: each side is listed into files sorted by path, the listings are merged into
 * pairs, and worker threads turn each pair into a change, a skipped file or nothing. Between two
 * revisions git's rename search runs beside this, so files present on one side only wait for its
 * result and are counted in a second pass. Pairs point into the two listings, which must therefore
 * stay alive and unaltered until counting ends. The summary functions work on the finished result
 * alone.
 */
#include "TreeDiff.h"

#include "CodeBaseParser.h"
#include "Exceptions.h"
#include "FileSystem.h"
#include "GitDiff.h"
#include "IgnoreRules.h"
#include "LanguageSyntax.h"
#include "FolderCommands.h"
#include "RevisionParser.h"

#include <QHash>
#include <QScopeGuard>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <unordered_map>

#include <cerrno>
#include <unistd.h>

namespace {

// A file of one side: on disk (path) or a blob of the repository.
struct SideFile
{
    // Path below the side's folder with no leading slash; it is the key by which the two sides are
    // paired, so both listings must form it the same way.
    QString relativePath;
    const LanguageDefinition *language = nullptr; // null: by its "#!" line
    // Empty for a blob: PairCounter picks the source of the bytes by this field, so a file on disk
    // must have it set.
    QString diskPath;
    // Means something only while diskPath is empty.
    GitObjectId blob{};
};

// One side of the comparison; its files have to be in path order before PairByPath gets them,
// which both listing functions see to as their last step.
struct SideListing
{
    std::vector<SideFile> files;
    std::optional<GitObjectId> tree; // a revision's folder tree (none: it did not exist there)
    bool atRevision = false;
};

// Only the folder search of a run, keeping what it found.
template <class Parser>
class SearchOnly : public Parser
{
public:
    QStringList search(const QString &folder)
    {
        this->SearchFolder(folder, true);
        QStringList paths;
        // The search leaves its hits in one of two lists; the cleansed project files count only
        // when nothing was put in the found ones. The `this->` is needed because the base class
        // depends on the template parameter.
        const qsizetype count = this->FFoundFiles.isEmpty() ? this->FClensedProjectFiles.size() : this->FFoundFiles.size();
        for (qsizetype i = 0; i < count; ++i) {
            const QString path = this->FFoundFiles.isEmpty() ? this->FClensedProjectFiles.at(i) : this->FFoundFiles.at(i);
            // An entry whose flag says it was not listed as a file is checked on disk now, so a
            // name that is gone or is no file does not reach the comparison.
            if (size_t(i) < this->FListedAsFile.size() && !this->FListedAsFile[size_t(i)] && !FileExists(path))
                continue;
            paths << path;
        }
        return paths;
    }
};

// Number of characters to cut from a full path to get the relative one, the separator included:
// "/src" gives 5, so "/src/a.cpp" becomes "a.cpp", and "/src/" gives 5 as well.
qsizetype RootLength(const QString &folder)
{
    return folder.endsWith(u'/') ? folder.size() : folder.size() + 1;
}

// Without a slash lastIndexOf gives -1, so the view starts at 0 and covers the whole name. The
// view points into the argument, which must outlive it.
QStringView FileName(const QString &relativePath)
{
    return QStringView(relativePath).mid(relativePath.lastIndexOf(u'/') + 1);
}

// Paired by path in one pass: both sides in the order of the results.
void SortByPath(std::vector<SideFile> &files)
{
    std::sort(files.begin(), files.end(), [](const SideFile &a, const SideFile &b) { return a.relativePath < b.relativePath; });
}

// Throws when the folder does not exist, so that a mistyped path is not taken for an empty side
// with every file removed or added.
SideListing ListOnDisk(const QString &folder, const TreeDiffSettings &settings)
{
    if (!DirectoryExists(folder))
        throw EVntoError(QStringLiteral("folder \"%1\" not found").arg(folder));
    IgnoreRules::Options ignore;
    // Git's ignore rules apply only to a run over all languages; a run for one language heeds just
    // the given excludes.
    ignore.honourGit = !settings.language && !settings.noIgnore;
    ignore.excludes = settings.excludes;
    const IgnoreRules rules(folder, ignore);
    // Holds the rules by reference, so the parser may search only while they are in scope.
    const auto exclusion = [&rules](QStringView path, bool isFolder) { return rules.isIgnored(path, isFolder); };
    QStringList paths;
    if (settings.language) {
        SearchOnly<TqzProjectParser> parser;
        ConfigureLanguageParser(parser, *settings.language);
        // With nothing to ignore the parser gets no callback and is spared a call per entry.
        if (!rules.ignoresNothing())
            parser.SetExclusion(exclusion);
        paths = parser.search(folder);
    } else {
        SearchOnly<TqzCodeBaseParser> parser;
        if (!rules.ignoresNothing())
            parser.SetExclusion(exclusion);
        paths = parser.search(folder);
    }
    const RevisionRule rule(settings.language);
    const qsizetype rootLength = RootLength(folder);
    SideListing listing;
    listing.files.reserve(size_t(paths.size()));
    for (const QString &path : std::as_const(paths)) {
        SideFile file;
        file.relativePath = path.mid(rootLength);
        // Called for the language it fills in; the returned answer is not used. A file still
        // without a language stays in the list and is decided by its content in PairCounter::read.
        rule.takes(FileName(file.relativePath), file.language);
        file.diskPath = path;
        listing.files.push_back(std::move(file));
    }
    SortByPath(listing.files);
    return listing;
}

// Git ids are digests, so their leading bytes are already well spread and serve as the hash. They
// are copied with memcpy because the id need not be aligned for a size_t.
struct ObjectIdHash
{
    size_t operator()(const GitObjectId &id) const noexcept
    {
        size_t h;
        std::memcpy(&h, id.data(), sizeof h);
        return h;
    }
};

// Trees read for one side, by id: the other side's unchanged folders are not read again.
using TreeListings = std::unordered_map<GitObjectId, RevisionTreeListing, ObjectIdHash>;

// A revision's side with its folder's tree, the files not yet listed.
SideListing RevisionSide(const RevisionRepository &repository, const QString &revision)
{
    // Only the tree is looked up here, because the rename search needs nothing more and can start
    // before the files are listed.
    SideListing listing;
    listing.atRevision = true;
    listing.tree = repository.folderTree(repository.resolveCommit(revision).id);
    return listing;
}

void ListAtRevision(const RevisionRepository &repository, const QString &folder, const TreeDiffSettings &settings,
                    TreeListings &trees, SideListing &listing)
{
    // The folder did not exist at this revision: the listing stays empty, and the other side's
    // files come out as added or removed.
    if (!listing.tree)
        return;
    IgnoreRules::Options ignore;
    ignore.honourGit = false; // a commit holds what was committed
    ignore.excludes = settings.excludes;
    const IgnoreRules rules(folder, ignore);
    const RevisionRule rule(settings.language);
    // A std::function, since the lambda has to call itself by name for the subfolders.
    const std::function<void(const GitObjectId &, const QString &)> walk = [&](const GitObjectId &id, const QString &prefix) {
        auto known = trees.find(id);
        // The cache is keyed by tree id alone. That holds because both sides use the same language
        // rule, and because prefixes and excludes are applied after the lookup: one tree may sit
        // at different paths.
        if (known == trees.end())
            known = trees.emplace(id, ReadRevisionTree(repository, id, rule, true)).first;
        // The recursion below adds to the map, which can rehash it and invalidate the iterator
        // `known`; references to elements of an unordered_map survive that, so the loops use this
        // one.
        const RevisionTreeListing &tree = known->second;
        for (const RevisionTreeListing::File &file : tree.files) {
            const QString path = prefix + file.name;
            if (rules.isIgnored(path, false))
                continue;
            // The empty disk path marks the entry as a blob.
            listing.files.push_back({path, file.key.language, {}, file.key.id});
        }
        for (const RevisionTreeListing::Folder &sub : tree.folders) {
            const QString path = prefix + sub.name;
            // An ignored folder is not entered at all, so its subtrees are not even read.
            if (!rules.isIgnored(path, true))
                walk(sub.id, path + u'/');
        }
    };
    walk(*listing.tree, QString());
    SortByPath(listing.files);
}

QByteArray ReadDiskFile(const QString &path)
{
    // For a stated size of 10 the buffer has 11 bytes: a read of 10 ends the loop at once, while a
    // read of 11 fills it, shows that the file grew and doubles the buffer. With a stated size of
    // 0 only a read of 0 bytes ends the loop.
    qint64 size = 0;
    const int fd = OpenRegularFileForReading(path, &size);
    // Read straight into the result; one byte more than the stated size shows a file that grew.
    QByteArray bytes(qsizetype(std::max<qint64>(size, 0)) + 1, Qt::Uninitialized);
    qsizetype total = 0;
    for (;;) {
        if (total == bytes.size())
            bytes.resize(bytes.size() * 2);
        const ssize_t n = ::read(fd, bytes.data() + total, size_t(bytes.size() - total));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            // Saved before close, which may overwrite errno.
            const int error = errno;
            ::close(fd);
            throw EInOutError(QStringLiteral("Cannot read file \"%1\". %2").arg(AbsolutePath(path), QString::fromLocal8Bit(strerror(error))));
        }
        total += qsizetype(n);
        // A short read that reaches the stated size is the end: saves a read per small file.
        if (n == 0 || (total < bytes.size() && size > 0 && total >= size))
            break;
    }
    ::close(fd);
    // Drops the spare bytes, which were never initialised.
    bytes.truncate(total);
    return bytes;
}

// Two files to compare; either may be missing.
struct Pair
{
    const SideFile *oldFile = nullptr;
    const SideFile *newFile = nullptr;
    bool renamed = false;
};

// At most one of the two is set. Neither is when no version of the pair is in a language the run
// takes; such a pair leaves no trace in the result.
struct PairOutcome
{
    std::optional<FileChange> change;
    std::optional<SkippedFile> skipped;
};

// What one side of a pair holds, read and classified.
struct Version
{
    QByteArray bytes;
    const LanguageDefinition *language = nullptr;
    // Stays empty for unchanged content, whose counts come from CountUnchangedLines instead.
    std::vector<ChangeKind> kinds;
};

// Turns one pair into its outcome. Each worker thread builds its own, so the repository handle in
// it is not shared between threads.
class PairCounter
{
public:
    PairCounter(const QString &gitDirectory, const TreeDiffSettings &settings)
        : m_family(RevisionRule(settings.language).family())
        , m_rules(settings.rules)
        , m_lexical(settings.lexical)
    {
        // With two sides on disk there is no git directory and no handle; read() then finds a disk
        // path on every file and does not touch the null pointer.
        if (!gitDirectory.isEmpty())
            m_repository = std::make_unique<GitDiff::Repository>(gitDirectory);
        // A run for one language reports every file under that language's name, whatever
        // definition its lines are read with.
        if (settings.language)
            m_languageName = QString::fromLatin1(settings.language->Row);
        m_counting.rows = settings.rows;
    }

    PairOutcome count(const Pair &pair) const
    {
        PairOutcome outcome;
        // A skipped pair is reported under the new side's path, or the old one's when there is no
        // new file.
        const SideFile *named = pair.newFile ? pair.newFile : pair.oldFile;
        std::optional<Version> oldVersion, newVersion;
        // One blob at both revisions is read once.
        const bool sameBlob = pair.oldFile && pair.newFile && pair.oldFile->diskPath.isEmpty()
            && pair.newFile->diskPath.isEmpty() && pair.oldFile->blob == pair.newFile->blob
            && pair.oldFile->language == pair.newFile->language;
        // An EVntoError from reading costs only this pair, which is listed as skipped with the
        // message; the run goes on.
        try {
            if (pair.oldFile)
                oldVersion = read(*pair.oldFile);
            if (pair.newFile) {
                // Copying the version is cheap, as QByteArray shares its data until one copy is
                // altered.
                if (sameBlob)
                    newVersion = oldVersion;
                else
                    newVersion = read(*pair.newFile);
            }
        } catch (const EVntoError &error) {
            outcome.skipped = SkippedFile{named->relativePath, error.message()};
            return outcome;
        }
        // A version in no language the run takes is no file of it (a script without its "#!" line,
        // or a row that --lang leaves out).
        if (oldVersion && !m_counting.takes(oldVersion->language))
            oldVersion.reset();
        if (newVersion && !m_counting.takes(newVersion->language))
            newVersion.reset();
        // From here the versions left decide the status, not the files of the pair: a script that
        // lost its "#!" line has a new file but no new version, and is reported as removed.
        if (!oldVersion && !newVersion)
            return outcome;
        // The same content in the same language has nothing to diff: it is counted once.
        const bool unchanged = oldVersion && newVersion && oldVersion->language == newVersion->language
            && (sameBlob || oldVersion->bytes == newVersion->bytes);
        std::optional<ChangeCounts> sameCounts;
        for (std::optional<Version> *version : {&oldVersion, &newVersion}) {
            if (!*version)
                continue;
            // The old version already stands for both, being equal in bytes and language.
            if (unchanged && version == &newVersion)
                continue;
            // One binary version is enough to skip the whole pair.
            if (GitDiff::IsBinary((*version)->bytes)) {
                outcome.skipped = SkippedFile{named->relativePath, QStringLiteral("binary")};
                return outcome;
            }
            if (unchanged) {
                sameCounts = CountUnchangedLines(*(*version)->language, (*version)->bytes, m_rules, m_lexical);
                if (!sameCounts) {
                    outcome.skipped = SkippedFile{named->relativePath, QStringLiteral("invalid UTF-8")};
                    return outcome;
                }
                continue;
            }
            std::optional<std::vector<ChangeKind>> kinds = LineKinds(*(*version)->language, (*version)->bytes, m_rules, m_lexical);
            if (!kinds) {
                outcome.skipped = SkippedFile{named->relativePath, QStringLiteral("invalid UTF-8")};
                return outcome;
            }
            (*version)->kinds = std::move(*kinds);
        }

        FileChange change;
        const Version &shown = newVersion ? *newVersion : *oldVersion;
        change.language = m_languageName.isEmpty() ? QString::fromLatin1(shown.language->name) : m_languageName;
        if (!oldVersion) {
            change.path = pair.newFile->relativePath;
            change.status = FileChangeStatus::Added;
            change.counts = CountUniformChange(newVersion->kinds, LineChange::Added);
        } else if (!newVersion) {
            change.path = pair.oldFile->relativePath;
            change.status = FileChangeStatus::Removed;
            change.counts = CountUniformChange(oldVersion->kinds, LineChange::Removed);
        } else {
            change.path = pair.newFile->relativePath;
            // Set only when the paths differ, so a pair by path leaves it empty.
            if (pair.oldFile->relativePath != change.path)
                change.oldPath = pair.oldFile->relativePath;
            if (unchanged) {
                change.counts = *sameCounts;
            } else {
                std::vector<LineHunk> hunks;
                for (const GitDiff::Hunk &h : GitDiff::DiffTexts(oldVersion->bytes, newVersion->bytes))
                    hunks.push_back({h.oldStart, h.oldLines, h.newStart, h.newLines});
                change.counts = CountLineChanges(oldVersion->kinds, newVersion->kinds, hunks);
            }
            // A file is Same only if bytes and language are both equal. Equal bytes read as
            // another language are Modified even with no added or removed line, as the kinds of
            // the lines may differ. A renamed pair stays Renamed, changed or not.
            const bool changed = change.counts.gitAdded() != 0 || change.counts.gitRemoved() != 0
                || !unchanged;
            change.status = pair.renamed ? FileChangeStatus::Renamed
                                         : changed ? FileChangeStatus::Modified : FileChangeStatus::Same;
        }
        outcome.change = std::move(change);
        return outcome;
    }

private:
    Version read(const SideFile &file) const
    {
        Version version;
        version.bytes = file.diskPath.isEmpty() ? m_repository->readBlob(file.blob) : ReadDiskFile(file.diskPath);
        const QByteArrayView bytes(version.bytes);
        // A run with a comment family reads every file by the family's definition and ignores
        // names and content. Otherwise names that need it are decided by the head of the content,
        // and the rest by the listing, with the "#!" line as the last resort; the result may still
        // be null, which count() checks through takes().
        if (m_family)
            version.language = &FamilyDefinition(*m_family);
        else if (const QStringView name = FileName(file.relativePath); IsContentDecided(name))
            // As count decides it: a C++ header is C++ on both sides of a comparison too.
            version.language = LanguageOfContent(name, bytes.first(std::min(bytes.size(), ContentHeadSize)));
        else
            version.language = file.language ? file.language
                                             : LanguageOfShebang(bytes.first(std::min<qsizetype>(bytes.size(), 256)));
        return version;
    }

    std::optional<TqzCommentFamily> m_family;
    CountingRules m_rules;
    LexicalOptions m_lexical;
    QString m_languageName;
    CodeBaseCounting m_counting; // which rows the run takes
    std::unique_ptr<GitDiff::Repository> m_repository;
};

// Every file of both sides once, paired by path, in path order: both listings are sorted by path.
std::vector<Pair> PairByPath(const SideListing &oldSide, const SideListing &newSide)
{
    std::vector<Pair> pairs;
    pairs.reserve(std::max(oldSide.files.size(), newSide.files.size()));
    auto o = oldSide.files.begin();
    auto n = newSide.files.begin();
    while (o != oldSide.files.end() || n != newSide.files.end()) {
        // Merges like two sorted lists, always taking the smaller path: old a, c and new b, c give
        // (a, none), (none, b), (c, c). A listing out of order would split one file into a removed
        // and an added one.
        if (n == newSide.files.end() || (o != oldSide.files.end() && o->relativePath < n->relativePath))
            pairs.push_back({&*o++, nullptr, false});
        else if (o == oldSide.files.end() || n->relativePath < o->relativePath)
            pairs.push_back({nullptr, &*n++, false});
        else
            pairs.push_back({&*o++, &*n++, false});
    }
    return pairs;
}

// Files only on one side, paired where git's rename detection pairs them.
std::vector<Pair> PairRenames(const std::vector<Pair> &oneSided, const std::vector<GitDiff::Rename> &renames)
{
    // Expects pairs with exactly one file: whatever has no old file is taken to have a new one.
    QHash<QString, size_t> oldByPath, newByPath;
    for (size_t i = 0; i < oneSided.size(); ++i) {
        if (oneSided[i].oldFile)
            oldByPath.insert(oneSided[i].oldFile->relativePath, i);
        else
            newByPath.insert(oneSided[i].newFile->relativePath, i);
    }
    std::vector<char> taken(oneSided.size(), 0);
    std::vector<Pair> pairs;
    for (const GitDiff::Rename &rename : renames) {
        const auto o = oldByPath.constFind(DecodeFileName(rename.oldPath));
        const auto n = newByPath.constFind(DecodeFileName(rename.newPath));
        // A rename is dropped if either path is not among the one-sided files, for instance
        // because it is excluded, or if one of the two is already paired. Those files then stay
        // removed and added.
        if (o == oldByPath.cend() || n == newByPath.cend() || taken[*o] || taken[*n])
            continue;
        pairs.push_back({oneSided[*o].oldFile, oneSided[*n].newFile, true});
        taken[*o] = taken[*n] = 1;
    }
    for (size_t i = 0; i < oneSided.size(); ++i) {
        if (!taken[i])
            pairs.push_back(oneSided[i]);
    }
    return pairs;
}

// Each pair counted on the run's threads, each with repository handles of its own.
std::vector<PairOutcome> CountPairs(const std::vector<Pair> &pairs, const QString &gitDirectory, const TreeDiffSettings &settings)
{
    // Sized in advance so that each thread writes only the slots of the indices it drew; no lock
    // is needed, and the outcomes keep the order of the pairs.
    std::vector<PairOutcome> outcomes(pairs.size());
    if (pairs.empty())
        return outcomes;
    const int jobs = settings.jobs > 0 ? settings.jobs : DefaultRevisionJobs();
    // No more threads than pairs: 8 jobs for 3 pairs start 3.
    const size_t threads = std::max<size_t>(1, std::min(size_t(jobs), pairs.size()));
    std::atomic<size_t> next{0};
    std::atomic<bool> failed{false};
    std::mutex errorMutex;
    QString error;
    // Added rather than assigned, because DiffTrees may call this a second time for the one-sided
    // files.
    if (settings.progress)
        settings.progress->total += qint64(pairs.size());
    const auto stopped = [&settings] { return settings.stop && settings.stop->load(std::memory_order_relaxed); };
    const auto work = [&] {
        try {
            const PairCounter counter(gitDirectory, settings);
            while (!failed && !stopped()) {
                // The atomic increment hands out each index once. A thread that draws one past the
                // end simply leaves.
                const size_t i = next++;
                if (i >= pairs.size())
                    break;
                outcomes[i] = counter.count(pairs[i]);
                if (settings.progress)
                    settings.progress->done.fetch_add(1, std::memory_order_relaxed);
            }
        } catch (const EVntoError &e) {
            const std::lock_guard lock(errorMutex);
            // The first failure keeps its message and makes the other threads stop before their
            // next pair; later ones are dropped.
            if (!failed.exchange(true))
                error = e.message();
        }
    };
    if (threads == 1) {
        work();
    } else {
        std::vector<std::thread> pool;
        pool.reserve(threads);
        for (size_t t = 0; t < threads; ++t)
            pool.emplace_back(work);
        for (std::thread &thread : pool)
            thread.join();
    }
    if (failed)
        throw EVntoError(error);
    // Checked even if every pair was counted by then: once a stop is requested the caller gets the
    // exception and no result.
    if (stopped())
        throw EAnalysisStopped(QStringLiteral("The comparison was stopped"));
    return outcomes;
}

} // namespace

QString FileChangeStatusName(FileChangeStatus status)
{
    // Without a default label a compiler can warn of a status that is added to the enum but not
    // here.
    switch (status) {
    case FileChangeStatus::Same:
        return QStringLiteral("same");
    case FileChangeStatus::Modified:
        return QStringLiteral("modified");
    case FileChangeStatus::Added:
        return QStringLiteral("added");
    case FileChangeStatus::Removed:
        return QStringLiteral("removed");
    case FileChangeStatus::Renamed:
        break;
    }
    return QStringLiteral("renamed");
}

ChangeCounts TotalChanges(const TreeDiffResult &result)
{
    ChangeCounts total;
    for (const FileChange &file : result.files)
        total += file.counts;
    return total;
}

std::vector<LanguageChanges> SummarizeChanges(const TreeDiffResult &result)
{
    std::map<QString, LanguageChanges> byName;
    for (const FileChange &file : result.files) {
        // Files with status Same count towards the row as well, so `files` is the number compared,
        // not the number changed.
        LanguageChanges &row = byName[file.language];
        row.language = file.language;
        ++row.files;
        row.counts += file.counts;
    }
    std::vector<LanguageChanges> rows;
    for (auto &entry : byName)
        rows.push_back(std::move(entry.second));
    const auto changed = [](const ChangeCounts &c) { return c.gitAdded() + c.gitRemoved(); };
    // The rows arrive in name order from the map and the stable sort keeps it for ties: A with 5
    // changed lines, B with 9 and C with 5 give B, A, C.
    std::stable_sort(rows.begin(), rows.end(), [&](const LanguageChanges &a, const LanguageChanges &b) {
        return changed(a.counts) > changed(b.counts);
    });
    return rows;
}

TreeDiffResult DiffTrees(const DiffSide &oldSide, const DiffSide &newSide, const TreeDiffSettings &settings)
{
    std::unique_ptr<RevisionRepository> repository;
    TreeListings trees;
    // Opened only if a side has a revision, from the folder of the old side when that has one. Two
    // sides on disk need no repository.
    if (!oldSide.revision.isEmpty() || !newSide.revision.isEmpty())
        repository = std::make_unique<RevisionRepository>(oldSide.revision.isEmpty() ? newSide.folder : oldSide.folder);
    // May run on two threads at once, but only when a side is on disk; at most one call then uses
    // the repository and the tree cache, so neither is locked.
    const auto list = [&](const DiffSide &side) {
        if (side.revision.isEmpty())
            return ListOnDisk(side.folder, settings);
        SideListing listing = RevisionSide(*repository, side.revision);
        ListAtRevision(*repository, side.folder, settings, trees, listing);
        return listing;
    };
    const QString gitDirectory = repository ? repository->gitDirectory() : QString();
    // Files on both sides pair by path whatever git's rename detection finds, so it looks for
    // renames among the rest while the trees are listed and the pairs counted.
    std::vector<GitDiff::Rename> renames;
    // Written by the search thread and read only after the join, as is `renames`.
    std::exception_ptr renameFailure;
    std::thread renameSearch;
    // Joins on every way out, exceptions included, since destroying a joinable thread terminates
    // the program. Declared after the thread and the variables it writes, so it runs before they
    // are destroyed.
    const auto joinRenameSearch = qScopeGuard([&renameSearch] {
        if (renameSearch.joinable())
            renameSearch.join();
    });
    // A side on disk is searched while the other side is listed; two revisions share one handle
    // and are listed in turn.
    SideListing oldListing, newListing;
    if (oldSide.revision.isEmpty() || newSide.revision.isEmpty()) {
        std::exception_ptr failure;
        std::thread other([&] {
            try {
                oldListing = list(oldSide);
            } catch (...) {
                failure = std::current_exception();
            }
        });
        try {
            newListing = list(newSide);
        } catch (...) {
            // The other thread writes to locals of this function and must end before they go. If
            // both sides fail, the new side's error is the one thrown.
            other.join();
            throw;
        }
        other.join();
        if (failure)
            std::rethrow_exception(failure);
    } else {
        oldListing = RevisionSide(*repository, oldSide.revision);
        newListing = RevisionSide(*repository, newSide.revision);
        // A folder missing at one revision only is no error: all its files are then added or
        // removed.
        if (!oldListing.tree && !newListing.tree)
            throw EVntoError(QStringLiteral("folder \"%1\" exists at neither revision").arg(newSide.folder));
        // The tree ids are copied into the lambda because the listings are declared after the join
        // guard and would be destroyed before it waits for this thread. The thread opens a
        // repository handle of its own, as the shared one is busy listing.
        renameSearch = std::thread([&, oldTree = oldListing.tree, newTree = newListing.tree] {
            try {
                const GitDiff::Repository git(gitDirectory);
                renames = git.findRenames(oldTree ? &*oldTree : nullptr, newTree ? &*newTree : nullptr);
            } catch (...) {
                renameFailure = std::current_exception();
            }
        });
        ListAtRevision(*repository, oldSide.folder, settings, trees, oldListing);
        ListAtRevision(*repository, newSide.folder, settings, trees, newListing);
    }

    std::vector<Pair> pairs = PairByPath(oldListing, newListing);
    std::vector<Pair> oneSided;
    // Without a rename search every pair is known now and counted in one pass.
    if (renameSearch.joinable()) {
        // Files on both sides move to the front and can be counted at once; the rest waits for the
        // renames. (a, none), (b, b), (none, c) leaves (b, b) here and puts the others in
        // oneSided, both still in path order.
        const auto split = std::stable_partition(pairs.begin(), pairs.end(),
                                                 [](const Pair &pair) { return pair.oldFile && pair.newFile; });
        oneSided.assign(split, pairs.end());
        pairs.erase(split, pairs.end());
    }
    std::vector<PairOutcome> outcomes = CountPairs(pairs, gitDirectory, settings);
    // Still joinable from above, which marks that one-sided files are waiting to be counted.
    if (renameSearch.joinable()) {
        renameSearch.join();
        if (renameFailure)
            std::rethrow_exception(renameFailure);
        for (PairOutcome &outcome : CountPairs(PairRenames(oneSided, renames), gitDirectory, settings))
            outcomes.push_back(std::move(outcome));
    }

    // Sorted by reference, so that each result is moved only once.
    std::vector<FileChange *> files;
    std::vector<SkippedFile *> skipped;
    // The pointers taken here lead into `outcomes`, which must not grow or be reordered until the
    // results are moved out.
    for (PairOutcome &outcome : outcomes) {
        if (outcome.change)
            files.push_back(&*outcome.change);
        if (outcome.skipped)
            skipped.push_back(&*outcome.skipped);
    }
    // Pairs by path come in path order already; renames do not.
    const auto byPath = [](const auto *a, const auto *b) { return a->path < b->path; };
    // The check is one pass over the list and spares the sort whenever no rename or late one-sided
    // file broke the order.
    if (!std::is_sorted(files.begin(), files.end(), byPath))
        std::sort(files.begin(), files.end(), byPath);
    if (!std::is_sorted(skipped.begin(), skipped.end(), byPath))
        std::sort(skipped.begin(), skipped.end(), byPath);
    TreeDiffResult result;
    result.files.reserve(files.size());
    for (FileChange *file : files)
        result.files.push_back(std::move(*file));
    result.skipped.reserve(skipped.size());
    for (SkippedFile *file : skipped)
        result.skipped.push_back(std::move(*file));
    return result;
}
