// The H.265 sample entry: an hvcC record from the first parameter sets of
// the stream, and hev1 without complete arrays once the sets change.
#include <gtest/gtest.h>

#include "mp4_mux_fixture.h"
#include "support/h265_media.h"

using namespace mp4test;

namespace {

constexpr uint32_t kH265 = 40;

std::vector<vtest::H265AccessUnit> Units(int width, int height)
{
    vtest::H265Options o;
    o.width = width;
    o.height = height;
    o.frames = 4;
    o.gop = 2;
    return vtest::SplitH265AccessUnits(vtest::MakeH265(o));
}

// The NAL unit heads of the record's arrays, in order.
std::vector<uint8_t> ArrayHeads(const Bytes& hvcC)
{
    std::vector<uint8_t> heads;
    size_t pos = 23;
    for (uint32_t a = 0; a < hvcC.at(22); ++a) {
        heads.push_back(hvcC.at(pos));
        const size_t length = static_cast<size_t>(hvcC.at(pos + 3)) << 8 | hvcC.at(pos + 4);
        pos += 5 + length;
    }
    EXPECT_EQ(pos, hvcC.size());
    return heads;
}

class Mp4HevcEntryTest : public Mp4MuxTest {};

TEST_F(Mp4HevcEntryTest, RecordFromTheStreamsParameterSets)
{
    const auto units = Units(320, 240);
    ASSERT_EQ(units.size(), 4u);
    for (size_t i = 0; i < units.size(); ++i)
        ASSERT_EQ(Video(units[i].bytes, i % 2 == 0 ? 0 : 1, kH265, 25, 320, 240), 0);
    End();
    const Bytes hvcC = Content("hvc1/hvcC");
    ASSERT_GT(hvcC.size(), 23u);
    EXPECT_EQ(hvcC[0], 1);           // configurationVersion
    EXPECT_EQ(hvcC[1], 0x01);        // profile space 0, Main tier, Main profile
    EXPECT_EQ(hvcC[21] & 3, 3);      // four-byte unit lengths
    EXPECT_EQ(hvcC[16] & 3, 1);      // 4:2:0
    EXPECT_EQ(ArrayHeads(hvcC), (std::vector<uint8_t>{0xA0, 0xA1, 0xA2}));  // complete VPS, SPS, PPS
}

TEST_F(Mp4HevcEntryTest, ChangedParameterSetsMakeTheEntryHev1)
{
    // A stream that changes its picture size at the third key frame.
    const auto first = Units(320, 240);
    const auto second = Units(160, 128);
    ASSERT_EQ(first.size(), 4u);
    ASSERT_EQ(second.size(), 4u);
    for (size_t i = 0; i < 4; ++i)
        ASSERT_EQ(Video(first[i].bytes, i % 2 == 0 ? 0 : 1, kH265, 25, 320, 240), 0);
    for (size_t i = 0; i < 4; ++i)
        ASSERT_EQ(Video(second[i].bytes, i % 2 == 0 ? 0 : 1, kH265, 25, 320, 240), 0);
    End();
    EXPECT_EQ(vtest::FindMp4Box(m_boxes, "hvc1/hvcC", 0), nullptr) << vtest::DumpMp4Boxes(m_boxes);
    const Bytes hvcC = Content("hev1/hvcC");
    ASSERT_GT(hvcC.size(), 23u);
    EXPECT_EQ(ArrayHeads(hvcC), (std::vector<uint8_t>{0x20, 0x21, 0x22}));
}

}  // namespace
