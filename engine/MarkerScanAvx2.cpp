// The block splitter on AVX2 (with POPCNT, BMI1 and BMI2, which AVX2
// processors have); built with them enabled and called only where the processor has them.
#include <immintrin.h>

#include "MarkerScanBlocks.h"

#include <utility>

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
    using Pattern = __m256i;
    static Pattern Broadcast(char c) { return _mm256_set1_epi8(c); }
    // A marker of length L whose characters' patterns are given.
    template <int L>
    static std::uint64_t Marker(const char *d, const Pattern *patterns)
    {
        __m256i hit[2] = {_mm256_set1_epi8(-1), _mm256_set1_epi8(-1)};
        for (int i = 0; i < L; ++i) {
            for (int j = 0; j < 2; ++j) {
                const __m256i at = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(d - (L - 1 - i) + 32 * j));
                hit[j] = _mm256_and_si256(hit[j], _mm256_cmpeq_epi8(at, patterns[i]));
            }
        }
        return Mask(hit[0], hit[1]);
    }
    // The markers' hits stay vectors until the slot's are all in.
    static std::uint64_t Hits(const char *d, const MarkerScan::Program::Term *t, const MarkerScan::Program::Term *end)
    {
        __m256i hits[2] = {_mm256_setzero_si256(), _mm256_setzero_si256()};
        __m256i hit[2] = {_mm256_set1_epi8(-1), _mm256_set1_epi8(-1)};
        for (; t < end; ++t) {
            const __m256i k = _mm256_set1_epi8(t->character);
            const __m256i last = _mm256_set1_epi8(char(t->last));
            for (int j = 0; j < 2; ++j) {
                const __m256i at = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(d - t->shift + 32 * j));
                hit[j] = _mm256_and_si256(hit[j], _mm256_cmpeq_epi8(at, k));
                hits[j] = _mm256_or_si256(hits[j], _mm256_and_si256(hit[j], last));
                hit[j] = _mm256_or_si256(hit[j], last);
            }
        }
        return Mask(hits[0], hits[1]);
    }
};

} // namespace

void MarkerScan::SplitAvx2(const Program &program, State &state, const char *p, const char *e, const Output &output)
{
    Split<Avx2>(program, state, p, e, output);
}
