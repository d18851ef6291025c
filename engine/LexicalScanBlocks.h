#pragma once

// The lexical block splitter, written once over an instruction set: the including unit defines a
// type with Block Load(const char *), Pattern Broadcast(char), std::uint64_t Match(const Block &,
// Pattern), std::uint64_t Equal(const Block &, char) and std::uint64_t Within(const Block &, char,
// char) (bytes from the first to the second, unsigned), over 64 bytes, bit i for byte i.
// Everything here is local to the including unit and calls no inline function of the program or
// the standard library (see MarkerScanBlocks.h for why).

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

// Where a rule's keys stand in a block.
struct Hits
{
    std::uint64_t any = 0;
    std::uint64_t comments = 0; // keys that make the rest of the line comment
};

// A rule's keys as patterns: [0, pairsFrom) single bytes ([0, guarded) of them nothing right
// after a '$') and [pairsFrom, general) pairs, found anywhere; [general, count) found at a line's
// start only.
template <class Isa>
struct Keys
{
    // What a key's hit does.
    enum Role : std::uint8_t { EndsLine, Moves, Slow, SlowAtStart };

    typename Isa::Pattern first[MaxKeys];
    typename Isa::Pattern second[MaxKeys];
    std::uint64_t single[MaxKeys];   // all ones for a one-byte key
    std::uint64_t endsLine[MaxKeys]; // all ones for a key that ends the line as comment
    Key text[MaxKeys];
    Role role[MaxKeys];
    const Plain *to[MaxKeys]; // where a key moves to
    int guarded = 0, pairsFrom = 0, general = 0, count = 0;
    bool pairs = false;
    bool always = false;
    std::uint32_t id = 0;

    void take(const Plain &plain)
    {
        id = plain.id;
        always = plain.keyCount < 0;
        pairs = plain.pairs;
        count = 0;
        const int n = always ? 0 : plain.keyCount;
        const auto group = [&](bool atStart, bool pair, bool dollar) {
            for (int k = 0; k < n; ++k) {
                const bool e = (plain.endsLine >> k) & 1, m = (plain.moves >> k) & 1, s = (plain.lineStart >> k) & 1;
                // A key both ending a line and moving leaves the choice to the scanner.
                const Role r = e && !m ? EndsLine : m && !e && plain.to[k] && plain.to[k]->keyCount >= 0 ? Moves
                    : s && !e && !m ? SlowAtStart : Slow;
                const bool d = r == EndsLine && !pair && ((plain.notAfterDollar >> k) & 1);
                if ((r == SlowAtStart) != atStart || (plain.keys[k].second != 0) != pair || d != dollar)
                    continue;
                first[count] = Isa::Broadcast(plain.keys[k].first);
                second[count] = Isa::Broadcast(plain.keys[k].second);
                single[count] = pair ? 0 : ~std::uint64_t(0);
                endsLine[count] = r == EndsLine ? ~std::uint64_t(0) : 0;
                text[count] = plain.keys[k];
                role[count] = r;
                to[count] = r == Moves ? plain.to[k] : nullptr;
                ++count;
            }
            return count;
        };
        guarded = group(false, false, true);
        pairsFrom = group(false, false, false);
        general = group(false, true, false);
        group(true, false, false);
        group(true, true, false);
    }

    // The hits in the block at b, whose line ends are `ends`; `begins`: a line begins at b, else
    // the byte before it is the line's.
    Hits hits(const typename Isa::Block &v, const char *b, std::uint64_t ends, bool begins, std::uint64_t inBlock) const
    {
        std::uint64_t all = 0, comments = 0;
        int k = 0;
        if (guarded > 0) {
            const std::uint64_t afterDollar = (Isa::Equal(v, '$') << 1) | std::uint64_t(!begins && b[-1] == '$');
            for (; k < guarded; ++k) {
                const std::uint64_t found = Isa::Match(v, first[k]) & ~afterDollar;
                all |= found;
                comments |= found;
            }
        }
        for (; k < pairsFrom; ++k) {
            const std::uint64_t found = Isa::Match(v, first[k]);
            all |= found;
            comments |= found & endsLine[k];
        }
        if (pairs) {
            const typename Isa::Block after = Isa::Load(b + 1);
            for (; k < general; ++k) {
                const std::uint64_t found = Isa::Match(v, first[k]) & Isa::Match(after, second[k]);
                all |= found;
                comments |= found & endsLine[k];
            }
            if (k < count) {
                std::uint64_t starts = 0;
                for (; k < count; ++k)
                    starts |= Isa::Match(v, first[k]) & (single[k] | Isa::Match(after, second[k]));
                all |= starts & ((ends << 1) | std::uint64_t(begins));
            }
        } else if (k < count) {
            std::uint64_t starts = 0;
            for (; k < count; ++k)
                starts |= Isa::Match(v, first[k]);
            all |= starts & ((ends << 1) | std::uint64_t(begins));
        }
        return {all & inBlock, comments};
    }

    // What a hit that is not a line comment does at `at`: the key that moves, or -1 when the
    // line needs the scanner (a key that needs it wins where both stand).
    int moveAt(const char *at, bool lineStart) const
    {
        const auto matches = [&](int k) {
            return at[0] == text[k].first && (!text[k].second || at[1] == text[k].second);
        };
        for (int k = 0; k < count; ++k) {
            if ((role[k] == Slow || (role[k] == SlowAtStart && lineStart)) && matches(k))
                return -1;
        }
        for (int k = 0; k < general; ++k) {
            if (role[k] == Moves && matches(k))
                return k;
        }
        return -1;
    }
};

// The rules one split has met, their patterns made once.
template <class Isa>
struct Rules
{
    static constexpr int Slots = 4;
    Keys<Isa> slots[Slots];
    int used = 0;
    int next = 0;

    const Keys<Isa> &of(const Plain &plain)
    {
        for (int i = 0; i < used; ++i) {
            if (slots[i].id == plain.id)
                return slots[i];
        }
        Keys<Isa> &taken = slots[used < Slots ? used++ : next++ % Slots];
        taken.take(plain);
        return taken;
    }
};

// Without `Moving`, a key that moves needs the scanner, as where no rule moves; the splitter of
// such a syntax is spared following moves.
template <class Isa, bool Counting, bool Moving>
const char *SplitLines(const Scanner &scanner, State &state, const char *p, const char *e, Lines<Counting> lines)
{
    Plain plain = state.plain; // the rule in force
    Rules<Isa> rules;
    const Keys<Isa> *keyed = &rules.of(plain);
    bool always = keyed->always;
    const char *start = p; // where the current line begins
    // What the current line has shown so far: a key that needs the scanner, a key that made the
    // rest comment (its kind, else 0), more than blanks since it began or the rule last moved.
    bool slow = false;
    int decided = 0;
    bool filled = false;
    // Once the line moved between rules itself: the rule it began in, where the rule in force
    // began, and whether an earlier stretch in code held more than blanks.
    bool moved = false;
    Plain begun;
    const char *cursor = p;
    bool code = false;
    const char *b = p;
    // After a move at `at` of the block, the bytes before it are behind the rule in force.
    const auto behind = [](Hits &h, std::uint64_t &full, int at) {
        const std::uint64_t keep = ~Below(at);
        h.any &= keep;
        h.comments &= keep;
        full &= keep;
    };
    const auto leave = [&](const char *open) {
        // A line left open is read again from its start.
        state.plain = moved ? begun : plain;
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
        // Blanks and line ends: space, NUL and '\t' '\n' '\v' '\f' '\r' in a row.
        std::uint64_t full = ~(Isa::Equal(v, ' ') | Isa::Within(v, '\t', '\r') | nul) & inBlock;
        const bool first = start == b;
        Hits h = keyed->hits(v, b, ends, first, inBlock);
        if (start >= b)
            slow = always;
        // A line that moved on a key across the last block's end goes on after it.
        if (Moving && moved && cursor > b)
            behind(h, full, int(cursor - b));
        int lo = int(start > b ? start - b : 0);
        for (;;) {
            const std::uint64_t from = ~Below(lo);
            const std::uint64_t rest = ends & from;
            const int q = rest ? __builtin_ctzll(rest) : 64;
            const std::uint64_t line = from & Below(q);
            if (!slow && !decided) {
                // The line's keys in order, each in the rule in force where it stands.
                std::uint64_t hit = h.any & line;
                while (hit) {
                    const int f = __builtin_ctzll(hit);
                    const bool before = filled || (full & line & Below(f));
                    if ((h.comments >> f) & 1) {
                        decided = before || code ? KindMixed : KindComment;
                        break;
                    }
                    const int k = Moving ? keyed->moveAt(b + f, b + f == start) : -1;
                    if (k < 0) {
                        slow = true;
                        break;
                    }
                    if (!moved)
                        begun = plain;
                    moved = true;
                    code |= before && plain.plain == KindNormal;
                    filled = false;
                    const int length = keyed->text[k].second ? 2 : 1;
                    cursor = b + f + length;
                    plain = *keyed->to[k];
                    keyed = &rules.of(plain);
                    always = keyed->always;
                    h = keyed->hits(v, b, ends, first, inBlock);
                    behind(h, full, f + length);
                    hit = h.any & line;
                }
            }
            // The kind of the line if it ends here, settled without the scanner.
            const auto settled = [&]() -> Kind {
                if (decided)
                    return Kind(decided);
                const bool more = filled || (full & line);
                if (!Moving || !moved)
                    return more ? plain.plain : KindEmpty;
                return code || (more && plain.plain == KindNormal) ? KindMixed : KindComment;
            };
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
                if (others && !slow && !always && !(h.any & ~h.comments & after & Below(last)) && !(nul & rest)) {
                    lines.end(settled());
                    const int at = 63 - __builtin_clzll(others);
                    const std::uint64_t inside = after & Below(at + 1);
                    const std::uint64_t crLf = lf & (cr << 1);
                    const std::uint64_t shifted = lineEnds << 1;
                    const std::uint64_t lineStarts = ((shifted & ~crLf) | ((shifted & crLf) << 1)) & inside;
                    const std::uint64_t bytes = full & inside;
                    const std::uint64_t marks = h.comments & inside;
                    const std::uint64_t firsts = (bytes | others) & ~((bytes | others) - lineStarts);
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
                if (!rest) {
                    filled |= (full & line) != 0;
                    b += 64;
                    break;
                }
                end = b + q;
                if (*end == '\0' && end == start) {
                    state.stopped = true;
                    return leave(e);
                }
                if (slow) {
                    bool changed = moved || always;
                    if (moved)
                        plain = begun;
                    const std::uint32_t id = plain.id;
                    lines.end(scanner.line(scanner.owner, start, end - start, plain));
                    // A new rule for the next line: the block's keys are found anew.
                    if (changed || plain.id != id) {
                        keyed = &rules.of(plain);
                        always = keyed->always;
                        h = keyed->hits(v, b, ends, first, inBlock);
                    }
                } else {
                    lines.end(settled());
                }
            }
            slow = always;
            decided = 0;
            filled = false;
            moved = false;
            code = false;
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
    if (state.moving) {
        return output.byKind ? SplitLines<Isa, true, true>(scanner, state, p, e, Lines<true>{output.byKind})
                             : SplitLines<Isa, false, true>(scanner, state, p, e, Lines<false>{*output.kinds});
    }
    return output.byKind ? SplitLines<Isa, true, false>(scanner, state, p, e, Lines<true>{output.byKind})
                         : SplitLines<Isa, false, false>(scanner, state, p, e, Lines<false>{*output.kinds});
}

} // namespace
} // namespace LexicalScan
