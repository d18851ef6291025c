#pragma once

#include "CodeBaseParser.h"
#include "FolderCommands.h"
#include "RevisionParser.h"

#include <QDateTime>
#include <QString>

#include <atomic>
#include <functional>
#include <optional>
#include <vector>

struct HistoryOptions
{
    QString revision = QStringLiteral("HEAD");
    int maxCommits = 200;                 // commits listed
    std::optional<QDateTime> since;       // the walk ends at the first commit older than this
    int every = 1;                        // lists every K-th commit of the walk
    const TqzLanguage *language = nullptr; // null: every language of the table
    int jobs = 0;                         // worker threads counting blobs; 0: one per core
    CodeBaseCounting counting;            // all-languages runs: the rules and the rows taken
};

// A folder's counts at one commit: what `count --rev` of that commit totals.
struct HistoryPoint
{
    RevisionCommit commit;
    qint64 files = 0;
    TqzLineCounts counts;
    std::vector<LanguageSummary> languages; // all-languages runs only, most lines first
};

struct HistoryResult
{
    std::vector<HistoryPoint> points;     // newest first
    bool stopped = false;                 // `stop` was raised: the points so far
};

// Called with the commits done and listed; may be called from the calling thread only.
using HistoryProgress = std::function<void(int done, int total)>;

// Walks first-parent commits from the revision, newest first, and counts the folder at each
// one it lists. A tree met before is not walked again and a blob met before is not counted
// again, so a commit costs about what it changed. Throws EVntoError as a revision run does.
HistoryResult BuildHistory(const QString &folder, const HistoryOptions &options,
                           const HistoryProgress &progress = {}, const std::atomic<bool> *stop = nullptr);
