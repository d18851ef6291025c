#pragma once

// The lexical block splitter, written once over an instruction set: the including unit defines a
// type with Block Load(const char *) and std::uint64_t Equal(const Block &, char), over 64 bytes,
// bit i for byte i. Everything here is local to the including unit and calls no inline function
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

// The bytes of the block at b where one of the keys begins.
template <class Isa>
inline std::uint64_t KeyHits(const Plain &plain, const typename Isa::Block &v, const char *b)
{
    std::uint64_t hits = 0;
    if (plain.pairs) {
        const typename Isa::Block after = Isa::Load(b + 1);
        for (int k = 0; k < plain.keyCount; ++k) {
            const Key key = plain.keys[k];
            hits |= Isa::Equal(v, key.first) & (key.second ? Isa::Equal(after, key.second) : ~std::uint64_t(0));
        }
    } else {
        for (int k = 0; k < plain.keyCount; ++k)
            hits |= Isa::Equal(v, plain.keys[k].first);
    }
    return hits;
}

template <class Isa, bool Counting>
const char *SplitLines(const Scanner &scanner, State &state, const char *p, const char *e, Lines<Counting> lines)
{
    Plain plain = state.plain;
    const char *start = p; // where the current line begins
    bool slow = false;     // the current line holds a key so far
    bool filled = false;   // the current line holds more than blanks so far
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
        const std::uint64_t ends = (Isa::Equal(v, '\n') | Isa::Equal(v, '\r') | Isa::Equal(v, '\0')) & inBlock;
        const std::uint64_t blanks = Isa::Equal(v, ' ') | Isa::Equal(v, '\t') | Isa::Equal(v, '\f') | Isa::Equal(v, '\v');
        const std::uint64_t full = ~(blanks | ends) & inBlock;
        const bool always = plain.keyCount < 0;
        const std::uint64_t keys = always ? 0 : KeyHits<Isa>(plain, v, b) & inBlock;
        int lo = int(start > b ? start - b : 0);
        for (;;) {
            const std::uint64_t from = ~Below(lo);
            const std::uint64_t rest = ends & from;
            if (!rest) {
                slow |= (keys & from) != 0;
                filled |= (full & from) != 0;
                b += 64;
                break;
            }
            const int q = __builtin_ctzll(rest);
            const std::uint64_t line = from & Below(q);
            const char *end = b + q;
            const char c = *end;
            if (c == '\0' && end == start) {
                state.stopped = true;
                return leave(e);
            }
            const bool scanned = always || slow || (keys & line) != 0;
            bool changed = false;
            Kind kind;
            if (scanned) {
                const std::uint32_t id = plain.id;
                kind = scanner.line(scanner.owner, start, end - start, plain);
                changed = plain.id != id || always;
            } else {
                kind = filled || (full & line) != 0 ? plain.plain : KindEmpty;
            }
            lines.end(kind);
            slow = filled = false;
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
            // A new rule for the next line: its keys are found anew.
            if (changed || next - b >= 64) {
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
