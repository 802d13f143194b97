// The bounded RBSP reader and the removal of emulation-prevention bytes.
#include <gtest/gtest.h>

#include "media/rbsp_bit_reader.h"
#include "support/bit_writer.h"

namespace {

TEST(RbspBitReader, CodesRoundTripAndReadsPastTheEndStickToFailure)
{
    vtest::BitWriter w;
    // 0xFFFFFFFE is the largest value whose code has 31 leading zeros: the value plus one just
    // fills 32 bits. Se covers both signs.
    w.Bits(5, 3).Ue(0).Ue(65535).Se(-7).Se(8).Bits(0xDEADBEEF, 32).Ue(0xFFFFFFFE);
    const std::vector<uint8_t>& bytes = w.Bytes();
    CRbspBitReader reader(bytes.data(), bytes.size());
    EXPECT_EQ(reader.ReadBits(3), 5u);
    EXPECT_EQ(reader.ReadUe(), 0u);
    EXPECT_EQ(reader.ReadUe(), 65535u);
    EXPECT_EQ(reader.ReadSe(), -7);
    EXPECT_EQ(reader.ReadSe(), 8);
    EXPECT_EQ(reader.ReadBits(32), 0xDEADBEEFu);
    EXPECT_EQ(reader.ReadUe(), 0xFFFFFFFEu);
    EXPECT_FALSE(reader.Failed());
    // Skips the padding up to the exact end, so the next single bit is the first one past it.
    // Failed reads return 0, and the reader stays failed.
    reader.SkipBits(reader.BitsLeft());
    EXPECT_EQ(reader.ReadBits(1), 0u);
    EXPECT_TRUE(reader.Failed());
    EXPECT_EQ(reader.ReadUe(), 0u);
}

TEST(RbspBitReader, ZeroRunsLongerThanAnyCodeFail)
{
    // 63 zero bits come before the first 1, more than a 32-bit value can need.
    const uint8_t zeros[8] = {0, 0, 0, 0, 0, 0, 0, 1};
    CRbspBitReader reader(zeros, sizeof zeros);
    EXPECT_EQ(reader.ReadUe(), 0u);
    EXPECT_TRUE(reader.Failed());
}

TEST(RbspBitReader, EmulationPreventionBytesAreRemoved)
{
    // Holds a long zero run, zeros before a 3 and zeros before a 1.
    const std::vector<uint8_t> rbsp = {0x42, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x01, 0x07};
    const std::vector<uint8_t> escaped = vtest::AddEmulationPrevention(rbsp);
    // Makes sure that bytes were inserted; otherwise the comparison would prove nothing about
    // removing them.
    ASSERT_GT(escaped.size(), rbsp.size());
    std::vector<uint8_t> out;
    RemoveEmulationPrevention(escaped.data(), escaped.size(), &out);
    EXPECT_EQ(out, rbsp);
}

}  // namespace
