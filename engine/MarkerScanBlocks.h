#pragma once

// The block splitter, written once over an instruction set: the including unit defines a type
// with Block Load(const char *) and std::uint64_t Equal(const Block &, char), over 64 bytes, bit i
// for byte i. Everything here is local to the including unit.

#include "MarkerScan.h"

#ifdef _MSC_VER
#include <intrin.h>
#endif

namespace MarkerScan {
namespace {

inline int LowestBit(std::uint64_t x)
{
#ifdef _MSC_VER
    unsigned long i;
    _BitScanForward64(&i, x);
    return int(i);
#else
    return __builtin_ctzll(x);
#endif
}

inline int HighestBit(std::uint64_t x)
{
#ifdef _MSC_VER
    unsigned long i;
    _BitScanReverse64(&i, x);
    return int(i);
#else
    return 63 - __builtin_clzll(x);
#endif
}

inline int BitCount(std::uint64_t x)
{
#if defined(__POPCNT__)
    return __builtin_popcountll(x);
#elif defined(_MSC_VER) && defined(__AVX2__)
    return int(__popcnt64(x));
#else
    x = x - ((x >> 1) & 0x5555555555555555ULL);
    x = (x & 0x3333333333333333ULL) + ((x >> 2) & 0x3333333333333333ULL);
    x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0FULL;
    return int((x * 0x0101010101010101ULL) >> 56);
#endif
}

// Bits [lo, hi) of a block mask, 0 <= lo <= hi <= 64.
inline std::uint64_t BitRange(int lo, int hi)
{
    const std::uint64_t upTo = hi >= 64 ? ~std::uint64_t(0) : (std::uint64_t(1) << hi) - 1;
    return lo >= 64 ? 0 : upTo & ~((std::uint64_t(1) << lo) - 1);
}

// The block's markers by where they end: bit i set where a marker ends at byte i.
struct BlockMarks
{
    std::uint64_t slots[SlotComment + MaxGroups] = {};
    std::uint64_t any = 0;
};

// Folds the line's bytes [lo, hi) of the block into the line.
inline void Take(const Program &program, Line &line, const BlockMarks &marks, int lo, int hi)
{
    const std::uint64_t range = BitRange(lo, hi);
    if (marks.any & range) {
        line.open |= (marks.slots[SlotOpen] & range) != 0;
        line.close |= (marks.slots[SlotClose] & range) != 0;
        for (int g = 0; g < program.groupCount; ++g) {
            const std::uint64_t first = marks.slots[SlotComment + g] & range;
            if (!first)
                continue;
            const std::int64_t at = line.length + (LowestBit(first) - lo) - program.groupTail[g];
            line.commentPos = line.commentPos < 0 || at < line.commentPos ? at : line.commentPos;
        }
    }
    line.length += hi - lo;
}

// The tail after the bytes [p, e) followed it.
inline std::uint64_t Append(std::uint64_t tail, const char *p, const char *e)
{
    for (const char *from = e - p > 8 ? e - 8 : p; from < e; ++from)
        tail = (tail >> 8) | (std::uint64_t(static_cast<unsigned char>(*from)) << 56);
    return tail;
}

// Where the lines go while a split runs: a local tally (counting) or the kinds' buffer.
template <bool Counting>
struct Lines;

template <>
struct Lines<true>
{
    Tally &target;
    Tally tally = target;
    void end(Kind kind) { Count(tally, kind); }
    void done() { target = tally; }
};

template <>
struct Lines<false>
{
    KindOut &out;
    void end(Kind kind) { Push(out, kind); }
    void done() { Flush(out); }
};

template <class Isa, bool Counting>
void SplitBlocks(const Program &program, State &state, const char *p, const char *e, Lines<Counting> lines)
{
    if (state.stopped)
        return;
    if (state.skipLf) {
        if (p == e)
            return;
        state.skipLf = false;
        if (*p == '\n')
            state.tail = Append(state.tail, p, p + 1), ++p;
    }
    // Each character's hits in the 64 bytes before the block; the first block takes them from
    // the tail. A marker never spans a line end, as no marker holds CR, LF or NUL.
    std::uint64_t hitsA[MaxChars], hitsB[MaxChars];
    std::uint64_t *before = hitsA, *hits = hitsB;
    for (int k = 0; k < program.charCount; ++k) {
        std::uint64_t hits = 0;
        for (int i = 0; i < 8; ++i)
            hits |= std::uint64_t(((state.tail >> (8 * i)) & 0xFF) == program.chars[k]) << (56 + i);
        before[k] = hits;
    }
    state.tail = Append(state.tail, p, e);

    Line line = state.line;
    const auto endLine = [&line, &lines] {
        lines.end(KindOf(line.length, line.commentPos, line.open, line.close));
        line = Line();
    };
    const auto leave = [&](bool inLine) {
        state.line = line;
        state.inLine = inLine;
        lines.done();
    };

    const char *start = p; // where the rest of the current line begins
    for (const char *b = p; b < e; b += 64) {
        const int n = e - b < 64 ? int(e - b) : 64;
        const typename Isa::Block v = Isa::Load(b);

        BlockMarks marks;
        std::uint64_t anyChar = 0;
        for (int k = 0; k < program.charCount; ++k) {
            hits[k] = Isa::Equal(v, char(program.chars[k]));
            anyChar |= hits[k];
        }
        // A block without any marker character ends no marker. The terms run without branches:
        // their pattern is the same in every block.
        if (anyChar) {
            std::uint64_t hit = ~std::uint64_t(0);
            for (int t = 0; t < program.termCount; ++t) {
                const Program::Term &term = program.terms[t];
                const int k = term.character;
                hit &= (hits[k] << term.shift) | ((before[k] >> 1) >> (63 - term.shift));
                marks.slots[term.slot] |= hit & term.last;
                hit |= term.last;
            }
            for (int slot = 0; slot < SlotComment + program.groupCount; ++slot)
                marks.any |= marks.slots[slot];
        }
        std::uint64_t *const used = before;
        before = hits;
        hits = used;

        // An LF right after a CR belongs to that CR's line end.
        const std::uint64_t cr = Isa::Equal(v, '\r');
        const std::uint64_t lfs = Isa::Equal(v, '\n');
        const std::uint64_t nul = Isa::Equal(v, '\0') & BitRange(0, n);
        const std::uint64_t lf = lfs & ~((cr << 1) | std::uint64_t(b > p && b[-1] == '\r'));
        std::uint64_t ends = (cr | lf | nul) & BitRange(0, n);
        while (ends) {
            if constexpr (Counting) {
                // The lines up to the next marker or NUL are code or empty: counted at once. A
                // line is empty where a line end comes right before its own, or, first in the
                // block, where nothing of it came before.
                const int lo = start <= b ? 0 : start - b < 64 ? int(start - b) : 64;
                const std::uint64_t stops = (marks.any | nul) & ~BitRange(0, lo);
                const std::uint64_t plain = stops ? ends & ((stops & (~stops + 1)) - 1) : ends;
                if (plain && !line.open && !line.close && line.commentPos < 0) {
                    const std::uint64_t afterEnd = ((cr | lfs) << 1) | std::uint64_t(line.length == 0);
                    const int all = BitCount(plain);
                    const int empty = BitCount(plain & afterEnd);
                    lines.tally.byKind[KindEmpty] += empty;
                    lines.tally.byKind[KindNormal] += all - empty;
                    lines.tally.total += all;
                    ends &= ~plain;
                    line = Line();
                    const int last = HighestBit(plain);
                    start = b + last + 1;
                    if (b[last] == '\r') {
                        if (start == e) {
                            state.skipLf = true;
                            return leave(false);
                        }
                        if (*start == '\n')
                            ++start;
                    }
                    continue;
                }
            }
            const int q = LowestBit(ends);
            ends &= ends - 1;
            const char *end = b + q;
            if (end < start)
                continue; // the LF of a CR LF pair
            Take(program, line, marks, start > b ? int(start - b) : 0, q);
            const char c = *end;
            if (c == '\0') {
                if (line.length > 0)
                    endLine();
                line = Line();
                state.stopped = true;
                return leave(false);
            }
            endLine();
            start = end + 1;
            if (c == '\r') {
                if (start == e) {
                    state.skipLf = true;
                    return leave(false);
                }
                if (*start == '\n')
                    ++start;
            }
        }
        const int lo = start > b ? int(start - b) : 0;
        if (lo < n)
            Take(program, line, marks, lo, n);
    }
    leave(line.length > 0);
}

// The unit's entry: counting or recording.
template <class Isa>
void Split(const Program &program, State &state, const char *p, const char *e, const Output &output)
{
    if (output.tally)
        SplitBlocks<Isa, true>(program, state, p, e, Lines<true>{*output.tally});
    else
        SplitBlocks<Isa, false>(program, state, p, e, Lines<false>{*output.kinds});
}

} // namespace
} // namespace MarkerScan
