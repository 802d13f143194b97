/*
 * Computes 64-tap sums over a sliding window of 16-bit samples and turns such sums into 16-bit PCM
 * bytes. On x86, each public function picks its loop on the first call, the widest form written
 * for it that the processor supports, and keeps that choice from then on; elsewhere it runs the
 * plain loop. The vector forms must match the plain ones bit for bit, so a change to a shift or to
 * the rounding has to be made in each form. The sums for count outputs read count + 63 samples.
 */
#include "writers/resampler_filter.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
// The two macros tested here, like the target attributes and CPU builtins below, belong to GCC and
// Clang; a compiler that defines neither builds the plain loops alone.
#define VT_X86_FILTER 1
#endif

void FilterTaps64Plain(const int16_t* samples, int32_t count, const int16_t* coef, int32_t* sums)
{
    for (int32_t j = 0; j < count; ++j) {
        const int16_t* window = samples + j;
        // 32 bits are enough for any taps: the largest product, -32768 * -32768 = 2^30, is 2^24
        // after the shift, and 64 of those make 2^30.
        int32_t acc = 0;
        // The shift rounds each product down, so it cannot move out of the loop: 64 products of -1
        // add up to -64 here, while their total shifted once would be -1.
        for (int32_t k = 0; k < 64; ++k)
            acc += (window[k] * coef[k]) >> 6;
        sums[j] = acc;
    }
}

void DotTaps64Plain(const int16_t* samples, int32_t count, const int16_t* coef, int32_t* sums)
{
    for (int32_t j = 0; j < count; ++j) {
        // Heavier taps than kDotTapsMaxWeight can exceed 32 bits on the way; at that limit the
        // largest sum is 65535 * 32768 = 2147450880, which the narrowing below keeps whole.
        int64_t acc = 0;
        for (int32_t k = 0; k < 64; ++k)
            acc += int32_t{samples[j + k]} * coef[k];
        sums[j] = static_cast<int32_t>(acc);
    }
}

void StoreFiltered16Plain(const int32_t* sums, int32_t count, uint8_t* out)
{
    for (int32_t j = 0; j < count; ++j) {
        // With the 6 bits FilterTaps64 has already dropped this makes 15, the scale of Q15 taps. A
        // sum of 2^24 gives 32768, which is clamped to 32767 instead of wrapping to -32768.
        const int32_t v = sums[j] >> 9;
        const int32_t clamped = v > 32767 ? 32767 : (v < -32768 ? -32768 : v);
        // Splitting an unsigned value keeps the byte order the same on every host: -2 becomes
        // 0xFFFE, stored as FE, then FF.
        const uint16_t bits = static_cast<uint16_t>(static_cast<int16_t>(clamped));
        out[2 * j] = static_cast<uint8_t>(bits & 0xFFu);
        out[2 * j + 1] = static_cast<uint8_t>(bits >> 8);
    }
}

#ifdef VT_X86_FILTER

namespace {

// Eight products as two sets of four 32-bit values, each shifted; the
// multiplier gives their low and high halves separately.
__attribute__((target("sse2"))) inline __m128i ShiftedProducts(__m128i a, __m128i b)
{
    const __m128i low = _mm_mullo_epi16(a, b);
    const __m128i high = _mm_mulhi_epi16(a, b);
    // Interleaving the low and high halves rebuilds the 32-bit products, which must happen before
    // the shift so that it carries bits and sign across the halves.
    const __m128i first = _mm_srai_epi32(_mm_unpacklo_epi16(low, high), 6);
    const __m128i second = _mm_srai_epi32(_mm_unpackhi_epi16(low, high), 6);
    // Lane 0 now holds products 0 and 4, lane 1 products 1 and 5, and so on; the grouping does not
    // matter because Total adds the lanes up.
    return _mm_add_epi32(first, second);
}

__attribute__((target("sse2"))) inline int32_t Total(__m128i v)
{
    // Lanes 1, 2, 3, 4 plus their swapped halves give 4, 6, 4, 6; adding swapped neighbours then
    // leaves 10 in each lane.
    v = _mm_add_epi32(v, _mm_shuffle_epi32(v, _MM_SHUFFLE(1, 0, 3, 2)));
    v = _mm_add_epi32(v, _mm_shuffle_epi32(v, _MM_SHUFFLE(2, 3, 0, 1)));
    return _mm_cvtsi128_si32(v);
}

__attribute__((target("sse2"))) void FilterSse2(const int16_t* samples, int32_t count, const int16_t* coef,
                                                int32_t* sums)
{
    __m128i taps[8];
    for (int i = 0; i < 8; ++i)
        taps[i] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(coef + 8 * i));
    for (int32_t j = 0; j < count; ++j) {
        const int16_t* window = samples + j;
        __m128i acc = _mm_setzero_si128();
        for (int i = 0; i < 8; ++i)
            acc = _mm_add_epi32(acc, ShiftedProducts(_mm_loadu_si128(reinterpret_cast<const __m128i*>(window + 8 * i)),
                                                      taps[i]));
        sums[j] = Total(acc);
    }
}

__attribute__((target("avx2"))) void FilterAvx2(const int16_t* samples, int32_t count, const int16_t* coef,
                                                int32_t* sums)
{
    __m256i taps[4];
    for (int i = 0; i < 4; ++i)
        taps[i] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(coef + 16 * i));
    for (int32_t j = 0; j < count; ++j) {
        const int16_t* window = samples + j;
        __m256i acc = _mm256_setzero_si256();
        for (int i = 0; i < 4; ++i) {
            const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(window + 16 * i));
            const __m256i low = _mm256_mullo_epi16(a, taps[i]);
            const __m256i high = _mm256_mulhi_epi16(a, taps[i]);
            // These unpacks work within each 128-bit half, so this line takes products 0-3 and
            // 8-11 and the next one 4-7 and 12-15.
            acc = _mm256_add_epi32(acc, _mm256_srai_epi32(_mm256_unpacklo_epi16(low, high), 6));
            acc = _mm256_add_epi32(acc, _mm256_srai_epi32(_mm256_unpackhi_epi16(low, high), 6));
        }
        // Folds eight lanes into four, then sums those with the same two shuffles as Total.
        const __m128i half = _mm_add_epi32(_mm256_castsi256_si128(acc), _mm256_extracti128_si256(acc, 1));
        __m128i v = _mm_add_epi32(half, _mm_shuffle_epi32(half, _MM_SHUFFLE(1, 0, 3, 2)));
        v = _mm_add_epi32(v, _mm_shuffle_epi32(v, _MM_SHUFFLE(2, 3, 0, 1)));
        sums[j] = _mm_cvtsi128_si32(v);
    }
}

// Pairs of products added by the multiplier, in 32-bit lanes that may wrap
// on the way: the total fits 32 bits, so the wrapped sum is the exact one.
__attribute__((target("sse2"))) void DotSse2(const int16_t* samples, int32_t count, const int16_t* coef,
                                             int32_t* sums)
{
    __m128i taps[8];
    for (int i = 0; i < 8; ++i)
        taps[i] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(coef + 8 * i));
    for (int32_t j = 0; j < count; ++j) {
        __m128i acc = _mm_setzero_si128();
        for (int i = 0; i < 8; ++i)
            acc = _mm_add_epi32(
                acc, _mm_madd_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(samples + j + 8 * i)), taps[i]));
        sums[j] = Total(acc);
    }
}

__attribute__((target("avx2"))) void DotAvx2(const int16_t* samples, int32_t count, const int16_t* coef,
                                             int32_t* sums)
{
    __m256i taps[4];
    for (int i = 0; i < 4; ++i)
        taps[i] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(coef + 16 * i));
    for (int32_t j = 0; j < count; ++j) {
        __m256i acc = _mm256_setzero_si256();
        for (int i = 0; i < 4; ++i)
            acc = _mm256_add_epi32(
                acc,
                _mm256_madd_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(samples + j + 16 * i)), taps[i]));
        const __m128i half = _mm_add_epi32(_mm256_castsi256_si128(acc), _mm256_extracti128_si256(acc, 1));
        __m128i v = _mm_add_epi32(half, _mm_shuffle_epi32(half, _MM_SHUFFLE(1, 0, 3, 2)));
        v = _mm_add_epi32(v, _mm_shuffle_epi32(v, _MM_SHUFFLE(2, 3, 0, 1)));
        sums[j] = _mm_cvtsi128_si32(v);
    }
}

using DotFunction = void (*)(const int16_t*, int32_t, const int16_t*, int32_t*);

DotFunction ChooseDot()
{
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2"))
        return DotAvx2;
    if (__builtin_cpu_supports("sse2"))
        return DotSse2;
    return DotTaps64Plain;
}

// The saturating pack is the clamp; x86 stores little-endian.
__attribute__((target("sse2"))) void StoreSse2(const int32_t* sums, int32_t count, uint8_t* out)
{
    int32_t j = 0;
    // A block that would run past count is left to the plain loop: of 19 sums, two rounds store 16
    // and the last 3 go to out + 32.
    for (; j + 8 <= count; j += 8) {
        const __m128i a = _mm_srai_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(sums + j)), 9);
        const __m128i b = _mm_srai_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(sums + j + 4)), 9);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * j), _mm_packs_epi32(a, b));
    }
    StoreFiltered16Plain(sums + j, count - j, out + 2 * j);
}

using StoreFunction = void (*)(const int32_t*, int32_t, uint8_t*);

StoreFunction ChooseStore()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("sse2") ? StoreSse2 : StoreFiltered16Plain;
}

using FilterFunction = void (*)(const int16_t*, int32_t, const int16_t*, int32_t*);

FilterFunction ChooseFilter()
{
    __builtin_cpu_init();
    // The wider set is asked for first, since a processor with AVX2 has SSE2 too and would
    // otherwise stop there.
    if (__builtin_cpu_supports("avx2"))
        return FilterAvx2;
    if (__builtin_cpu_supports("sse2"))
        return FilterSse2;
    return FilterTaps64Plain;
}

}  // namespace

void FilterTaps64(const int16_t* samples, int32_t count, const int16_t* coef, int32_t* sums)
{
    // A function-local static is initialised once even when several threads make the first call
    // together.
    static const FilterFunction kFilter = ChooseFilter();
    kFilter(samples, count, coef, sums);
}

void StoreFiltered16(const int32_t* sums, int32_t count, uint8_t* out)
{
    static const StoreFunction kStore = ChooseStore();
    kStore(sums, count, out);
}

void DotTaps64(const int16_t* samples, int32_t count, const int16_t* coef, int32_t* sums)
{
    static const DotFunction kDot = ChooseDot();
    kDot(samples, count, coef, sums);
}

#else

void DotTaps64(const int16_t* samples, int32_t count, const int16_t* coef, int32_t* sums)
{
    DotTaps64Plain(samples, count, coef, sums);
}

void StoreFiltered16(const int32_t* sums, int32_t count, uint8_t* out)
{
    StoreFiltered16Plain(sums, count, out);
}

void FilterTaps64(const int16_t* samples, int32_t count, const int16_t* coef, int32_t* sums)
{
    FilterTaps64Plain(samples, count, coef, sums);
}

#endif
