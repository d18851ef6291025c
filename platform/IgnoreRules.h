#pragma once

#include "Exceptions.h"

#include <QString>
#include <QStringList>
#include <QStringView>

#include <atomic>
#include <memory>

// Which entries below a counted folder are left out: git's ignore rules where the folder lies in a
// work tree (unless disabled), plus the user's extra exclusion globs.
class IgnoreRules
{
public:
    struct Options
    {
        bool honourGit = true;
        QStringList excludes; // gitignore syntax, relative to the folder
        // The run's stop flag: once set, loading a work tree gives up within a few milliseconds,
        // and the next question throws EAnalysisStopped.
        const std::atomic<bool> *stop = nullptr;
    };
    // The work tree's repository cannot be read, or git refuses it: counting as if it held no rules
    // would count what git leaves out.
    class RepositoryError : public EVntoError
    {
        using EVntoError::EVntoError;
    };

    // `folder` as the user gave it (relative or absolute). Throws EVntoError with a clear message
    // for an unusable exclude pattern, RepositoryError for a repository it cannot read.
    IgnoreRules(const QString &folder, const Options &options);
    ~IgnoreRules();
    IgnoreRules(const IgnoreRules &) = delete;
    IgnoreRules &operator=(const IgnoreRules &) = delete;

    // `relativePath`: '/'-separated, relative to the folder, no leading or trailing '/'.
    // For a folder, true means: do not descend at all. One caller at a time (a folder walk asks
    // from one thread): the first question about a folder reads its .gitignore.
    bool isIgnored(QStringView relativePath, bool isFolder) const;
    // True when nothing can ever be ignored (no work tree or honourGit off, and no excludes): lets the walker skip the calls.
    bool ignoresNothing() const;

    struct Private;

private:
    std::unique_ptr<Private> d;
};
