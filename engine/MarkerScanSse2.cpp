// The block splitter on SSE2, which every x86-64 processor has.
#include <emmintrin.h>

#include "MarkerScanBlocks.h"

#include <utility>

namespace {

// Gives the shared splitter its vector operations. A block is 64 characters in four registers, and
// the methods that search answer with a 64-bit mask in which bit n stands for the character n
// places after the block's start.
struct Sse2
{
    struct Block
    {
        __m128i v[4];
    };
    static Block Load(const char *p)
    {
        Block b;
        for (int i = 0; i < 4; ++i)
            b.v[i] = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + 16 * i));
        return b;
    }
    static std::uint64_t Mask(__m128i a, __m128i b, __m128i c, __m128i d)
    {
        // Each register yields 16 bits, so the four results are shifted to 0, 16, 32 and 48. A
        // match at byte 5 of `c` becomes bit 32 + 5 = 37.
        return std::uint64_t(unsigned(_mm_movemask_epi8(a))) | (std::uint64_t(unsigned(_mm_movemask_epi8(b))) << 16)
            | (std::uint64_t(unsigned(_mm_movemask_epi8(c))) << 32) | (std::uint64_t(unsigned(_mm_movemask_epi8(d))) << 48);
    }
    static std::uint64_t Equal(const Block &b, char c)
    {
        const __m128i k = _mm_set1_epi8(c);
        return Mask(_mm_cmpeq_epi8(b.v[0], k), _mm_cmpeq_epi8(b.v[1], k), _mm_cmpeq_epi8(b.v[2], k),
                    _mm_cmpeq_epi8(b.v[3], k));
    }
    using Pattern = __m128i;
    static Pattern Broadcast(char c) { return _mm_set1_epi8(c); }
    // A marker of length L whose characters' patterns are given.
    template <int L>
    static std::uint64_t Marker(const char *d, const Pattern *patterns)
    {
        __m128i hit[4];
        for (int j = 0; j < 4; ++j)
            hit[j] = _mm_set1_epi8(-1);
        for (int i = 0; i < L; ++i) {
            for (int j = 0; j < 4; ++j) {
                // A hit is marked where the marker ends: with L = 3 the first character is
                // compared from d - 2 and the last from d. The L - 1 bytes before `d` must
                // therefore be readable.
                const __m128i at = _mm_loadu_si128(reinterpret_cast<const __m128i *>(d - (L - 1 - i) + 16 * j));
                hit[j] = _mm_and_si128(hit[j], _mm_cmpeq_epi8(at, patterns[i]));
            }
        }
        return Mask(hit[0], hit[1], hit[2], hit[3]);
    }
    // The markers' hits stay vectors until the slot's are all in.
    static std::uint64_t Hits(const char *d, const MarkerScan::Program::Term *t, const MarkerScan::Program::Term *end)
    {
        __m128i hits[4];
        __m128i hit[4];
        for (int j = 0; j < 4; ++j) {
            hits[j] = _mm_setzero_si128();
            hit[j] = _mm_set1_epi8(-1);
        }
        for (; t < end; ++t) {
            const __m128i k = _mm_set1_epi8(t->character);
            const __m128i last = _mm_set1_epi8(char(t->last));
            for (int j = 0; j < 4; ++j) {
                const __m128i at = _mm_loadu_si128(reinterpret_cast<const __m128i *>(d - t->shift + 16 * j));
                // `hit` gathers the marker in progress. Where `last` has all bits set, the
                // marker's result joins `hits` and `hit` returns to all ones for the next marker;
                // where it is zero, both steps change nothing.
                hit[j] = _mm_and_si128(hit[j], _mm_cmpeq_epi8(at, k));
                hits[j] = _mm_or_si128(hits[j], _mm_and_si128(hit[j], last));
                hit[j] = _mm_or_si128(hit[j], last);
            }
        }
        return Mask(hits[0], hits[1], hits[2], hits[3]);
    }
};

} // namespace

void MarkerScan::SplitSse2(const Program &program, State &state, const char *p, const char *e, const Output &output)
{
    Split<Sse2>(program, state, p, e, output);
}
