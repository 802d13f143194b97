#include "mux/common/byte_writer.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

TEST(ByteWriter, StoresInTheNamedOrder)
{
    struct Case {
        const char* name;
        uint32_t (*write)(uint8_t*);
        Bytes expected;
    };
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
        Bytes buffer(20, 0xEE);
        const uint32_t n = c.write(buffer.data() + 1);  // any alignment
        EXPECT_EQ(n, c.expected.size()) << c.name;
        EXPECT_EQ(Bytes(buffer.begin() + 1, buffer.begin() + 1 + n), c.expected) << c.name;
        EXPECT_EQ(buffer[1 + n], 0xEE) << c.name << " wrote past its field";
    }
}

TEST(ByteWriter, Times)
{
    EXPECT_EQ(Mp4TimeFromUnix(0), 2082844800u);
    const int64_t now = CurrentTime64();
    EXPECT_GT(now, 1700000000);
    EXPECT_NEAR(static_cast<double>(CurrentMp4Time()), static_cast<double>(Mp4TimeFromUnix(now)), 2.0);
}

}  // namespace
