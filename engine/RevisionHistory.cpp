/*
 * Lists the commits first, so that progress has a total, and then turns them into points batch by
 * batch. A batch goes through three steps whose order matters: trees not summed yet are read,
 * their blobs are counted together, and the trees are summed from the bottom up. The sum looks up
 * listings and blob counts that the first two steps must have stored. `totals` and the blob cache
 * outlive a batch and carry the work shared between commits, while the listings are dropped with
 * it.
 */
#include "RevisionHistory.h"

#include "Exceptions.h"
#include "FileSystem.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <unordered_map>
#include <unordered_set>

namespace {

struct IdHash
{
    size_t operator()(const GitObjectId &id) const noexcept
    {
        // An object id is itself a hash, so its leading bytes are spread well enough to serve as
        // the table's hash.
        size_t h;
        std::memcpy(&h, id.data(), sizeof h);
        return h;
    }
};

struct LanguageTotals
{
    const LanguageDefinition *language = nullptr;
    qint64 files = 0;
    TqzLineCounts counts;
};

// What a tree holds, summed once for every commit that shares it.
struct TreeTotals
{
    qint64 files = 0;
    TqzLineCounts counts;
    std::vector<LanguageTotals> languages; // by row address, which is table order
    qsizetype deepest = 0;                 // bytes of the longest folder path below it, "/" included
};

void AddLanguage(std::vector<LanguageTotals> &to, const LanguageTotals &add)
{
    // The vector stays sorted by row address, with one entry per language. std::less is used
    // because a plain < between pointers into different objects has no guaranteed order.
    const auto at = std::lower_bound(to.begin(), to.end(), add.language, [](const LanguageTotals &t, const LanguageDefinition *l) {
        return std::less<const LanguageDefinition *>()(t.language, l);
    });
    if (at == to.end() || at->language != add.language) {
        to.insert(at, add);
        return;
    }
    at->files += add.files;
    at->counts += add.counts;
}

std::vector<RevisionCommit> ListCommits(const RevisionRepository &repository, const HistoryOptions &options)
{
    std::vector<RevisionCommit> commits;
    const int every = std::max(1, options.every);
    RevisionCommit commit = repository.resolveCommit(options.revision);
    // The limit applies to commits listed, not walked: with `every` = 3 and `maxCommits` = 2, walk
    // positions 0 and 3 are listed. A negative limit counts as 0 and lists nothing.
    for (qint64 walked = 0; commits.size() < size_t(std::max(0, options.maxCommits)); ++walked) {
        // A date no calendar holds would sort before any --since and end the walk unseen.
        if (!commit.date.isValid())
            throw EVntoError(QStringLiteral("commit %1 has a committer time out of range").arg(commit.hexId()));
        // A commit dated exactly `since` is still listed, as the comparison is strict.
        if (options.since && commit.date < *options.since)
            break;
        if (walked % every == 0)
            commits.push_back(commit);
        const std::optional<GitObjectId> parent = repository.firstParent(commit.id);
        if (!parent)
            break;
        commit = repository.describeCommit(*parent);
    }
    return commits;
}

} // namespace

HistoryResult BuildHistory(const QString &folder, const HistoryOptions &options, const HistoryProgress &progress,
                           const std::atomic<bool> *stop)
{
    const RevisionRepository repository(folder);
    RevisionRule rule(options.language);
    rule.setCounting(options.counting);
    const std::vector<RevisionCommit> commits = ListCommits(repository, options);
    const int total = int(commits.size());
    if (progress)
        progress(0, total);
    // A folder as deep as the folder search reaches, and no deeper.
    const qsizetype rootBytes = EncodeFileName(folder.endsWith(u'/') ? folder : folder + u'/').size();
    const auto checkDepth = [&](qsizetype below, const RevisionCommit &commit) {
        CheckRevisionFolderDepth(rootBytes + below, folder, commit.shortId);
    };

    BlobCountCache cache(repository, rule, options.jobs);
    std::unordered_map<GitObjectId, TreeTotals, IdHash> totals;
    HistoryResult result;
    result.points.reserve(commits.size());
    // A few commits at a time: their new trees are read, their new blobs counted together, and
    // the trees' listings dropped once summed, so memory follows the totals, not the listings.
    constexpr size_t Batch = 16;
    for (size_t first = 0; first < commits.size(); first += Batch) {
        if (stop && *stop) {
            result.stopped = true;
            break;
        }
        const size_t end = std::min(first + Batch, commits.size());
        std::vector<std::optional<GitObjectId>> roots;
        std::unordered_map<GitObjectId, RevisionTreeListing, IdHash> listings;
        std::vector<BlobCountCache::Key> keys;
        for (size_t c = first; c < end; ++c) {
            // Pushed even when the commit lacks the folder, so that roots[c - first] belongs to
            // commits[c] in the last step.
            roots.push_back(repository.folderTree(commits[c].id));
            // Trees with the bytes of their folder's path below the root.
            std::vector<std::pair<GitObjectId, qsizetype>> stack;
            if (roots.back())
                stack.emplace_back(*roots.back(), 0);
            while (!stack.empty()) {
                const auto [id, below] = stack.back();
                stack.pop_back();
                // A tree summed in an earlier batch or already read in this one is skipped with
                // everything below it, which is why its depth at this new place has to be checked
                // again while summing.
                if (totals.count(id) || listings.count(id))
                    continue;
                RevisionTreeListing listing = ReadRevisionTree(repository, id, rule, false);
                for (const RevisionTreeListing::File &file : listing.files)
                    keys.push_back(file.key);
                for (const RevisionTreeListing::Folder &sub : listing.folders) {
                    // The added 1 is the "/" after the folder's name. The check comes before the
                    // push, so a path that is too long ends the run before its tree is read.
                    checkDepth(below + sub.nameBytes + 1, commits[c]);
                    stack.emplace_back(sub.id, below + sub.nameBytes + 1);
                }
                listings.emplace(id, std::move(listing));
            }
        }
        // False means the stop was raised while counting. The batch then adds no points at all,
        // because some of its blobs have no counts, and the points of earlier batches remain
        // valid.
        if (!cache.countMissing(keys, stop)) {
            result.stopped = true;
            break;
        }

        // Sums a tree after its subtrees, without recursion. A tree met again deeper than before
        // is not read again, so its depth is checked from its own deepest path.
        const auto sum = [&](const GitObjectId &rootId, const RevisionCommit &commit) -> const TreeTotals & {
            std::vector<std::pair<GitObjectId, bool>> stack{{rootId, false}};
            std::unordered_set<GitObjectId, IdHash> open;
            while (!stack.empty()) {
                // A copy of the top entry, because the pushes below may move the stack's storage.
                const auto [id, expanded] = stack.back();
                if (totals.count(id)) {
                    stack.pop_back();
                    continue;
                }
                const RevisionTreeListing &listing = listings.at(id);
                if (!expanded) {
                    // A tree is visited twice: the first visit marks it and pushes its unsummed
                    // subfolders, the second finds them all in `totals` and adds them up. The mark
                    // is set before the pushes, while the top of the stack is still this tree.
                    stack.back().second = true;
                    open.insert(id);
                    // `open` holds the trees between their two visits, that is, the ancestors of
                    // the one being expanded. Meeting one of them as a subfolder is a cycle, which
                    // would otherwise keep the loop running without end.
                    for (const RevisionTreeListing::Folder &sub : listing.folders) {
                        // Only a repository read without its hashes checked can hold this.
                        if (open.count(sub.id))
                            throw EVntoError(QStringLiteral("tree %1 of revision '%2' holds itself")
                                                 .arg(QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(sub.id.data()), 20).toHex()),
                                                      commit.shortId));
                        if (!totals.count(sub.id))
                            stack.emplace_back(sub.id, false);
                    }
                    continue;
                }
                stack.pop_back();
                open.erase(id);
                TreeTotals t;
                for (const RevisionTreeListing::File &file : listing.files) {
                    const BlobCountCache::Counted &counted = cache.at(file.key);
                    if (!counted.counted)
                        continue;
                    ++t.files;
                    t.counts += counted.counts;
                    // With one language chosen the rule has a family and no breakdown is kept; the
                    // overall counts above are enough.
                    if (counted.language && !rule.family())
                        AddLanguage(t.languages, {counted.language, 1, counted.counts});
                }
                for (const RevisionTreeListing::Folder &sub : listing.folders) {
                    const TreeTotals &s = totals.at(sub.id);
                    t.files += s.files;
                    t.counts += s.counts;
                    for (const LanguageTotals &language : s.languages)
                        AddLanguage(t.languages, language);
                    // A folder "src" whose own deepest path is "lib/" contributes 3 + 1 + 4 = 8
                    // bytes.
                    t.deepest = std::max(t.deepest, sub.nameBytes + 1 + s.deepest);
                }
                checkDepth(t.deepest, commit);
                totals.emplace(id, std::move(t));
            }
            return totals.at(rootId);
        };
        for (size_t c = first; c < end; ++c) {
            HistoryPoint point;
            point.commit = commits[c];
            // A commit without the folder still gets its point, with zero files and counts, so the
            // history has no gap there.
            if (const std::optional<GitObjectId> &root = roots[c - first]) {
                const TreeTotals &t = sum(*root, commits[c]);
                point.files = t.files;
                point.counts = t.counts;
                std::vector<LanguageSummary> languages;
                for (const LanguageTotals &language : t.languages) {
                    LanguageSummary s;
                    s.name = QString::fromLatin1(language.language->name);
                    s.files = language.files;
                    s.counts = language.counts;
                    languages.push_back(std::move(s));
                }
                point.languages = FinishLanguageSummaries(std::move(languages));
            }
            result.points.push_back(std::move(point));
        }
        if (progress)
            progress(int(end), total);
    }
    return result;
}
