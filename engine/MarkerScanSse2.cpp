// The block splitter on SSE2, which every x86-64 processor has.
#include <emmintrin.h>

#include "MarkerScanBlocks.h"

namespace {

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
        return std::uint64_t(unsigned(_mm_movemask_epi8(a))) | (std::uint64_t(unsigned(_mm_movemask_epi8(b))) << 16)
            | (std::uint64_t(unsigned(_mm_movemask_epi8(c))) << 32) | (std::uint64_t(unsigned(_mm_movemask_epi8(d))) << 48);
    }
    static std::uint64_t Equal(const Block &b, char c)
    {
        const __m128i k = _mm_set1_epi8(c);
        return Mask(_mm_cmpeq_epi8(b.v[0], k), _mm_cmpeq_epi8(b.v[1], k), _mm_cmpeq_epi8(b.v[2], k),
                    _mm_cmpeq_epi8(b.v[3], k));
    }
};

} // namespace

void MarkerScan::SplitSse2(const Program &program, State &state, const char *p, const char *e, const Output &output)
{
    Split<Sse2>(program, state, p, e, output);
}
