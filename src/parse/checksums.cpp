/*
 * Computes four checksums over a byte range: an 8-bit sum, an 8-bit XOR, a sum of little-endian
 * 32-bit words and the common CRC-32. Each returns 0 for a null pointer and keeps no state between
 * calls except the CRC tables, which are built once.
 */
#include "parse/checksums.h"

#include <array>
#include <cstddef>

uint32_t ByteSum8(const uint8_t* bytes, uint32_t length)
{
    uint32_t sum = 0;
    for (uint32_t i = 0; bytes && i < length; ++i)
        sum += bytes[i];
    // Only the low byte counts: FF and 02 give 01.
    return sum & 0xFF;
}

uint32_t ByteXor8(const uint8_t* bytes, uint32_t length)
{
    // A single byte also gives 0, not its own value.
    if (!bytes || length < 2)
        return 0;
    uint32_t x = 0;
    for (uint32_t i = 0; i < length; ++i)
        x ^= bytes[i];
    return x;
}

uint32_t WordSum32(const uint8_t* bytes, uint32_t length)
{
    if (!bytes)
        return 0;
    uint32_t sum = 0;
    // Rounds down to a multiple of four, so 7 bytes make one word and a tail of 3.
    uint32_t whole = length & ~3u;
    for (uint32_t i = 0; i < whole; i += 4) {
        sum += static_cast<uint32_t>(bytes[i]) | static_cast<uint32_t>(bytes[i + 1]) << 8 |
               static_cast<uint32_t>(bytes[i + 2]) << 16 | static_cast<uint32_t>(bytes[i + 3]) << 24;
    }
    uint32_t tail = 0;
    // Reading backwards puts the first tail byte lowest: 11 22 33 adds 0x332211, as if padded with
    // zeros.
    for (uint32_t i = length; i > whole; --i)
        tail = tail << 8 | bytes[i - 1];
    return sum + tail;
}

namespace {

// Eight tables: table[k][n] is the CRC of byte n followed by k zero bytes, so
// that eight bytes are folded in with one lookup each.
using CrcTables = std::array<std::array<uint32_t, 256>, 8>;

CrcTables MakeCrcTables()
{
    CrcTables tables{};
    for (uint32_t n = 0; n < 256; ++n) {
        // Bits are shifted out lowest first, so the polynomial is in its reflected form.
        uint32_t c = n;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        tables[0][n] = c;
    }
    for (std::size_t k = 1; k < 8; ++k) {
        for (uint32_t n = 0; n < 256; ++n)
            tables[k][n] = (tables[k - 1][n] >> 8) ^ tables[0][tables[k - 1][n] & 0xFF];
    }
    return tables;
}

uint32_t Le32At(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

}  // namespace

uint32_t Crc32(const uint8_t* bytes, uint32_t length)
{
    // Built on the first call; the language runs this initialisation once even with concurrent
    // callers.
    static const CrcTables kTables = MakeCrcTables();
    if (!bytes || length == 0)
        return 0;
    const auto& t = kTables;
    uint32_t crc = 0xFFFFFFFFu;
    uint32_t i = 0;
    for (; length - i >= 8; i += 8) {
        // The running CRC is folded into the first four bytes. The first byte has seven after it
        // in the block, hence table 7.
        const uint32_t low = crc ^ Le32At(bytes + i);
        const uint32_t high = Le32At(bytes + i + 4);
        crc = t[7][low & 0xFF] ^ t[6][(low >> 8) & 0xFF] ^ t[5][(low >> 16) & 0xFF] ^ t[4][low >> 24] ^
              t[3][high & 0xFF] ^ t[2][(high >> 8) & 0xFF] ^ t[1][(high >> 16) & 0xFF] ^ t[0][high >> 24];
    }
    for (; i < length; ++i)
        crc = t[0][(crc ^ bytes[i]) & 0xFF] ^ (crc >> 8);
    // With the final inversion, the text "123456789" gives 0xCBF43926.
    return ~crc;
}
