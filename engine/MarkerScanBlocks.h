#pragma once

// The block splitter, written once over an instruction set: the including unit defines a type
// with Block Load(const char *) and std::uint64_t Equal(const Block &, char), over 64 bytes, bit i
// for byte i, and std::uint64_t Hits(const char *d, const Program::Term *, const Program::Term *),
// the terms' markers by where they end, bit i for d[i] (read from d - MaxLength + 1). Everything
// here is local to the including unit. Nothing here may call an inline function of the program
// or the standard library: unoptimised, the unit emits its own copy, built with its instruction
// set, and the linker may keep that copy for every caller. So a Line is made as Line{}, by
// aggregate initialisation rather than its constructor, and tables are plain arrays; the build's
// scan_units_share_no_code test checks the objects.

#include "MarkerScan.h"

#include <algorithm>
#include <tuple>
#include <cstring>
#include <utility>

namespace MarkerScan {
namespace {

inline int LowestBit(std::uint64_t x)
{
    return __builtin_ctzll(x);
}

inline int HighestBit(std::uint64_t x)
{
    return 63 - __builtin_clzll(x);
}

inline int BitCount(std::uint64_t x)
{
#if defined(__POPCNT__)
    return __builtin_popcountll(x);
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
    std::uint64_t slots[SlotCount];
};

// Folds the line's bytes [lo, hi) of the block into the line. Without branches: whether a line
// holds a marker is as likely as not.
// Groups is the row's number of line-comment groups when at most 1 (known when compiled), else -1.
template <int Groups>
inline int GroupCount(const Program &program)
{
    return Groups >= 0 ? Groups : program.groupCount;
}

template <int Groups, class Marks>
inline void Take(const Program &program, Line &line, const BlockMarks &marks, int lo, int hi)
{
    const std::uint64_t range = BitRange(lo, hi);
    line.open |= (marks.slots[SlotOpen] & range) != 0;
    line.close |= (marks.slots[SlotClose] & range) != 0;
    for (int g = 0; g < GroupCount<Groups>(program); ++g) {
        const std::uint64_t first = marks.slots[SlotComment + g] & range;
        const std::int64_t at = line.length + (LowestBit(first | (std::uint64_t(1) << 63)) - lo) - Marks::groupTail(program, g);
        // As unsigned numbers, "none" (-1) is above every position: the earlier is the smaller.
        const std::uint64_t candidate = first ? std::uint64_t(at) : ~std::uint64_t(0);
        const std::uint64_t current = std::uint64_t(line.commentPos);
        line.commentPos = std::int64_t(candidate < current ? candidate : current);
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
    // By compile-time indices only, so that the tally can live in registers.
    void end(Kind kind)
    {
        [this, kind]<int... K>(std::integer_sequence<int, K...>) {
            ((tally.byKind[K + 1] += kind == K + 1), ...);
        }(std::make_integer_sequence<int, KindMixed>());
        tally.endSums += kind == KindBlockEnd ? tally.total - tally.blockStart : 0;
        tally.leadingEnds += kind == KindBlockEnd && !tally.opened;
        tally.blockStart = kind == KindBlockStart ? tally.total : tally.blockStart;
        tally.opened |= kind == KindBlockStart;
        ++tally.total;
    }
    void done() { target = tally; }
};

template <>
struct Lines<false>
{
    KindOut &out;
    void end(Kind kind) { Push(out, kind); }
    void done() { Flush(out); }
};

// Counts the lines that end in a block without NUL. The first closes the current line; those
// after it lie wholly in the block, and each kind becomes a mask of their ends: a mask of marker
// bits marks the lines holding them by carrying each run of non-end bits into the end above it.
// The first line's kind joins the masks as its end's bit.
template <int Groups, class Marks>
inline void CountBlockLines(const Program &program, const BlockMarks &marks, Line &line, Tally &tally,
                            std::uint64_t ends, std::uint64_t crLf, int lo)
{
    const int first = LowestBit(ends);
    Take<Groups, Marks>(program, line, marks, lo, first);
    const Kind kind = KindOf(line.length, line.commentPos, line.open, line.close);
    line = Line{};
    const std::uint64_t after = ends << 1;
    const std::uint64_t starts = (after & ~crLf) | ((after & crLf) << 1);
    const std::uint64_t rest = ends & (ends - 1);
    std::uint64_t anyMarks = marks.slots[SlotOpen] | marks.slots[SlotClose];
    for (int g = 0; g < GroupCount<Groups>(program); ++g)
        anyMarks |= marks.slots[SlotComment + g];
    // Most blocks hold no marker: their later lines are empty or plain.
    if (!anyMarks) {
        Count(tally, kind);
        const int empty = BitCount(rest & starts);
        tally.byKind[KindEmpty] += empty;
        tally.byKind[KindNormal] += BitCount(rest) - empty;
        tally.total += BitCount(rest);
        return;
    }
    const std::uint64_t firstEnd = ends & (0 - ends);
    const auto firstIf = [firstEnd](bool is) { return firstEnd & (0 - std::uint64_t(is)); };
    // A line starts after its end, or after the LF of a CR LF (starts, above).
    const std::uint64_t gaps = ~ends;
    const auto holding = [rest, gaps](std::uint64_t bits) { return rest & (gaps + bits); };
    std::uint64_t commentStarts = 0;
    for (int g = 0; g < GroupCount<Groups>(program); ++g)
        commentStarts |= marks.slots[SlotComment + g] >> Marks::groupTail(program, g);
    const std::uint64_t empty = (rest & starts) | firstIf(kind == KindEmpty);
    const std::uint64_t open = holding(marks.slots[SlotOpen]) | firstIf(kind == KindBlockStart);
    const std::uint64_t close = (holding(marks.slots[SlotClose]) & ~open) | firstIf(kind == KindBlockEnd);
    const std::uint64_t commented
        = (holding(commentStarts) & ~(open | close)) | firstIf(kind == KindComment || kind == KindMixed);
    const std::uint64_t atStart = (holding(commentStarts & starts) & commented) | firstIf(kind == KindComment);
    // Block starts and ends in order: an end adds its distance from the last start.
    for (std::uint64_t pairs = open | close; pairs; pairs &= pairs - 1) {
        const int q = LowestBit(pairs);
        const std::int64_t index = tally.total + BitCount(ends & ((std::uint64_t(1) << q) - 1));
        if ((open >> q) & 1) {
            tally.blockStart = index;
            tally.opened = true;
        } else {
            tally.endSums += index - tally.blockStart;
            tally.leadingEnds += !tally.opened;
        }
    }
    const int all = BitCount(ends);
    tally.byKind[KindEmpty] += BitCount(empty);
    tally.byKind[KindBlockStart] += BitCount(open);
    tally.byKind[KindBlockEnd] += BitCount(close);
    tally.byKind[KindComment] += BitCount(atStart);
    tally.byKind[KindMixed] += BitCount(commented & ~atStart);
    tally.byKind[KindNormal] += all - BitCount(empty | open | close | commented);
    tally.total += all;
}

// A block's marks from any row's terms, slot by slot.
template <class Isa, int Groups>
struct TermMarks
{
    const Program &program;
    static int groupTail(const Program &program, int g) { return program.groupTail[g]; }
    void operator()(const char *d, BlockMarks &marks) const
    {
        [&]<int... S>(std::integer_sequence<int, S...>) {
            ((marks.slots[S] = Isa::Hits(d, program.terms + (S == 0 ? 0 : program.slotEnd[S - 1]),
                                         program.terms + program.slotEnd[S])),
             ...);
        }(std::make_integer_sequence<int, Groups >= 0 ? SlotComment + Groups : SlotCount>());
    }
};

// The markers of a row as known when compiled: slot * 16 + length for each, in the program's
// order. Most rows share a handful of shapes; theirs are evaluated without a loop, with the
// characters' patterns made once per split.
template <int... M>
struct Shape
{
    static constexpr int Markers = sizeof...(M);
    static constexpr int Terms = (0 + ... + (M % 16));
    static constexpr int MaxSlot = std::max({-1, (M / 16)...});
    static constexpr int Groups = MaxSlot <= SlotClose ? 0 : MaxSlot == SlotComment ? 1 : -1;
    static constexpr std::uint64_t Code = [] {
        std::uint64_t code = 0;
        ((code = (code << 8) | std::uint64_t(M)), ...);
        return code;
    }();
};

// The shape code of a program, as Shape gives it; 0 when it has more markers than a code holds.
inline std::uint64_t ShapeCodeOf(const Program &program)
{
    std::uint64_t code = 0;
    int t = 0;
    for (int slot = 0; slot < SlotCount; ++slot) {
        for (; t < program.slotEnd[slot]; t += program.terms[t].shift + 1) {
            if (code >> 56)
                return 0;
            code = (code << 8) | std::uint64_t(slot * 16 + program.terms[t].shift + 1);
        }
    }
    return code;
}

// The line-comment length of a shape with one, less one: kept out of the program's copy.
template <int... M>
inline constexpr int ShapeGroupTail = [] {
    int tail = 0;
    ((M / 16 == SlotComment ? (tail = M % 16 - 1) : 0), ...);
    return tail;
}();

template <class Isa, class S>
struct ShapeMarks;

template <class Isa, int... M>
struct ShapeMarks<Isa, Shape<M...>>
{
    using S = Shape<M...>;
    typename Isa::Pattern patterns[S::Terms];
    explicit ShapeMarks(const Program &program)
    {
        for (int t = 0; t < S::Terms; ++t)
            patterns[t] = Isa::Broadcast(program.terms[t].character);
    }
    static int groupTail(const Program &program, int g)
    {
        return S::Groups == 1 ? ShapeGroupTail<M...> : program.groupTail[g];
    }
    void operator()(const char *d, BlockMarks &marks) const
    {
        static constexpr int slots[] = {(M / 16)...};
        static constexpr int lengths[] = {(M % 16)...};
        struct Firsts
        {
            int at[S::Markers];
        };
        static constexpr Firsts firsts = [] {
            Firsts f{};
            for (int m = 1; m < S::Markers; ++m)
                f.at[m] = f.at[m - 1] + lengths[m - 1];
            return f;
        }();
        for (int slot = 0; slot < SlotCount; ++slot)
            marks.slots[slot] = 0;
        [&]<int... K>(std::integer_sequence<int, K...>) {
            ((marks.slots[slots[K]] |= Isa::template Marker<lengths[K]>(d, patterns + firsts.at[K])), ...);
        }(std::make_integer_sequence<int, S::Markers>());
    }
};

template <class Isa, bool Counting, int Groups, class Marks>
void SplitBlocks(const Program &row, State &state, const char *p, const char *e, Lines<Counting> lines)
{
    // A copy of its own: the compiler then knows that the block's stores leave it alone.
    const Program program = row;
    const Marks evaluate{program};
    if (state.stopped)
        return;
    if (state.skipLf) {
        if (p == e)
            return;
        state.skipLf = false;
        if (*p == '\n')
            state.tail = Append(state.tail, p, p + 1), ++p;
    }
    // The first block reads its markers' earlier bytes from the tail: a copy of the 8 bytes
    // before it and of the block (readable: the text may be read 64 bytes past its end).
    char head[MaxLength + 64];
    for (int i = 0; i < MaxLength; ++i)
        head[i] = char(state.tail >> (8 * i));
    std::memcpy(head + MaxLength, p, 64);
    state.tail = Append(state.tail, p, e);

    Line line = state.line;
    const auto endLine = [&line, &lines] {
        lines.end(KindOf(line.length, line.commentPos, line.open, line.close));
        line = Line{};
    };
    const auto leave = [&](bool inLine) {
        state.line = line;
        state.inLine = inLine;
        lines.done();
    };

    const char *start = p; // where the rest of the current line begins
    for (const char *b = p; b < e; b += 64) {
        const int n = e - b < 64 ? int(e - b) : 64;
        const char *d = b == p ? head + MaxLength : b;
        const typename Isa::Block v = Isa::Load(d);

        BlockMarks marks;
        evaluate(d, marks);

        // An LF right after a CR belongs to that CR's line end.
        const std::uint64_t cr = Isa::Equal(v, '\r');
        const std::uint64_t lfs = Isa::Equal(v, '\n');
        const std::uint64_t nul = Isa::Equal(v, '\0') & BitRange(0, n);
        const std::uint64_t lf = lfs & ~((cr << 1) | std::uint64_t(b > p && b[-1] == '\r'));
        std::uint64_t ends = (cr | lf | nul) & BitRange(0, n);
        if constexpr (Counting) {
            if (ends && !nul && b + LowestBit(ends) >= start) {
                CountBlockLines<Groups, Marks>(program, marks, line, lines.tally, ends, lfs & ~lf, start > b ? int(start - b) : 0);
                const int last = HighestBit(ends);
                start = b + last + 1;
                ends = 0;
                if (b[last] == '\r') {
                    if (start == e) {
                        state.skipLf = true;
                        return leave(false);
                    }
                    if (*start == '\n')
                        ++start;
                }
            }
        }
        while (ends) {
            const int q = LowestBit(ends);
            ends &= ends - 1;
            const char *end = b + q;
            if (end < start)
                continue; // the LF of a CR LF pair
            Take<Groups, Marks>(program, line, marks, start > b ? int(start - b) : 0, q);
            const char c = *end;
            if (c == '\0') {
                if (line.length > 0)
                    endLine();
                line = Line{};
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
            Take<Groups, Marks>(program, line, marks, lo, n);
    }
    leave(line.length > 0);
}

// The shapes of the language table's rows.
using KnownShapes = std::tuple<Shape<0x02, 0x12, 0x22>, Shape<0x21>, Shape<0x22>, Shape<0x04, 0x13>,
                               Shape<0x02, 0x12, 0x21>, Shape<0x02, 0x12>, Shape<0x21, 0x21>,
                               Shape<0x04, 0x12, 0x22>, Shape<0x02, 0x12, 0x22, 0x31>,
                               Shape<0x01, 0x02, 0x11, 0x12, 0x22>>;

// The unit's entry: counting or recording.
template <class Isa>
void Split(const Program &program, State &state, const char *p, const char *e, const Output &output)
{
    if (output.tally) {
        const std::uint64_t code = ShapeCodeOf(program);
        const bool shaped = [&]<class... S>(std::tuple<S...> *) {
            return ((code == S::Code
                     && (SplitBlocks<Isa, true, S::Groups, ShapeMarks<Isa, S>>(program, state, p, e,
                                                                               Lines<true>{*output.tally}),
                         true))
                    || ...);
        }(static_cast<KnownShapes *>(nullptr));
        if (shaped)
            return;
    }
    // Rows with one line-comment length or none (all but a few) loop over no groups.
    if (output.tally && program.groupCount <= 1)
        program.groupCount == 1 ? SplitBlocks<Isa, true, 1, TermMarks<Isa, 1>>(program, state, p, e, Lines<true>{*output.tally})
                                : SplitBlocks<Isa, true, 0, TermMarks<Isa, 0>>(program, state, p, e, Lines<true>{*output.tally});
    else if (output.tally)
        SplitBlocks<Isa, true, -1, TermMarks<Isa, -1>>(program, state, p, e, Lines<true>{*output.tally});
    else
        SplitBlocks<Isa, false, -1, TermMarks<Isa, -1>>(program, state, p, e, Lines<false>{*output.kinds});
}

} // namespace
} // namespace MarkerScan
