#include "parse/recorder/checksums.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "parse/recorder/crc32_fold.h"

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

// Bit by bit, the plain definition the table-driven code must agree with.
uint32_t BitwiseCrc32(const uint8_t* bytes, size_t length)
{
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < length; ++i) {
        crc ^= bytes[i];
        for (int k = 0; k < 8; ++k)
            crc = (crc & 1) ? 0xEDB88320u ^ (crc >> 1) : crc >> 1;
    }
    return ~crc;
}

TEST(Checksums, Crc32OfEveryLengthAndAlignment)
{
    const std::string fox = "The quick brown fox jumps over the lazy dog";
    EXPECT_EQ(Crc32(reinterpret_cast<const uint8_t*>(fox.data()), static_cast<uint32_t>(fox.size())), 0x414FA339u);
    // Past 64 bytes the folding method takes over where the processor has it.
    std::vector<uint8_t> bytes(300);
    uint32_t seed = 12345;
    for (uint8_t& b : bytes) {
        seed = seed * 1103515245u + 12345u;
        b = static_cast<uint8_t>(seed >> 16);
    }
    // Every start within a sixteen-byte block and every length of whole blocks
    // plus a tail.
    for (size_t start = 0; start < 16; ++start) {
        for (size_t length = 1; start + length <= bytes.size(); ++length) {
            const uint32_t expected = BitwiseCrc32(bytes.data() + start, length);
            ASSERT_EQ(Crc32(bytes.data() + start, static_cast<uint32_t>(length)), expected) << start << " " << length;
            ASSERT_EQ(Crc32ByTable(bytes.data() + start, static_cast<uint32_t>(length)), expected)
                << start << " " << length;
        }
    }
}

TEST(Checksums, FoldedCrc32AgreesWithTheDefinitionOverLongRecords)
{
    if (!CpuFoldsCrc32())
        GTEST_SKIP() << "no carry-less multiplication on this processor";
    // Whole frames of a recording are tens of kilobytes; every count of
    // folds past the four lanes, and the dispatcher's tails.
    // Three bytes more than the longest run, which starts three bytes in.
    std::vector<uint8_t> bytes(70003);
    uint32_t seed = 777;
    for (uint8_t& b : bytes) {
        seed = seed * 1664525u + 1013904223u;
        b = static_cast<uint8_t>(seed >> 24);
    }
    for (size_t blocks : {4u, 5u, 7u, 8u, 9u, 256u, 4375u})
        EXPECT_EQ(~Crc32FoldBlocks(0xFFFFFFFFu, bytes.data() + 3, blocks), BitwiseCrc32(bytes.data() + 3, blocks * 16))
            << blocks;
    for (uint32_t length : {64u, 65u, 79u, 127u, 65535u, 70000u})
        EXPECT_EQ(Crc32(bytes.data(), length), BitwiseCrc32(bytes.data(), length)) << length;
}

}  // namespace
