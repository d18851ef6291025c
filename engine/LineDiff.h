#pragma once

// How the lines of two versions of one file changed, each line also taken by its kind in its
// own version. The matching of lines comes from outside (git's diff); this only classifies.

#include "LanguageTable.h"
#include "LexicalScanner.h"

#include <QByteArrayView>

#include <array>
#include <optional>
#include <vector>

enum class LineChange : quint8 { Same, Modified, Added, Removed };
inline constexpr int LineChangeCount = 4;

// The four kinds a changed line is counted by, in report order.
enum class ChangeKind : quint8 { Normal, Comment, Mixed, Empty };
inline constexpr int ChangeKindCount = 4;

struct ChangeCounts
{
    std::array<std::array<qint64, ChangeKindCount>, LineChangeCount> lines{};

    qint64 at(LineChange change, ChangeKind kind) const { return lines[size_t(change)][size_t(kind)]; }
    qint64 &at(LineChange change, ChangeKind kind) { return lines[size_t(change)][size_t(kind)]; }
    qint64 total(LineChange change) const;
    // Lines git counts as added (modified ones included) and as removed.
    qint64 gitAdded() const { return total(LineChange::Modified) + total(LineChange::Added); }
    qint64 gitRemoved() const { return total(LineChange::Modified) + total(LineChange::Removed); }
    ChangeCounts &operator+=(const ChangeCounts &other);
    friend bool operator==(const ChangeCounts &, const ChangeCounts &) = default;
};

// One run of changed lines as git's diff reports it: 0-based first lines and lengths.
struct LineHunk
{
    qint64 oldStart = 0;
    qint64 oldLines = 0;
    qint64 newStart = 0;
    qint64 newLines = 0;
};

// The kind of each line of a text, one per line as git splits it (at LF), from the engine's
// classification by `language`: lines a block comment spans count as comment, as the block
// accounting counts them. None when the engine finds no lines the text has (invalid UTF-8).
// Under the lexical rules every line has its own kind already.
std::optional<std::vector<ChangeKind>> LineKinds(const LanguageDefinition &language, QByteArrayView text,
                                                 CountingRules rules = CountingRules::Marker,
                                                 LexicalOptions options = {});

// Every line of both versions: same, modified (within one hunk as many removed/added pairs as
// its smaller side has), added or removed. Added, same and modified lines are counted by their
// kind in the new version, removed ones by theirs in the old. `hunks` in order.
ChangeCounts CountLineChanges(const std::vector<ChangeKind> &oldKinds, const std::vector<ChangeKind> &newKinds,
                              const std::vector<LineHunk> &hunks);
// A version whose every line is one change: an unchanged file, or one only on one side.
ChangeCounts CountUniformChange(const std::vector<ChangeKind> &kinds, LineChange change);
// A text whose every line is the same in both versions: exactly CountUniformChange over its
// LineKinds (none for invalid UTF-8), without the list of kinds where the count gives the same.
std::optional<ChangeCounts> CountUnchangedLines(const LanguageDefinition &language, QByteArrayView text,
                                                CountingRules rules = CountingRules::Marker,
                                                LexicalOptions options = {});
