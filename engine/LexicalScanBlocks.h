#pragma once

// The lexical block splitter, written once over an instruction set: the including unit defines a
// type with Block Load(const char *), Pattern Broadcast(char), std::uint64_t Match(const Block &,
// Pattern) and std::uint64_t Equal(const Block &, char), over 64 bytes, bit i for byte i. Everything here is local to the including unit and calls no inline function
// of the program or the standard library (see MarkerScanBlocks.h for why).

#include "LexicalScan.h"

namespace LexicalScan {
namespace {

// Bits below `at`, 0 <= at <= 64.
inline std::uint64_t Below(int at)
{
    return at >= 64 ? ~std::uint64_t(0) : (std::uint64_t(1) << at) - 1;
}

template <bool Counting>
struct Lines;

template <>
struct Lines<true>
{
    std::int64_t *target;
    std::int64_t byKind[KindSlots] = {};
    void end(Kind kind) { ++byKind[kind]; }
    void add(Kind kind, int count) { byKind[kind] += count; }
    void done()
    {
        for (int k = 0; k < KindSlots; ++k)
            target[k] += byKind[k];
    }
};

template <>
struct Lines<false>
{
    KindOut &out;
    void end(Kind kind)
    {
        out.kinds[out.count++] = kind;
        if (out.count == KindOut::Capacity)
            done();
    }
    void done()
    {
        if (out.count > 0)
            out.drain(out.owner, out.kinds, out.count);
        out.count = 0;
    }
};

// A rule's keys as patterns, made when the rule changes.
template <class Isa>
struct Keys
{
    typename Isa::Pattern first[MaxKeys];
    typename Isa::Pattern second[MaxKeys];
    std::uint64_t single[MaxKeys]; // all ones for a one-byte key
    std::uint64_t endsLine[MaxKeys]; // all ones for a key that ends a line as comment
    int count = 0;
    bool pairs = false;
    bool always = false;

    void take(const Plain &plain)
    {
        always = plain.keyCount < 0;
        count = always ? 0 : plain.keyCount;
        pairs = plain.pairs;
        for (int k = 0; k < count; ++k) {
            first[k] = Isa::Broadcast(plain.keys[k].first);
            second[k] = Isa::Broadcast(plain.keys[k].second);
            single[k] = plain.keys[k].second ? 0 : ~std::uint64_t(0);
            endsLine[k] = (plain.endsLine >> k) & 1 ? ~std::uint64_t(0) : 0;
        }
    }

    // The bytes of the block at b where a key begins; in `comments`, where one that ends a line
    // as comment does.
    std::uint64_t hits(const typename Isa::Block &v, const char *b, std::uint64_t &comments) const
    {
        std::uint64_t all = 0;
        comments = 0;
        const typename Isa::Block after = pairs ? Isa::Load(b + 1) : v;
        for (int k = 0; k < count; ++k) {
            const std::uint64_t hit = Isa::Match(v, first[k]) & (single[k] | Isa::Match(after, second[k]));
            all |= hit;
            comments |= hit & endsLine[k];
        }
        return all;
    }
};

template <class Isa, bool Counting>
const char *SplitLines(const Scanner &scanner, State &state, const char *p, const char *e, Lines<Counting> lines)
{
    Plain plain = state.plain;
    Keys<Isa> keyed;
    keyed.take(plain);
    const char *start = p; // where the current line begins
    // What the current line has shown so far: a key that needs the scanner, a key that made the
    // rest comment (its kind, else 0), more than blanks.
    bool slow = false;
    int decided = 0;
    bool filled = false;
    const char *b = p;
    const auto leave = [&](const char *open) {
        state.plain = plain;
        lines.done();
        return open;
    };
    while (b < e) {
        const int n = e - b < 64 ? int(e - b) : 64;
        // The next block's address waits on this one's lines: fetch ahead of it.
        __builtin_prefetch(b + 1024);
        const typename Isa::Block v = Isa::Load(b);
        const std::uint64_t inBlock = Below(n);
        const std::uint64_t cr = Isa::Equal(v, '\r') & inBlock;
        const std::uint64_t lf = Isa::Equal(v, '\n') & inBlock;
        const std::uint64_t nul = Isa::Equal(v, '\0') & inBlock;
        const std::uint64_t ends = cr | lf | nul;
        const std::uint64_t blanks = Isa::Equal(v, ' ') | Isa::Equal(v, '\t') | Isa::Equal(v, '\f') | Isa::Equal(v, '\v');
        const std::uint64_t full = ~(blanks | ends) & inBlock;
        bool always = keyed.always;
        std::uint64_t comments = 0;
        std::uint64_t keys = keyed.hits(v, b, comments) & inBlock;
        if (start >= b)
            slow = always;
        int lo = int(start > b ? start - b : 0);
        for (;;) {
            const std::uint64_t from = ~Below(lo);
            const std::uint64_t rest = ends & from;
            const int q = rest ? __builtin_ctzll(rest) : 64;
            const std::uint64_t line = from & Below(q);
            if (const std::uint64_t hit = keys & line; hit && !slow && !decided) {
                const int f = __builtin_ctzll(hit);
                if ((comments >> f) & 1)
                    decided = filled || (full & line & Below(f)) ? KindMixed : KindComment;
                else
                    slow = true;
            }
            // Where the lines settled now end: the last of a run counted together, else this one.
            const char *end = nullptr;
            if constexpr (Counting) {
                // Several lines end here and those after the first hold no key but line comments:
                // the first is settled as usual, the others by counting their ends (an LF after
                // a CR is none). Adding bits of a line to the run of non-ends below its end
                // carries into that end; subtracting its start from its bytes and end borrows
                // from its first byte.
                const int last = rest ? 63 - __builtin_clzll(rest) : 0;
                const std::uint64_t after = ~Below(q + 1);
                const std::uint64_t lineEnds = (cr | (lf & ~(cr << 1))) & ~Below(q);
                const std::uint64_t others = lineEnds & after; // none after a CR LF alone
                if (others && !slow && !always && !(keys & ~comments & from & Below(last)) && !(nul & rest)) {
                    lines.end(decided ? Kind(decided) : filled || (full & line) ? plain.plain : KindEmpty);
                    const int at = 63 - __builtin_clzll(others);
                    const std::uint64_t inside = after & Below(at + 1);
                    const std::uint64_t crLf = lf & (cr << 1);
                    const std::uint64_t shifted = lineEnds << 1;
                    const std::uint64_t starts = ((shifted & ~crLf) | ((shifted & crLf) << 1)) & inside;
                    const std::uint64_t bytes = full & inside;
                    const std::uint64_t marks = comments & inside;
                    const std::uint64_t firsts = (bytes | others) & ~((bytes | others) - starts);
                    const auto holding = [others](std::uint64_t bits) { return others & (~others + bits); };
                    const std::uint64_t commented = holding(marks);
                    const std::uint64_t atStart = holding(firsts & marks);
                    const std::uint64_t filledEnds = holding(bytes);
                    lines.add(KindComment, __builtin_popcountll(atStart));
                    lines.add(KindMixed, __builtin_popcountll(commented & ~atStart));
                    lines.add(plain.plain, __builtin_popcountll(filledEnds & ~commented));
                    lines.add(KindEmpty, __builtin_popcountll(others & ~filledEnds));
                    end = b + at;
                }
            }
            if (!end) {
                filled |= (full & line) != 0;
                if (!rest) {
                    b += 64;
                    break;
                }
                end = b + q;
                if (*end == '\0' && end == start) {
                    state.stopped = true;
                    return leave(e);
                }
                bool changed = false;
                Kind kind;
                if (slow) {
                    const std::uint32_t id = plain.id;
                    kind = scanner.line(scanner.owner, start, end - start, plain);
                    changed = plain.id != id || always;
                } else {
                    kind = decided ? Kind(decided) : filled ? plain.plain : KindEmpty;
                }
                lines.end(kind);
                // A new rule for the next line: the block's keys are found anew.
                if (changed) {
                    keyed.take(plain);
                    always = keyed.always;
                    keys = keyed.hits(v, b, comments) & inBlock;
                }
            }
            slow = always;
            decided = 0;
            filled = false;
            const char c = *end;
            const char *next = end + 1;
            if (c == '\0') {
                state.stopped = true;
                return leave(e);
            }
            if (c == '\r') {
                if (next == e) {
                    state.skipLf = true;
                    return leave(e);
                }
                if (*next == '\n')
                    ++next;
            }
            start = next;
            if (next - b >= 64) {
                b = next;
                break;
            }
            lo = int(next - b);
        }
    }
    return leave(start);
}

// The unit's entry: counting or recording.
template <class Isa>
const char *Split(const Scanner &scanner, State &state, const char *p, const char *e, const Output &output)
{
    if (state.stopped)
        return e;
    return output.byKind ? SplitLines<Isa, true>(scanner, state, p, e, Lines<true>{output.byKind})
                         : SplitLines<Isa, false>(scanner, state, p, e, Lines<false>{*output.kinds});
}

} // namespace
} // namespace LexicalScan
