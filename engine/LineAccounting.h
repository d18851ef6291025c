#pragma once

// The engine's shared line rules: how a scanned line becomes a kind, and how kinds become
// counts. Every classifier, tuned or generic, ends in these two.

#include "o_QZProjectParser.h"

// What a line has shown so far; lines may arrive in pieces, so pairs are matched against the
// unit before each piece too.
struct LineScan
{
    qint64 length = 0;
    qint64 commentPos = -1; // 0-based start of the first line-comment marker
    char16_t prev = 0;
    bool open = false;
    bool close = false;
};

inline TqzLineKind Finish(const LineScan &s)
{
    // Written as selections, not a chain of branches: kinds vary from line to line.
    int kind = lkNormal;
    kind = s.commentPos == 0 ? lkComment : kind;
    kind = s.commentPos > 0 ? lkMixed : kind;
    kind = s.close ? lkBlockCommentEnd : kind;
    kind = s.open ? lkBlockCommentStart : kind;
    kind = s.length == 0 ? lkEmpty : kind;
    return TqzLineKind(kind);
}

// The block accounting: a block start counts 1 and is remembered; a block end adds the distance
// from the last block start (from line 0 when none came before).
class BlockAccounting
{
public:
    void endLine(TqzLineKind kind)
    {
        ++m_byKind[kind];
        m_endSums += kind == lkBlockCommentEnd ? m_total - m_blockStart : 0;
        m_blockStart = kind == lkBlockCommentStart ? m_total : m_blockStart;
        ++m_total;
    }

    TqzLineCounts counts() const
    {
        TqzLineCounts c;
        c.TotalLineCount = m_total;
        c.NormaLinesCount = m_byKind[lkNormal];
        c.EmptyLinesCount = m_byKind[lkEmpty];
        c.CommentLinesCount = m_byKind[lkComment] + m_byKind[lkBlockCommentStart] + m_endSums;
        c.MixedLinesCount = m_byKind[lkMixed];
        return c;
    }

private:
    qint64 m_byKind[lkMixed + 1] = {};
    qint64 m_endSums = 0;
    qint64 m_total = 0;
    qint64 m_blockStart = 0;
};
