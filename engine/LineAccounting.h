#pragma once

// The engine's shared line rules: how a scanned line becomes a kind, and how kinds become
// counts. Every scan path, scalar or block, ends in these two.

#include "MarkerScan.h"
#include "o_QZProjectParser.h"

static_assert(int(MarkerScan::KindNormal) == lkNormal && int(MarkerScan::KindEmpty) == lkEmpty
              && int(MarkerScan::KindComment) == lkComment && int(MarkerScan::KindBlockStart) == lkBlockCommentStart
              && int(MarkerScan::KindBlockEnd) == lkBlockCommentEnd && int(MarkerScan::KindMixed) == lkMixed);

// What a line has shown so far; lines may arrive in pieces, so pairs are matched against the
// unit before each piece too.
struct LineScan
{
    qint64 length = 0;
    qint64 commentPos = -1; // 0-based start of the first line-comment marker
    bool open = false;
    bool close = false;
};

inline TqzLineKind Finish(const LineScan &s)
{
    return TqzLineKind(MarkerScan::KindOf(s.length, s.commentPos, s.open, s.close));
}

// The block accounting over lines in order (MarkerScan::Tally holds the rule).
class BlockAccounting
{
public:
    void endLine(TqzLineKind kind) { MarkerScan::Count(m_tally, MarkerScan::Kind(kind)); }

    // For a scanner that counts into it directly.
    MarkerScan::Tally &tally() { return m_tally; }

    TqzLineCounts counts() const
    {
        TqzLineCounts c;
        c.totalLines = m_tally.total;
        c.normalLines = m_tally.byKind[lkNormal];
        c.emptyLines = m_tally.byKind[lkEmpty];
        c.commentLines = m_tally.byKind[lkComment] + m_tally.byKind[lkBlockCommentStart] + m_tally.endSums;
        c.mixedLines = m_tally.byKind[lkMixed];
        return c;
    }

private:
    MarkerScan::Tally m_tally;
};
