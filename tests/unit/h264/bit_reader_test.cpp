/*
 * Checks the H.264 bit reader against codes written by BitWriter. A test writes values, wraps them
 * in Held, reads them back in the same order and then looks at the reader's error flag. The limits
 * are tested too: the largest code each call accepts, and reads beyond the bit count given to
 * br_init.
 */
#include "h264/bit_reader.h"

#include <gtest/gtest.h>

#include <memory>

#include "support/bit_writer.h"

namespace {

using vtest::BitWriter;

// The reader gets a heap copy of exactly the written bytes, so that a window
// read past the end shows up under AddressSanitizer.
struct Held {
    // The size member is declared before bytes and so is initialised first, which the allocation
    // relies on.
    explicit Held(const BitWriter& w) : size(w.Bytes().size()), bytes(new uint8_t[size])
    {
        std::copy(w.Bytes().begin(), w.Bytes().end(), bytes.get());
        br_init(&reader, bytes.get(), size, w.BitCount());
    }
    size_t size;
    std::unique_ptr<uint8_t[]> bytes;
    H264BitReader reader;
};

TEST(H264BitReader, UeAndSeRoundTripAtEveryAlignment)
{
    const uint32_t values[] = {0, 1, 2, 3, 6, 7, 14, 15, 29, 30, 31, 62, 255, 1000, 8190, 8191, 32767, 65533, 65534};
    // Offsets 0 to 7 start the first code at each bit position of a byte.
    for (uint32_t offset = 0; offset < 8; ++offset) {
        BitWriter w;
        w.Bits(0x5A, offset);
        // Halving keeps the signed codes in range: 65534 gives 32767 and -32767, which are coded
        // as 65533 and 65534.
        for (uint32_t v : values)
            w.Ue(v).Se(static_cast<int32_t>(v / 2)).Se(-static_cast<int32_t>(v / 2));
        Held h(w);
        br_skip_bits(&h.reader, offset);
        for (uint32_t v : values) {
            EXPECT_EQ(br_read_ue(&h.reader), v) << "offset " << offset;
            EXPECT_EQ(br_read_se(&h.reader), static_cast<int32_t>(v / 2));
            EXPECT_EQ(br_read_se(&h.reader), -static_cast<int32_t>(v / 2));
        }
        EXPECT_FALSE(h.reader.error);
        EXPECT_EQ(h.reader.bitIndex, w.BitCount());
    }
}

TEST(H264BitReader, FixedReadsUpToThirtyTwoBits)
{
    BitWriter w;
    // The 32-bit value starts at bit 1 and so spans five bytes.
    w.Bits(1, 1).Bits(0xDEADBEEF, 32).Bits(0x1FFFFFF, 25).Bits(3, 2);
    Held h(w);
    EXPECT_EQ(br_read_flag(&h.reader), 1u);
    EXPECT_EQ(br_read_bits(&h.reader, 32), 0xDEADBEEFu);
    EXPECT_EQ(br_read_bits(&h.reader, 25), 0x1FFFFFFu);
    EXPECT_EQ(br_read_bits(&h.reader, 2), 3u);
    EXPECT_FALSE(h.reader.error);
}

TEST(H264BitReader, UeAboveTheLimitFails)
{
    BitWriter w;
    // 65535 is coded as 65536 in 17 bits after 16 zeros, one zero more than 65534 needs.
    w.Ue(65535).Ue(1);
    Held h(w);
    EXPECT_EQ(br_read_ue(&h.reader), 0u);
    EXPECT_TRUE(h.reader.error);
}

TEST(H264BitReader, SkipUeCoversTheWholeCodeRange)
{
    BitWriter w;
    // The first code has 31 leading zeros and takes 63 bits.
    w.Ue(0xFFFFFFFEu).Ue(70000).Ue(5);
    Held h(w);
    br_skip_ue(&h.reader);
    br_skip_ue(&h.reader);
    EXPECT_EQ(br_read_ue(&h.reader), 5u);
    EXPECT_FALSE(h.reader.error);
}

TEST(H264BitReader, ReadsPastTheSizeFailAndStaySticky)
{
    struct Case {
        const char* name;
        void (*read)(H264BitReader*);
    };
    const Case cases[] = {
        {"bits", [](H264BitReader* br) { br_read_bits(br, 12); }},
        {"ue", [](H264BitReader* br) { br_read_ue(br); }},
        {"skip ue", [](H264BitReader* br) { br_skip_ue(br); }},
        {"skip bits", [](H264BitReader* br) { br_skip_bits(br, 9); }},
    };
    for (const Case& c : cases) {
        // Eight bits of data, of which the reader may use the first five.
        auto bytes = std::make_unique<uint8_t[]>(1);
        H264BitReader br;
        br_init(&br, bytes.get(), 1, 5);
        // Four usable bits remain, all zero, so a ue code finds no one bit before the limit and
        // the fixed lengths of 12 and 9 do not fit.
        br_skip_bits(&br, 1);
        c.read(&br);
        EXPECT_TRUE(br.error) << c.name;
        EXPECT_EQ(br_read_flag(&br), 0u) << c.name;
        EXPECT_FALSE(br_more_data(&br)) << c.name;
    }
}

}  // namespace
