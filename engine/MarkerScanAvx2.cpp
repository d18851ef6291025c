// The block splitter on AVX2 (with POPCNT, BMI1 and BMI2, which AVX2
// processors have); built with them enabled and called only where the processor has them.
#include <immintrin.h>

#include "MarkerScanBlocks.h"

namespace {

struct Avx2
{
    struct Block
    {
        __m256i v[2];
    };
    static Block Load(const char *p)
    {
        return {{_mm256_loadu_si256(reinterpret_cast<const __m256i *>(p)),
                 _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p + 32))}};
    }
    static std::uint64_t Mask(__m256i a, __m256i b)
    {
        return std::uint64_t(unsigned(_mm256_movemask_epi8(a))) | (std::uint64_t(unsigned(_mm256_movemask_epi8(b))) << 32);
    }
    static std::uint64_t Equal(const Block &b, char c)
    {
        const __m256i k = _mm256_set1_epi8(c);
        return Mask(_mm256_cmpeq_epi8(b.v[0], k), _mm256_cmpeq_epi8(b.v[1], k));
    }
};

} // namespace

void MarkerScan::SplitAvx2(const Program &program, State &state, const char *p, const char *e, const Output &output)
{
    Split<Avx2>(program, state, p, e, output);
}
