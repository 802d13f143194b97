#include "media/start_code.h"

#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define VT_X86_SCAN 1
#endif

namespace {

// The scan by memchr: it finds the 01 of each candidate, and only those are
// checked for the two zero bytes before them.
size_t FindStartCodeByteWise(const uint8_t* data, size_t size, size_t from)
{
    if (size < 3 || from > size - 3)
        return size;
    const uint8_t* p = data + from + 2;
    const uint8_t* end = data + size;
    while (p < end) {
        const void* hit = std::memchr(p, 1, static_cast<size_t>(end - p));
        if (!hit)
            return size;
        const uint8_t* one = static_cast<const uint8_t*>(hit);
        if (one[-1] == 0 && one[-2] == 0)
            return static_cast<size_t>(one - 2 - data);
        // A start code whose 01 were one or two bytes on would need this 01
        // to be a zero.
        p = one + 3;
    }
    return size;
}

size_t FindStartCodeAtLeastByteWise(const uint8_t* data, size_t size, size_t from, uint8_t least)
{
    for (size_t pos = FindStartCode(data, size, from); pos + 3 < size; pos = FindStartCode(data, size, pos + 1)) {
        if (data[pos + 3] >= least)
            return pos;
    }
    return size;
}

bool HasZeroByte(const uint8_t* p)
{
    uint64_t word;
    std::memcpy(&word, p, sizeof word);
    return ((word - 0x0101010101010101ull) & ~word & 0x8080808080808080ull) != 0;
}

// Eight bytes without a zero cannot hold the start of 00 00 xx, so they are
// passed at once.
size_t FindEscapeOrEndByteWise(const uint8_t* data, size_t size, size_t from)
{
    size_t i = from;
    while (i + 2 < size) {
        if (size - i >= 8 && !HasZeroByte(data + i)) {
            i += 8;
        } else if (data[i + 1] != 0) {
            i += 2;
        } else if (data[i] == 0 && data[i + 2] <= 3) {
            return i;
        } else {
            ++i;
        }
    }
    return size;
}

#if VT_X86_SCAN
// Vector scans test every position of a block at once (00 at p, 00 at p + 1,
// 01 at p + 2), so they do not stop at each 01 of coded data as memchr does,
// one byte in 256 at random places; the last bytes go to the byte-wise scan.
__attribute__((target("sse2"))) size_t FindStartCodeSse2(const uint8_t* data, size_t size, size_t from)
{
    size_t i = from;
    const __m128i zero = _mm_setzero_si128();
    const __m128i one = _mm_set1_epi8(1);
    for (; size >= 18 && i <= size - 18; i += 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i + 1));
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i + 2));
        const __m128i hits = _mm_and_si128(_mm_and_si128(_mm_cmpeq_epi8(a, zero), _mm_cmpeq_epi8(b, zero)),
                                           _mm_cmpeq_epi8(c, one));
        const uint32_t mask = static_cast<uint32_t>(_mm_movemask_epi8(hits));
        if (mask != 0)
            return i + static_cast<size_t>(__builtin_ctz(mask));
    }
    return FindStartCodeByteWise(data, size, i);
}

// 64 positions at a time: the masks of the zero bytes and of the 01 bytes,
// shifted onto each other, leave a bit where 00 00 01 begins; the two bytes
// after the block complete the masks' last bits.
__attribute__((target("avx2"))) inline uint64_t ByteMask64(__m256i low, __m256i high, __m256i value)
{
    return static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(low, value))) |
           (uint64_t{static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(high, value)))} << 32);
}

__attribute__((target("avx2"))) size_t FindStartCodeAvx2(const uint8_t* data, size_t size, size_t from)
{
    size_t i = from;
    const __m256i zero = _mm256_setzero_si256();
    const __m256i one = _mm256_set1_epi8(1);
    for (; size >= 66 && i <= size - 66; i += 64) {
        const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + i));
        const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + i + 32));
        const uint64_t zeros = ByteMask64(low, high, zero);
        const uint64_t ones = ByteMask64(low, high, one);
        const uint64_t nextZero = (zeros >> 1) | (uint64_t{data[i + 64] == 0} << 63);
        const uint64_t nextOne = (ones >> 2) | (uint64_t{data[i + 64] == 1} << 62) | (uint64_t{data[i + 65] == 1} << 63);
        const uint64_t starts = zeros & nextZero & nextOne;
        if (starts != 0)
            return i + static_cast<size_t>(__builtin_ctzll(starts));
    }
    return FindStartCodeSse2(data, size, i);
}

// The masks of FindStartCodeAvx2 and a fourth, of the bytes at least least,
// shifted onto the byte after each 01.
__attribute__((target("avx2"))) size_t FindStartCodeAtLeastAvx2(const uint8_t* data, size_t size, size_t from,
                                                                uint8_t least)
{
    size_t i = from;
    const __m256i zero = _mm256_setzero_si256();
    const __m256i one = _mm256_set1_epi8(1);
    const __m256i floor = _mm256_set1_epi8(static_cast<char>(least));
    for (; size >= 67 && i <= size - 67; i += 64) {
        const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + i));
        const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + i + 32));
        const uint64_t zeros = ByteMask64(low, high, zero);
        const uint64_t ones = ByteMask64(low, high, one);
        // A byte is at least least where it is its own (unsigned) maximum with least.
        const uint64_t atLeast =
            static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(_mm256_max_epu8(low, floor), low))) |
            (uint64_t{static_cast<uint32_t>(
                 _mm256_movemask_epi8(_mm256_cmpeq_epi8(_mm256_max_epu8(high, floor), high)))}
             << 32);
        const uint64_t nextZero = (zeros >> 1) | (uint64_t{data[i + 64] == 0} << 63);
        const uint64_t nextOne = (ones >> 2) | (uint64_t{data[i + 64] == 1} << 62) | (uint64_t{data[i + 65] == 1} << 63);
        const uint64_t nextCode = (atLeast >> 3) | (uint64_t{data[i + 64] >= least} << 61) |
                                  (uint64_t{data[i + 65] >= least} << 62) | (uint64_t{data[i + 66] >= least} << 63);
        const uint64_t starts = zeros & nextZero & nextOne & nextCode;
        if (starts != 0)
            return i + static_cast<size_t>(__builtin_ctzll(starts));
    }
    return FindStartCodeAtLeastByteWise(data, size, i, least);
}

// 00 00 xx with xx at most 3: what emulation prevention keeps out of a NAL
// unit's payload, so the first one ends the payload or is an escape.
__attribute__((target("avx2"))) size_t FindEscapeOrEndAvx2(const uint8_t* data, size_t size, size_t from)
{
    size_t i = from;
    const __m256i zero = _mm256_setzero_si256();
    const __m256i three = _mm256_set1_epi8(3);
    for (; size >= 66 && i <= size - 66; i += 64) {
        const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + i));
        const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + i + 32));
        const uint64_t zeros = ByteMask64(low, high, zero);
        // At most 3 where the byte is its own (unsigned) minimum with 3.
        const uint64_t small =
            static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(_mm256_min_epu8(low, three), low))) |
            (uint64_t{static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(_mm256_min_epu8(high, three), high)))}
             << 32);
        const uint64_t nextZero = (zeros >> 1) | (uint64_t{data[i + 64] == 0} << 63);
        const uint64_t nextSmall = (small >> 2) | (uint64_t{data[i + 64] <= 3} << 62) | (uint64_t{data[i + 65] <= 3} << 63);
        const uint64_t hits = zeros & nextZero & nextSmall;
        if (hits != 0)
            return i + static_cast<size_t>(__builtin_ctzll(hits));
    }
    return FindEscapeOrEndByteWise(data, size, i);
}

using AtLeastFunction = size_t (*)(const uint8_t*, size_t, size_t, uint8_t);

AtLeastFunction ChooseAtLeast()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") ? FindStartCodeAtLeastAvx2 : FindStartCodeAtLeastByteWise;
}

using ScanFunction = size_t (*)(const uint8_t*, size_t, size_t);

ScanFunction ChooseScan()
{
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2"))
        return FindStartCodeAvx2;
    if (__builtin_cpu_supports("sse2"))
        return FindStartCodeSse2;
    return FindStartCodeByteWise;
}
#endif

}  // namespace

size_t FindStartCode(const uint8_t* data, size_t size, size_t from)
{
    if (size < 3 || from > size - 3)
        return size;
#if VT_X86_SCAN
    static const ScanFunction kScan = ChooseScan();
    return kScan(data, size, from);
#else
    return FindStartCodeByteWise(data, size, from);
#endif
}

size_t FindStartCodeAtLeast(const uint8_t* data, size_t size, size_t from, uint8_t least)
{
    if (size < 4 || from > size - 4)
        return size;
#if VT_X86_SCAN
    static const AtLeastFunction kScan = ChooseAtLeast();
    return kScan(data, size, from, least);
#else
    return FindStartCodeAtLeastByteWise(data, size, from, least);
#endif
}

size_t FindEscapeOrEnd(const uint8_t* data, size_t size, size_t from)
{
#if VT_X86_SCAN
    static const bool kWide = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    if (kWide)
        return FindEscapeOrEndAvx2(data, size, from);
#endif
    return FindEscapeOrEndByteWise(data, size, from);
}

size_t FindEscapeOrEndScalar(const uint8_t* data, size_t size, size_t from)
{
    return FindEscapeOrEndByteWise(data, size, from);
}

size_t FindStartCodeAtLeastScalar(const uint8_t* data, size_t size, size_t from, uint8_t least)
{
    return FindStartCodeAtLeastByteWise(data, size, from, least);
}

size_t FindStartCodeScalar(const uint8_t* data, size_t size, size_t from)
{
    return FindStartCodeByteWise(data, size, from);
}

size_t FindStartCodeOf(const uint8_t* data, size_t size, size_t from, uint8_t code)
{
    return FindStartCodeOfAny(data, size, from, &code, 1);
}

size_t FindStartCodeOfAny(const uint8_t* data, size_t size, size_t from, const uint8_t* codes, size_t count)
{
    for (size_t pos = FindStartCode(data, size, from); pos + 3 < size; pos = FindStartCode(data, size, pos + 1)) {
        if (std::memchr(codes, data[pos + 3], count))
            return pos;
    }
    return size;
}
