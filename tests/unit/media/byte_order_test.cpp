/*
 * Checks the helpers that store and load integers, doubles and GUIDs in big-endian and
 * little-endian order. Writers run from a table into a guarded buffer, where the returned size,
 * the bytes and the byte after them are compared. Readers are checked against fixed bytes, and the
 * 32-bit pairs are finally run against each other.
 */
#include "media/byte_reader.h"
#include "media/byte_writer.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

TEST(ByteWriter, StoresInTheNamedOrder)
{
    struct Case {
        const char* name;
        // The lambdas capture nothing and so convert to a plain function pointer; each fixes its
        // value, giving helpers with different argument types one signature.
        uint32_t (*write)(uint8_t*);
        Bytes expected;
    };
    // Values wider than their field lose the high bytes: 0x1234 is stored as 0x34. The GUID is
    // given as four 32-bit words, each stored low byte first.
    const Case cases[] = {
        {"u8", [](uint8_t* d) { return PutU8(d, 0x1234); }, {0x34}},
        {"u16be", [](uint8_t* d) { return PutU16BE(d, 0xABCD); }, {0xAB, 0xCD}},
        {"u24be", [](uint8_t* d) { return PutU24BE(d, 0x01020304); }, {0x02, 0x03, 0x04}},
        {"u32be", [](uint8_t* d) { return PutU32BE(d, 0x01020304); }, {1, 2, 3, 4}},
        {"u64be", [](uint8_t* d) { return PutU64BE(d, 0x0102030405060708ull); }, {1, 2, 3, 4, 5, 6, 7, 8}},
        {"double", [](uint8_t* d) { return PutDoubleBE(d, 1.0); }, {0x3F, 0xF0, 0, 0, 0, 0, 0, 0}},
        {"double-", [](uint8_t* d) { return PutDoubleBE(d, -2.5); }, {0xC0, 0x04, 0, 0, 0, 0, 0, 0}},
        {"u16le", [](uint8_t* d) { return PutU16LE(d, 0xABCD); }, {0xCD, 0xAB}},
        {"u32le", [](uint8_t* d) { return PutU32LE(d, 0x01020304); }, {4, 3, 2, 1}},
        {"u64le", [](uint8_t* d) { return PutU64LE(d, 1); }, {1, 0, 0, 0, 0, 0, 0, 0}},
        {"guid",
         [](uint8_t* d) { return PutGuid(d, 0x75B22630, 0x11CF668E, 0xAA00D9A6, 0x6CCE6200); },
         {0x30, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11, 0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C}},
    };
    for (const Case& c : cases) {
        // The longest field is 16 bytes, so with the offset of 1 there is still room for the guard
        // byte checked below.
        Bytes buffer(20, 0xEE);
        const uint32_t n = c.write(buffer.data() + 1);  // any alignment
        EXPECT_EQ(n, c.expected.size()) << c.name;
        EXPECT_EQ(Bytes(buffer.begin() + 1, buffer.begin() + 1 + n), c.expected) << c.name;
        EXPECT_EQ(buffer[1 + n], 0xEE) << c.name << " wrote past its field";
    }
}

TEST(ByteReader, ReadsTheNamedOrderAtAnyAlignment)
{
    // Starting at the third byte puts 0xFF on top in the little-endian read, so a sign slip while
    // combining bytes would show.
    const uint8_t bytes[] = {0xEE, 0x01, 0x02, 0x03, 0x04, 0xFF};
    const uint8_t* p = bytes + 1;  // odd address
    const struct {
        const char* name;
        uint32_t value;
        uint32_t expected;
    } cases[] = {
        {"le16", Le16(p), 0x0201},         {"le32", Le32(p), 0x04030201},
        {"be16", Be16(p), 0x0102},         {"be24", Be24(p), 0x010203},
        {"be32", Be32(p), 0x01020304},     {"be32 high bit", Be32(bytes + 2), 0x020304FF},
        {"le32 high bit", Le32(bytes + 2), 0xFF040302},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.value, c.expected) << c.name;
    // What a writer stores, the reader of the same order gives back.
    uint8_t buffer[4];
    // Four different bytes with the top bit set make a swapped or sign-extended byte visible.
    PutU32BE(buffer, 0x89ABCDEF);
    EXPECT_EQ(Be32(buffer), 0x89ABCDEFu);
    PutU32LE(buffer, 0x89ABCDEF);
    EXPECT_EQ(Le32(buffer), 0x89ABCDEFu);
}

}  // namespace
