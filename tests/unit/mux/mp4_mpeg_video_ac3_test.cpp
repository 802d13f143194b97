// The sample entries of MPEG-1/2 video and AC-3: mp4v with the object type
// of the profile and the sequence headers as configuration (the samples keep
// them), and ac-3 with the dac3 fields of the first sync frame.
#include <gtest/gtest.h>

#include "media/frame_info.h"
#include "mp4_mux_fixture.h"
#include "support/mpeg_video_builder.h"

using namespace mp4test;
using vtest::Concat;

namespace {

// One stream and the entry expected of it. The headers open the key frame and must come back
// unchanged as the configuration in esds. The name ends the test's name, so it must be unique and
// hold only letters, digits and underscores.
struct MpegVideoCase {
    const char* name;
    uint32_t codec;
    Bytes headers;
    uint8_t objectType;
};

void PrintTo(const MpegVideoCase& c, std::ostream* os)
{
    *os << c.name;
}

class Mp4MpegVideoTest : public Mp4MuxTest, public ::testing::WithParamInterface<MpegVideoCase> {};

TEST_P(Mp4MpegVideoTest, ObjectTypeAndSequenceHeaders)
{
    const MpegVideoCase& c = GetParam();
    const Bytes key =
        Concat({c.headers, vtest::MpegGroupHeader(), vtest::MpegPictureHeader(0, 1), vtest::MpegSlice(1)});
    const Bytes next = Concat({vtest::MpegPictureHeader(1, 2), vtest::MpegSlice(1)});
    ASSERT_EQ(Video(key, 0, c.codec), 0);
    ASSERT_EQ(Video(next, 1, c.codec), 0);
    End();
    const Bytes esds = Content("mp4v/esds");
    ASSERT_GT(esds.size(), 35u);
    // Position 17 follows 4 bytes of version and flags, the ES descriptor (5 of head, 3 of fields)
    // and the 5-byte head of the decoder configuration.
    EXPECT_EQ(esds[17], c.objectType);
    ASSERT_EQ(esds[30], 0x05);
    // The length is spread over four bytes, seven bits each and high bits first; 80 80 80 16 in
    // hex would be 22.
    const uint32_t size = (esds[31] & 0x7F) << 21 | (esds[32] & 0x7F) << 14 | (esds[33] & 0x7F) << 7 | esds[34];
    ASSERT_EQ(size, c.headers.size());
    EXPECT_EQ(Bytes(esds.begin() + 35, esds.begin() + 35 + static_cast<long>(size)), c.headers);
    const std::vector<uint64_t> sizes = vtest::Mp4TableEntries(Content("stbl/stsz"), 8, 4);
    ASSERT_EQ(sizes.size(), 2u);
    EXPECT_EQ(sizes[0], key.size()) << "the key frame keeps its headers";
}

// The profile in the extension picks the MPEG-2 object type: 0x48 is Main and gives 0x61, 0x58 is
// Simple and gives 0x60.
INSTANTIATE_TEST_SUITE_P(
    Profiles, Mp4MpegVideoTest,
    ::testing::Values(MpegVideoCase{"mpeg2_main", ENC_MPEG2_VIDEO,
                                    Concat({vtest::MpegSequenceHeader(720, 576), vtest::MpegSequenceExtension(0x48)}),
                                    0x61},
                      MpegVideoCase{"mpeg2_simple", ENC_MPEG2_VIDEO,
                                    Concat({vtest::MpegSequenceHeader(352, 288), vtest::MpegSequenceExtension(0x58)}),
                                    0x60},
                      MpegVideoCase{"mpeg1", ENC_MPEG1_VIDEO, vtest::MpegSequenceHeader(352, 288), 0x6A}),
    [](const ::testing::TestParamInfo<MpegVideoCase>& info) { return std::string(info.param.name); });

// fscod 0, bsid 8, bsmod 0, acmod 2, lfeon 1, bit_rate_code 8 (128 kbit/s).
TEST_F(Mp4MuxTest, Ac3EntryWithDac3)
{
    // Byte 4 holds fscod 0 and frame size code 16, half of which is bit_rate_code 8; at 48 kHz
    // that makes 512 bytes, hence the resize. 0x44 is acmod 2, two surround bits of 0, then lfeon
    // 1.
    Bytes frame = {0x0B, 0x77, 0, 0, 0x10, 0x40, 0x44, 0x00};
    frame.resize(512, 0x55);
    // Audio is kept only once a video key frame has made its track.
    ASSERT_EQ(Video(Concat({vtest::MpegSequenceHeader(352, 288), vtest::MpegGroupHeader(),
                            vtest::MpegPictureHeader(0, 1), vtest::MpegSlice(1)}),
                    0, ENC_MPEG1_VIDEO),
              0);
    ASSERT_EQ(Audio(Concat({frame, frame}), ENC_AC3, 48000, 3), 0);
    End();
    const Bytes entry = Content("stsd/ac-3");
    // 28 bytes of audio entry fields, then the dac3 box with 8 bytes of header and 3 of content.
    ASSERT_EQ(entry.size(), 28u + 11);
    EXPECT_EQ(entry[17], 3);  // channels
    EXPECT_EQ((entry[24] << 8 | entry[25]), 48000);
    EXPECT_EQ(Bytes(entry.begin() + 32, entry.begin() + 36), (Bytes{'d', 'a', 'c', '3'}));
    const uint32_t dac3 = entry[36] << 16 | entry[37] << 8 | entry[38];
    EXPECT_EQ(dac3, 0u << 22 | 8u << 17 | 0u << 14 | 2u << 11 | 1u << 10 | 8u << 5);
    const std::vector<uint64_t> sizes = vtest::Mp4TableEntries(Content("stbl/stsz", 1), 8, 4);
    EXPECT_EQ(sizes, (std::vector<uint64_t>{512, 512})) << "one sample per sync frame";
}

}  // namespace
