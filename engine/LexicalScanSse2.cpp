// The lexical block splitter on SSE2, which every x86-64 processor has.
#include <emmintrin.h>

#include "LexicalScanBlocks.h"

namespace {

struct Sse2
{
    // Four registers stand for the 64 bytes; register i supplies bits 16 * i to 16 * i + 15 of a
    // mask.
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
    using Pattern = __m128i;
    static Pattern Broadcast(char c) { return _mm_set1_epi8(c); }
    static std::uint64_t Equal(const Block &b, char c) { return Match(b, Broadcast(c)); }
    static std::uint64_t Within(const Block &b, char lo, char hi)
    {
        const __m128i base = _mm_set1_epi8(lo), span = _mm_set1_epi8(char(hi - lo));
        std::uint64_t mask = 0;
        for (int i = 0; i < 4; ++i) {
            // Bytes below lo wrap round to large values here, so the one unsigned minimum tests
            // both ends of the range; SSE2 has no unsigned byte comparison to do it directly.
            const __m128i d = _mm_sub_epi8(b.v[i], base);
            mask |= std::uint64_t(unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(d, span), d)))) << (16 * i);
        }
        return mask;
    }
    static std::uint64_t Match(const Block &b, Pattern k)
    {
        std::uint64_t mask = 0;
        // Each movemask gives 16 bits. They are widened to 64 before the shift, because the last
        // register's go up by 48, past the width of an int.
        for (int i = 0; i < 4; ++i)
            mask |= std::uint64_t(unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(b.v[i], k)))) << (16 * i);
        return mask;
    }
};

} // namespace

const char *LexicalScan::SplitSse2(const Scanner &scanner, State &state, const char *p, const char *e,
                                   const Output &output)
{
    return Split<Sse2>(scanner, state, p, e, output);
}
