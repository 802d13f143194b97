// Unit headers and where a unit puts the boundary of an access unit.
#include <gtest/gtest.h>

#include "h265/h265_nal.h"

namespace {

TEST(H265Nal, HeaderFields)
{
    // The type is the six bits below the top bit of the first byte: 0x42 >> 1 is 33. The low three
    // bits of the second byte hold the temporal id plus one, so 1 reads as 0.
    H265NalHeader nal;
    const uint8_t sps[] = {0x42, 0x01};
    ASSERT_TRUE(ReadH265NalHeader(sps, 2, &nal));
    EXPECT_EQ(nal.type, 33u);
    EXPECT_EQ(nal.layerId, 0u);
    EXPECT_EQ(nal.temporalId, 0u);
    // The layer id spans both bytes: the low bit of 0x03 gives 32 and 0x0B >> 3 gives 1, together
    // 33.
    const uint8_t layered[] = {0x03, 0x0B};  // type 1, layer 33, TemporalId 2
    ASSERT_TRUE(ReadH265NalHeader(layered, 2, &nal));
    EXPECT_EQ(nal.type, 1u);
    EXPECT_EQ(nal.layerId, 33u);
    EXPECT_EQ(nal.temporalId, 2u);
    // 0xC2 is the SPS header with the forbidden top bit set; in the next array the temporal id
    // plus one is 0, which no id can produce.
    const uint8_t forbidden[] = {0xC2, 0x01};
    const uint8_t noTemporalId[] = {0x42, 0x00};
    EXPECT_FALSE(ReadH265NalHeader(forbidden, 2, &nal));
    EXPECT_FALSE(ReadH265NalHeader(noTemporalId, 2, &nal));
    EXPECT_FALSE(ReadH265NalHeader(sps, 1, &nal));
}

TEST(H265Nal, PlaceOfUnits)
{
    // For slices the third byte matters: its top bit marks the first segment of a picture, set in
    // 0xD0 and clear in 0x50. With only 2 bytes available that bit is unknown, so the answer must
    // ask for more.
    struct Case {
        const char* what;
        uint8_t bytes[3];
        size_t available;
        bool pictureSeen;
        H265UnitPlace place;
    } cases[] = {
        {"delimiter", {0x46, 0x01, 0x50}, 3, false, H265_UNIT_BEGINS},
        {"VPS before any slice", {0x40, 0x01, 0x0C}, 3, false, H265_UNIT_CONTINUES},
        {"VPS after a slice", {0x40, 0x01, 0x0C}, 3, true, H265_UNIT_BEGINS},
        {"prefix SEI after a slice", {0x4E, 0x01, 0x05}, 3, true, H265_UNIT_BEGINS},
        {"suffix SEI after a slice", {0x50, 0x01, 0x05}, 3, true, H265_UNIT_CONTINUES},
        {"first slice segment of the next picture", {0x02, 0x01, 0xD0}, 3, true, H265_UNIT_BEGINS},
        {"second slice segment of this picture", {0x02, 0x01, 0x50}, 3, true, H265_UNIT_CONTINUES},
        {"first slice of the first picture", {0x26, 0x01, 0xAF}, 3, false, H265_UNIT_CONTINUES},
        {"slice flag not yet arrived", {0x02, 0x01, 0}, 2, true, H265_UNIT_NEEDS_BYTES},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(PlaceOfH265Unit(c.bytes, c.available, c.pictureSeen), c.place);
    }
}

}  // namespace
