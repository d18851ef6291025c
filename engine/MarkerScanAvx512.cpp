// The block splitter on AVX-512 with byte and word operations (AVX-512BW, with POPCNT, BMI1 and
// BMI2, which such processors have): a comparison of 64 bytes gives the block's mask at once.
// Built with them enabled and called only where the processor and the system support them.
#include <immintrin.h>

#include "MarkerScanBlocks.h"

#include <utility>

namespace {

struct Avx512
{
    using Block = __m512i;
    static Block Load(const char *p) { return _mm512_loadu_si512(p); }
    static std::uint64_t Equal(const Block &b, char c) { return _mm512_cmpeq_epi8_mask(b, _mm512_set1_epi8(c)); }
    using Pattern = __m512i;
    static Pattern Broadcast(char c) { return _mm512_set1_epi8(c); }
    // A marker of length L whose characters' patterns are given.
    template <int L>
    static std::uint64_t Marker(const char *d, const Pattern *patterns)
    {
        return [&]<int... I>(std::integer_sequence<int, I...>) {
            return (std::uint64_t(~0) & ... & _mm512_cmpeq_epi8_mask(_mm512_loadu_si512(d - (L - 1 - I)), patterns[I]));
        }(std::make_integer_sequence<int, L>());
    }
    static std::uint64_t Hits(const char *d, const MarkerScan::Program::Term *t, const MarkerScan::Program::Term *end)
    {
        // Independent comparisons: only the scalar ANDs and ORs wait for each other (a comparison
        // under the mask of the one before would chain their latencies).
        std::uint64_t hits = 0;
        std::uint64_t hit = ~std::uint64_t(0);
        for (; t < end; ++t) {
            std::uint64_t equal = _mm512_cmpeq_epi8_mask(_mm512_loadu_si512(d - t->shift), _mm512_set1_epi8(t->character));
#if defined(__GNUC__)
            asm("" : "+r"(equal));
#endif
            hit &= equal;
            hits |= hit & t->last;
            hit |= t->last;
        }
        return hits;
    }
};

} // namespace

void MarkerScan::SplitAvx512(const Program &program, State &state, const char *p, const char *e, const Output &output)
{
    Split<Avx512>(program, state, p, e, output);
}
