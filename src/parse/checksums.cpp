#include "parse/checksums.h"

#include <array>

uint32_t ByteSum8(const uint8_t* bytes, uint32_t length)
{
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
    for (uint32_t i = 0; i < whole; i += 4) {
        sum += static_cast<uint32_t>(bytes[i]) | static_cast<uint32_t>(bytes[i + 1]) << 8 |
               static_cast<uint32_t>(bytes[i + 2]) << 16 | static_cast<uint32_t>(bytes[i + 3]) << 24;
    }
    uint32_t tail = 0;
    for (uint32_t i = length; i > whole; --i)
        tail = tail << 8 | bytes[i - 1];
    return sum + tail;
}

namespace {

std::array<uint32_t, 256> MakeCrcTable()
{
    std::array<uint32_t, 256> table{};
    for (uint32_t n = 0; n < 256; ++n) {
        uint32_t c = n;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[n] = c;
    }
    return table;
}

}  // namespace

uint32_t Crc32(const uint8_t* bytes, uint32_t length)
{
    static const std::array<uint32_t, 256> kTable = MakeCrcTable();
    if (!bytes || length == 0)
        return 0;
    uint32_t crc = 0xFFFFFFFFu;
    for (uint32_t i = 0; i < length; ++i)
        crc = kTable[(crc ^ bytes[i]) & 0xFF] ^ (crc >> 8);
    return ~crc;
}
