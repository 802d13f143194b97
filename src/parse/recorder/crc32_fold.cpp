#include "parse/recorder/crc32_fold.h"

#if defined(__x86_64__) || defined(__i386__)

#include <cpuid.h>
#include <emmintrin.h>
#include <wmmintrin.h>

namespace {

// x^n mod P for the reflected polynomial 0xEDB88320, shifted one bit as the
// reflected multiplication needs: folding distances of 512 + 64 and 512 bits
// (four lanes), 128 + 64 and 128 bits (one lane), and 64 bits; then P and
// floor(x^64 / P) for the Barrett reduction.
constexpr uint64_t kFold4Low = 0x154442bd4, kFold4High = 0x1c6e41596;
constexpr uint64_t kFold1Low = 0x1751997d0, kFold1High = 0x0ccaa009e;
constexpr uint64_t kFold64 = 0x163cd6124;
constexpr uint64_t kPolynomial = 0x1db710641, kBarrett = 0x1f7011641;

__attribute__((target("sse2,pclmul"))) inline __m128i Pair(uint64_t low, uint64_t high)
{
    return _mm_set_epi64x(static_cast<long long>(high), static_cast<long long>(low));
}

// The lane moved forward by the distance the constants stand for, added to
// the next block.
__attribute__((target("sse2,pclmul"))) inline __m128i Fold(__m128i lane, __m128i constants, __m128i next)
{
    const __m128i low = _mm_clmulepi64_si128(lane, constants, 0x00);
    const __m128i high = _mm_clmulepi64_si128(lane, constants, 0x11);
    return _mm_xor_si128(_mm_xor_si128(low, high), next);
}

__attribute__((target("sse2,pclmul"))) inline __m128i Load(const uint8_t* p)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

}  // namespace

bool CpuFoldsCrc32()
{
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (!__get_cpuid(1, &a, &b, &c, &d))
        return false;
    return (c & bit_PCLMUL) != 0 && (d & bit_SSE2) != 0;
}

__attribute__((target("sse2,pclmul"))) uint32_t Crc32FoldBlocks(uint32_t crc, const uint8_t* bytes, size_t blocks)
{
    __m128i x0 = _mm_xor_si128(Load(bytes), _mm_cvtsi32_si128(static_cast<int>(crc)));
    __m128i x1 = Load(bytes + 16);
    __m128i x2 = Load(bytes + 32);
    __m128i x3 = Load(bytes + 48);
    bytes += 64;
    blocks -= 4;

    const __m128i fold4 = Pair(kFold4Low, kFold4High);
    for (; blocks >= 4; blocks -= 4, bytes += 64) {
        x0 = Fold(x0, fold4, Load(bytes));
        x1 = Fold(x1, fold4, Load(bytes + 16));
        x2 = Fold(x2, fold4, Load(bytes + 32));
        x3 = Fold(x3, fold4, Load(bytes + 48));
    }

    const __m128i fold1 = Pair(kFold1Low, kFold1High);
    __m128i x = Fold(x0, fold1, x1);
    x = Fold(x, fold1, x2);
    x = Fold(x, fold1, x3);
    for (; blocks > 0; --blocks, bytes += 16)
        x = Fold(x, fold1, Load(bytes));

    // 128 bits to 96: the low half moves 64 bits on.
    const __m128i low32 = _mm_setr_epi32(-1, 0, -1, 0);
    x = _mm_xor_si128(_mm_clmulepi64_si128(x, fold1, 0x10), _mm_srli_si128(x, 8));
    // 96 bits to 64.
    const __m128i rest = _mm_srli_si128(x, 4);
    x = _mm_clmulepi64_si128(_mm_and_si128(x, low32), Pair(kFold64, 0), 0x00);
    x = _mm_xor_si128(x, rest);
    // 64 bits to 32 by Barrett reduction.
    const __m128i barrett = Pair(kPolynomial, kBarrett);
    __m128i q = _mm_clmulepi64_si128(_mm_and_si128(x, low32), barrett, 0x10);
    q = _mm_clmulepi64_si128(_mm_and_si128(q, low32), barrett, 0x00);
    x = _mm_xor_si128(x, q);
    return static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(x, 4)));
}

#else

bool CpuFoldsCrc32()
{
    return false;
}

uint32_t Crc32FoldBlocks(uint32_t crc, const uint8_t*, size_t)
{
    return crc;
}

#endif
