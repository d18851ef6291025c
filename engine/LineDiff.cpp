#include "LineDiff.h"

#include "MarkerClassifier.h"

#include <algorithm>
#include <cstring>

qint64 ChangeCounts::total(LineChange change) const
{
    qint64 sum = 0;
    for (const qint64 n : lines[size_t(change)])
        sum += n;
    return sum;
}

ChangeCounts &ChangeCounts::operator+=(const ChangeCounts &other)
{
    for (size_t c = 0; c < lines.size(); ++c) {
        for (size_t k = 0; k < lines[c].size(); ++k)
            lines[c][k] += other.lines[c][k];
    }
    return *this;
}

namespace {

ChangeKind KindOfLine(TqzLineKind kind)
{
    switch (kind) {
    case lkNormal:
        return ChangeKind::Normal;
    case lkEmpty:
        return ChangeKind::Empty;
    case lkMixed:
        return ChangeKind::Mixed;
    case lkComment:
    case lkBlockCommentStart:
    case lkBlockCommentEnd:
        break;
    }
    return ChangeKind::Comment;
}

// A CR that is not the first half of a CR LF.
bool HasLoneCr(QByteArrayView text)
{
    const char *end = text.data() + text.size();
    for (const char *p = text.data(); p != end; ++p) {
        p = static_cast<const char *>(std::memchr(p, '\r', size_t(end - p)));
        if (!p)
            return false;
        if (p + 1 == end || p[1] != '\n')
            return true;
    }
    return false;
}

} // namespace

std::optional<std::vector<ChangeKind>> LineKinds(const LanguageDefinition &language, QByteArrayView text,
                                                 CountingRules rules, LexicalOptions options)
{
    const QList<TqzLineKind> engineKinds = rules == CountingRules::Lexical
        ? ClassifyTextLexically(language, text, options)
        : ClassifyTextLines(language, text);

    // The engine's lines end at CR, LF or CR LF; git's at LF alone. Each git line takes the kind
    // of the engine line it starts. Without a CR the two splits are the same.
    const bool hasCr = !text.isEmpty() && std::memchr(text.data(), '\r', size_t(text.size())) != nullptr;
    std::vector<qint64> gitStarts;
    qint64 engineLine = 0;
    const qsizetype size = text.size();
    if (hasCr) {
        if (!text.isEmpty())
            gitStarts.push_back(0);
        for (qsizetype i = 0; i < size; ++i) {
            const char c = text[i];
            if (c == '\r') {
                ++engineLine;
                if (i + 1 < size && text[i + 1] == '\n')
                    ++i;
                else
                    continue;
            } else if (c == '\n') {
                ++engineLine;
            } else {
                continue;
            }
            if (i + 1 < size)
                gitStarts.push_back(engineLine);
        }
    } else {
        engineLine = qint64(std::count(text.begin(), text.end(), '\n'));
    }
    const char last = size > 0 ? text[size - 1] : '\n';
    const qint64 engineLines = engineLine + (last != '\n' && last != '\r' ? 1 : 0);
    if (engineLines != engineKinds.size())
        return std::nullopt;

    // The block accounting: an end counts the lines after the latest start up to itself as comment.
    std::vector<ChangeKind> kinds(size_t(engineKinds.size()));
    qint64 blockStart = 0;
    qint64 filled = 0; // lines before it that an end has made comment already: each is filled once
    for (qint64 i = 0; i < engineKinds.size(); ++i) {
        const TqzLineKind kind = engineKinds[i];
        kinds[size_t(i)] = KindOfLine(kind);
        if (kind == lkBlockCommentStart) {
            blockStart = i;
        } else if (kind == lkBlockCommentEnd) {
            const qint64 from = std::max(blockStart + 1, filled);
            if (from < i)
                std::fill(kinds.begin() + from, kinds.begin() + i, ChangeKind::Comment);
            filled = i;
        }
    }
    if (!hasCr)
        return kinds;
    std::vector<ChangeKind> result(gitStarts.size());
    for (size_t i = 0; i < gitStarts.size(); ++i)
        result[i] = kinds[size_t(gitStarts[i])];
    return result;
}

ChangeCounts CountUniformChange(const std::vector<ChangeKind> &kinds, LineChange change)
{
    ChangeCounts counts;
    for (const ChangeKind kind : kinds)
        ++counts.at(change, kind);
    return counts;
}

std::optional<ChangeCounts> CountUnchangedLines(const LanguageDefinition &language, QByteArrayView text,
                                                CountingRules rules, LexicalOptions options)
{
    // The lexical count is the tally of the kinds it gives each line, and without a lone CR the
    // engine splits lines where git does. The marker rule's block accounting counts differently.
    if (rules != CountingRules::Lexical || HasLoneCr(text)) {
        const std::optional<std::vector<ChangeKind>> kinds = LineKinds(language, text, rules, options);
        if (!kinds)
            return std::nullopt;
        return CountUniformChange(*kinds, LineChange::Same);
    }
    const TqzLineCounts lines = CountTextLexically(language, text, options);
    const qint64 gitLines = qint64(std::count(text.begin(), text.end(), '\n'))
        + (!text.isEmpty() && text.back() != '\n' ? 1 : 0);
    if (lines.totalLines != gitLines)
        return std::nullopt;
    ChangeCounts counts;
    counts.at(LineChange::Same, ChangeKind::Normal) = lines.normalLines;
    counts.at(LineChange::Same, ChangeKind::Comment) = lines.commentLines;
    counts.at(LineChange::Same, ChangeKind::Mixed) = lines.mixedLines;
    counts.at(LineChange::Same, ChangeKind::Empty) = lines.emptyLines;
    return counts;
}

ChangeCounts CountLineChanges(const std::vector<ChangeKind> &oldKinds, const std::vector<ChangeKind> &newKinds,
                              const std::vector<LineHunk> &hunks)
{
    ChangeCounts counts;
    const auto count = [&counts](const std::vector<ChangeKind> &kinds, qint64 from, qint64 to, LineChange change) {
        to = std::min<qint64>(to, qint64(kinds.size()));
        for (qint64 i = std::max<qint64>(from, 0); i < to; ++i)
            ++counts.at(change, kinds[size_t(i)]);
    };
    qint64 newLine = 0; // the first new line not yet counted
    for (const LineHunk &hunk : hunks) {
        count(newKinds, newLine, hunk.newStart, LineChange::Same);
        const qint64 paired = std::min(hunk.oldLines, hunk.newLines);
        count(newKinds, hunk.newStart, hunk.newStart + paired, LineChange::Modified);
        count(newKinds, hunk.newStart + paired, hunk.newStart + hunk.newLines, LineChange::Added);
        count(oldKinds, hunk.oldStart + paired, hunk.oldStart + hunk.oldLines, LineChange::Removed);
        newLine = hunk.newStart + hunk.newLines;
    }
    count(newKinds, newLine, qint64(newKinds.size()), LineChange::Same);
    return counts;
}
