#include "parse/checksums.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct ChecksumCase {
    const char* name;
    std::string bytes;
    uint32_t sum8;
    uint32_t xor8;
    uint32_t wordSum;
    uint32_t crc;
};

const ChecksumCase kCases[] = {
    {"abc", "abc", 0x26, 0x60, 0x636261, 0x352441C2},
    // one byte: the exclusive-or needs two
    {"single A", "A", 0x41, 0, 0x41, 0xD3D99E8B},
    {"empty", "", 0, 0, 0, 0},
    // two whole words plus a one-byte tail; the sum wraps at 2^32
    {"wrapping words", std::string("\xFF\xFF\xFF\xFF\x02\x00\x00\x00\x05", 9), 0x03, 0x07, 0x06, 0xF5555810},
    {"check value", "123456789", 0xDD, 0x31, 0x39 + 0x38373635 + 0x34333231, 0xCBF43926},
};

TEST(Checksums, KnownValues)
{
    for (const ChecksumCase& c : kCases) {
        const auto* bytes = reinterpret_cast<const uint8_t*>(c.bytes.data());
        const auto length = static_cast<uint32_t>(c.bytes.size());
        EXPECT_EQ(ByteSum8(bytes, length), c.sum8) << c.name;
        EXPECT_EQ(ByteXor8(bytes, length), c.xor8) << c.name;
        EXPECT_EQ(WordSum32(bytes, length), c.wordSum) << c.name;
        EXPECT_EQ(Crc32(bytes, length), c.crc) << c.name;
    }
}

}  // namespace
