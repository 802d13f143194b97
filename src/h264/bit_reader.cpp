/*
 * Reads fixed-width fields and Exp-Golomb codes at the bit position kept in H264BitReader. Values
 * come from the top of a 64-bit window taken at that position, and bitIndex moves only once Fits
 * has confirmed that enough bits are left. A failed read leaves the position alone and sets error,
 * which stays set until br_init, so a run of fields can be read and tested once at its end.
 */
#include "h264/bit_reader.h"

#include <array>

namespace {

struct UeEntry {
    uint16_t value;
    uint8_t length;  // 0 when the code is longer than nine bits
};

// Indexed by the next nine bits. 001010000 has two leading zeros, so its length is 5, its code 80
// >> 4 = 5 and its value 4; the four bits after the code do not matter.
constexpr std::array<UeEntry, 512> MakeUeTable()
{
    std::array<UeEntry, 512> table{};
    // Index 0 has no set bit to stop the count of zeros, so it keeps length 0.
    for (uint32_t top = 1; top < 512; ++top) {
        uint32_t zeros = 0;
        while (!(top & (0x100u >> zeros)))
            ++zeros;
        uint32_t length = 2 * zeros + 1;
        if (length > 9)
            continue;
        uint32_t code = top >> (9 - length);
        table[top] = UeEntry{static_cast<uint16_t>(code - 1), static_cast<uint8_t>(length)};
    }
    return table;
}

constexpr std::array<UeEntry, 512> kUeTable = MakeUeTable();

// 64 bits from the current bit on; at least 57 of them come from the data,
// and bytes past the end read as zero so the window never leaves the buffer.
uint64_t Window(const H264BitReader* br)
{
    uint64_t byte = br->bitIndex >> 3;
    uint64_t word = 0;
    if (byte + 8 <= br->byteLength) {
        const uint8_t* p = br->data + byte;
        for (int i = 0; i < 8; ++i)
            word = (word << 8) | p[i];
    } else {
        for (uint64_t i = 0; i < 8; ++i)
            word = (word << 8) | (byte + i < br->byteLength ? br->data[byte + i] : 0u);
    }
    return word << (br->bitIndex & 7);
}

bool Fits(H264BitReader* br, uint64_t n)
{
    // Comparing n with the bits left cannot overflow, as bitIndex + n could.
    if (br->error || n > br->sizeBits - br->bitIndex) {
        br->error = true;
        return false;
    }
    return true;
}

}  // namespace

void br_init(H264BitReader* br, const uint8_t* data, uint64_t byteLength, uint64_t sizeBits)
{
    br->data = data;
    br->byteLength = byteLength;
    br->bitIndex = 0;
    br->sizeBits = sizeBits < byteLength * 8 ? sizeBits : byteLength * 8;
    br->error = false;
}

uint32_t br_read_bits(H264BitReader* br, uint32_t n)
{
    // Zero bits yield 0 without an error; this also keeps the shift below under 64.
    if (n == 0 || n > 32 || !Fits(br, n)) {
        if (n > 32)
            br->error = true;
        return 0;
    }
    uint32_t value = static_cast<uint32_t>(Window(br) >> (64 - n));
    br->bitIndex += n;
    return value;
}

uint32_t br_read_flag(H264BitReader* br)
{
    return br_read_bits(br, 1);
}

uint32_t br_read_ue(H264BitReader* br)
{
    if (br->error)
        return 0;
    uint64_t window = Window(br);
    const UeEntry& entry = kUeTable[window >> 55];
    uint32_t length = entry.length;
    uint32_t value = entry.value;
    if (length == 0) {
        uint32_t zeros = window ? static_cast<uint32_t>(__builtin_clzll(window)) : 64;
        // Fifteen zeros make a 31-bit code, whose largest value is 65534.
        if (zeros > 15) {
            br->error = true;
            return 0;
        }
        length = 2 * zeros + 1;
        value = static_cast<uint32_t>(window >> (64 - length)) - 1;
    }
    // The window may have been padded with zeros past the end, so the code counts only if it lies
    // within sizeBits.
    if (!Fits(br, length))
        return 0;
    br->bitIndex += length;
    return value;
}

int32_t br_read_se(H264BitReader* br)
{
    uint32_t k = br_read_ue(br);
    // Codes 1, 2, 3, 4 become 1, -1, 2, -2; a failed read gives 0.
    return (k & 1) ? static_cast<int32_t>((k + 1) / 2) : -static_cast<int32_t>(k / 2);
}

void br_skip_bits(H264BitReader* br, uint64_t n)
{
    if (Fits(br, n))
        br->bitIndex += n;
}

void br_skip_ue(H264BitReader* br)
{
    if (br->error)
        return;
    uint64_t window = Window(br);
    uint32_t zeros = window ? static_cast<uint32_t>(__builtin_clzll(window)) : 64;
    if (zeros > 31) {
        br->error = true;
        return;
    }
    br_skip_bits(br, 2 * static_cast<uint64_t>(zeros) + 1);
}

bool br_more_data(const H264BitReader* br)
{
    return !br->error && br->bitIndex < br->sizeBits;
}
