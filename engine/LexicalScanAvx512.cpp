// The lexical block splitter on AVX-512 with byte operations (AVX-512BW, with POPCNT, BMI1 and
// BMI2): one comparison gives a block's mask. Built with them enabled and called only where the
// processor and the system support them.
#include <immintrin.h>

#include "LexicalScanBlocks.h"

namespace {

struct Avx512
{
    using Block = __m512i;
    static Block Load(const char *p) { return _mm512_loadu_si512(p); }
    using Pattern = __m512i;
    static Pattern Broadcast(char c) { return _mm512_set1_epi8(c); }
    static std::uint64_t Equal(const Block &b, char c) { return Match(b, Broadcast(c)); }
    static std::uint64_t Within(const Block &b, char lo, char hi)
    {
        return _mm512_cmple_epu8_mask(_mm512_sub_epi8(b, _mm512_set1_epi8(lo)), _mm512_set1_epi8(char(hi - lo)));
    }
    static std::uint64_t Match(const Block &b, Pattern k) { return _mm512_cmpeq_epi8_mask(b, k); }
};

} // namespace

const char *LexicalScan::SplitAvx512(const Scanner &scanner, State &state, const char *p, const char *e,
                                     const Output &output)
{
    return Split<Avx512>(scanner, state, p, e, output);
}
