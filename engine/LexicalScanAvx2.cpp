// The lexical block splitter on AVX2 (with POPCNT, BMI1 and BMI2, which AVX2 processors have);
// built with them enabled and called only where the processor has them.
#include <immintrin.h>

#include "LexicalScanBlocks.h"

namespace {

struct Avx2
{
    struct Block
    {
        __m256i lo;
        __m256i hi;
    };
    // Blocks start wherever a line does, so the loads cannot count on alignment.
    static Block Load(const char *p)
    {
        return {_mm256_loadu_si256(reinterpret_cast<const __m256i *>(p)),
                _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p + 32))};
    }
    using Pattern = __m256i;
    static Pattern Broadcast(char c) { return _mm256_set1_epi8(c); }
    static std::uint64_t Equal(const Block &b, char c) { return Match(b, Broadcast(c)); }
    static std::uint64_t Within(const Block &b, char lo, char hi)
    {
        // Subtracting lo wraps the bytes below it round to large values, so min(x, span) equals x
        // for lo to hi alone. From '\t' to '\r' span is 4: a space gives 23 and a byte of 8 gives
        // 255, and both fail.
        const __m256i base = _mm256_set1_epi8(lo), span = _mm256_set1_epi8(char(hi - lo));
        const __m256i l = _mm256_sub_epi8(b.lo, base), h = _mm256_sub_epi8(b.hi, base);
        return std::uint64_t(unsigned(_mm256_movemask_epi8(_mm256_cmpeq_epi8(_mm256_min_epu8(l, span), l))))
            | (std::uint64_t(unsigned(_mm256_movemask_epi8(_mm256_cmpeq_epi8(_mm256_min_epu8(h, span), h)))) << 32);
    }
    static std::uint64_t Match(const Block &b, Pattern k)
    {
        // movemask returns a signed int, negative when byte 31 matches. Going through unsigned
        // keeps that sign from spreading over the upper 32 bits, which belong to b.hi.
        return std::uint64_t(unsigned(_mm256_movemask_epi8(_mm256_cmpeq_epi8(b.lo, k))))
            | (std::uint64_t(unsigned(_mm256_movemask_epi8(_mm256_cmpeq_epi8(b.hi, k)))) << 32);
    }
};

} // namespace

const char *LexicalScan::SplitAvx2(const Scanner &scanner, State &state, const char *p, const char *e,
                                   const Output &output)
{
    return Split<Avx2>(scanner, state, p, e, output);
}
