/*
 * Computes byte, word and CRC-32 checksums over byte ranges; a null range gives 0. The simple sums
 * stand alone, while both CRC functions share TableCrc, which advances a register and leaves the
 * starting value and the final inversion to them. Crc32 may first send whole 16-byte blocks
 * through the folding code and give TableCrc only the rest.
 */
#include "parse/recorder/checksums.h"

#include <array>
#include <cstddef>

#include "media/byte_reader.h"
#include "parse/recorder/crc32_fold.h"

uint32_t ByteSum8(const uint8_t* bytes, uint32_t length)
{
    // Wrapping past 32 bits does not matter, since only the low 8 bits are returned: 0xFF + 0x02
    // gives 0x01.
    uint32_t sum = 0;
    for (uint32_t i = 0; bytes && i < length; ++i)
        sum += bytes[i];
    return sum & 0xFF;
}

uint32_t ByteXor8(const uint8_t* bytes, uint32_t length)
{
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
    uint32_t whole = length & ~3u;
    for (uint32_t i = 0; i < whole; i += 4)
        sum += Le32(bytes + i);
    uint32_t tail = 0;
    // Runs from the last byte back: for length 7 the tail is bytes[6] << 16 | bytes[5] << 8 |
    // bytes[4].
    for (uint32_t i = length; i > whole; --i)
        tail = tail << 8 | bytes[i - 1];
    return sum + tail;
}

namespace {

// Sixteen tables: table[k][n] is the CRC of byte n followed by k zero bytes,
// so that sixteen bytes are folded in with one lookup each.
using CrcTables = std::array<std::array<uint32_t, 256>, 16>;

CrcTables MakeCrcTables()
{
    CrcTables tables{};
    for (uint32_t n = 0; n < 256; ++n) {
        uint32_t c = n;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        tables[0][n] = c;
    }
    // Pushes one more zero byte through the table before, so table 0 must be complete first.
    for (std::size_t k = 1; k < 16; ++k) {
        for (uint32_t n = 0; n < 256; ++n)
            tables[k][n] = (tables[k - 1][n] >> 8) ^ tables[0][tables[k - 1][n] & 0xFF];
    }
    return tables;
}

}  // namespace

namespace {

// The CRC register after the bytes, sixteen at a time through the tables.
uint32_t TableCrc(uint32_t crc, const uint8_t* bytes, uint32_t length)
{
    static const CrcTables kTables = MakeCrcTables();
    const auto& t = kTables;
    uint32_t i = 0;
    for (; length - i >= 16; i += 16) {
        // The register touches only the first four bytes. The first byte has 15 behind it in the
        // block, hence table 15; the last has none, hence table 0.
        const uint32_t a = crc ^ Le32(bytes + i);
        const uint32_t b = Le32(bytes + i + 4);
        const uint32_t c = Le32(bytes + i + 8);
        const uint32_t d = Le32(bytes + i + 12);
        crc = t[15][a & 0xFF] ^ t[14][(a >> 8) & 0xFF] ^ t[13][(a >> 16) & 0xFF] ^ t[12][a >> 24] ^
              t[11][b & 0xFF] ^ t[10][(b >> 8) & 0xFF] ^ t[9][(b >> 16) & 0xFF] ^ t[8][b >> 24] ^
              t[7][c & 0xFF] ^ t[6][(c >> 8) & 0xFF] ^ t[5][(c >> 16) & 0xFF] ^ t[4][c >> 24] ^
              t[3][d & 0xFF] ^ t[2][(d >> 8) & 0xFF] ^ t[1][(d >> 16) & 0xFF] ^ t[0][d >> 24];
    }
    for (; i < length; ++i)
        crc = t[0][(crc ^ bytes[i]) & 0xFF] ^ (crc >> 8);
    return crc;
}

// Below four blocks the folding costs more than it saves.
constexpr uint32_t kFoldedMinimum = 64;

}  // namespace

uint32_t Crc32(const uint8_t* bytes, uint32_t length)
{
    static const bool kFolds = CpuFoldsCrc32();
    if (!bytes || length == 0)
        return 0;
    uint32_t crc = 0xFFFFFFFFu;
    uint32_t done = 0;
    // The limit also guarantees the four blocks Crc32FoldBlocks needs. Of 100 bytes, 6 blocks
    // cover 96 and the tables take the last 4.
    if (kFolds && length >= kFoldedMinimum) {
        crc = Crc32FoldBlocks(crc, bytes, length / 16);
        done = length / 16 * 16;
    }
    return ~TableCrc(crc, bytes + done, length - done);
}

uint32_t Crc32ByTable(const uint8_t* bytes, uint32_t length)
{
    if (!bytes || length == 0)
        return 0;
    return ~TableCrc(0xFFFFFFFFu, bytes, length);
}
