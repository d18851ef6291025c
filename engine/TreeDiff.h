#pragma once

// What changed between two versions of a folder, each a revision of its work tree or a folder on
// disk, read the way a count reads them; every line counted by its change and its kind.

#include "LineDiff.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <vector>

struct TqzLanguage;

// How far a comparison has come, for a display on another thread: pairs of files counted and
// pairs known so far (the total grows once renames are paired).
struct TreeDiffProgress
{
    std::atomic<qint64> done{0};
    std::atomic<qint64> total{0};
};

// One side: a folder on disk, or (with a revision) a folder of a work tree as committed then.
struct DiffSide
{
    QString folder;
    QString revision; // empty: the files on disk
};

struct TreeDiffSettings
{
    const TqzLanguage *language = nullptr; // null: the language table, all of it or `rows`
    std::vector<const LanguageDefinition *> rows; // empty: every row of the table
    bool noIgnore = false;                 // git's ignore rules left out of an all-languages side on disk
    QStringList excludes;                  // .gitignore patterns relative to each side's folder
    int jobs = 0;                          // 0: one thread per core
    CountingRules rules = CountingRules::Marker; // how each line gets its kind
    LexicalOptions lexical;
    // Set from another thread to end the comparison early; DiffTrees then throws EAnalysisStopped.
    const std::atomic<bool> *stop = nullptr;
    TreeDiffProgress *progress = nullptr;
};

enum class FileChangeStatus : quint8 { Same, Modified, Added, Removed, Renamed };

struct FileChange
{
    QString path;    // below the folder; the new side's for a pair
    QString oldPath; // the old side's, when it differs (renamed)
    QString language;
    FileChangeStatus status = FileChangeStatus::Same;
    ChangeCounts counts;
};

struct SkippedFile
{
    QString path;
    QString reason;
};

struct TreeDiffResult
{
    std::vector<FileChange> files;   // by path
    std::vector<SkippedFile> skipped; // binary or unreadable, by path
};

// Per language, most changed lines first (ties by name).
struct LanguageChanges
{
    QString language;
    qint64 files = 0;
    ChangeCounts counts;
};
std::vector<LanguageChanges> SummarizeChanges(const TreeDiffResult &result);
ChangeCounts TotalChanges(const TreeDiffResult &result);

QString FileChangeStatusName(FileChangeStatus status);

// Between two revisions a moved file is paired by git's rename detection. Throws EVntoError
// for a side that cannot be read, EAnalysisStopped once `settings.stop` is set.
TreeDiffResult DiffTrees(const DiffSide &oldSide, const DiffSide &newSide, const TreeDiffSettings &settings);
