// The AVC configuration record both muxers write, and the rule each keeps for
// which parameter sets go into it.
#include "mux/common/avc_config.h"

#include <gtest/gtest.h>

#include <vector>

#include "media/frame_info.h"
#include "mux/common/byte_sink.h"
#include "mux/flv/flv_muxer.h"
#include "output_capture.h"
#include "support/bit_writer.h"
#include "support/mp4_boxes.h"
#include "support/test_env.h"

namespace {

using vtest::Bytes;
using vtest::Concat;

TEST(AvcConfig, RecordLayout)
{
    const Bytes sps = {0x67, 0x4D, 0x40, 0x1E, 0xAA};
    const Bytes pps = {0x68, 0xEE, 0x3C, 0x80};
    struct Case {
        const char* name;
        AvcConfigRecord record;
        Bytes expected;
    } cases[] = {
        {"fixed, one of each",
         {1, 0x4D, 0x40, 0x1E, 1, sps.data(), 5, 1, pps.data(), 4},
         Concat({{1, 0x4D, 0x40, 0x1E, 0xFF, 0xE1, 0, 5}, sps, {1, 0, 4}, pps})},
        // FLV before both sets were seen: kept bytes with zero counts
        {"not fixed, SPS kept",
         {0, 0, 0, 0, 0, sps.data(), 5, 0, nullptr, 0},
         Concat({{0, 0, 0, 0, 0xFF, 0xE0, 0, 5}, sps, {0, 0, 0}})},
        // MP4 without parameter sets: its defaults, no bytes
        {"empty", {1, 77, 0x40, 30, 0, nullptr, 0, 0, nullptr, 0}, {1, 77, 0x40, 30, 0xFF, 0xE0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(AvcConfigSize(c.record), c.expected.size()) << c.name;
        Bytes written(c.expected.size());
        CByteSink out(written.data(), written.size());
        PutAvcConfig(out, c.record);
        EXPECT_FALSE(out.Overflow()) << c.name;
        EXPECT_EQ(out.Position(), c.expected.size()) << c.name;
        EXPECT_EQ(written, c.expected) << c.name;
    }
}

// Streams of the High profiles beyond 8-bit 4:2:0 carry their chroma format
// and bit depths in the record; 8-bit 4:2:0 and the other profiles do not.
TEST(AvcConfig, FormatFieldsBeyondEightBitFourTwoZero)
{
    struct Case {
        const char* name;
        uint8_t profile;
        uint32_t chroma, lumaMinus8, chromaMinus8;
        bool fields;
    };
    const Case cases[] = {
        {"High, 8-bit 4:2:0", 100, 1, 0, 0, false},
        {"High 4:4:4 Predictive", 244, 3, 0, 0, true},
        {"High 10", 110, 1, 2, 2, true},
        {"High 4:2:2, 10-bit luma only", 122, 2, 2, 0, true},
        // Main codes no format: the bits after the id are other fields
        {"Main", 77, 3, 2, 2, false},
    };
    for (const Case& c : cases) {
        vtest::BitWriter w;
        w.Ue(0).Ue(c.chroma);
        if (c.chroma == 3)
            w.Flag(false);  // separate_colour_plane_flag
        w.Ue(c.lumaMinus8).Ue(c.chromaMinus8).Flag(false).Ue(0).TrailingBits();
        const Bytes sps = Concat({{0x67, c.profile, 0x00, 30}, vtest::AddEmulationPrevention(w.Bytes())});
        AvcConfigRecord record{1, c.profile, 0, 30, 1, sps.data(), static_cast<uint16_t>(sps.size()), 0, nullptr, 0};
        SetAvcFormatFields(&record);
        Bytes written(AvcConfigSize(record));
        CByteSink out(written.data(), written.size());
        PutAvcConfig(out, record);
        EXPECT_FALSE(out.Overflow()) << c.name;
        const Bytes tail(written.end() - 4, written.end());
        if (c.fields) {
            EXPECT_EQ(written.size(), 11 + sps.size() + 4) << c.name;
            EXPECT_EQ(tail, Bytes({static_cast<uint8_t>(0xFC | c.chroma), static_cast<uint8_t>(0xF8 | c.lumaMinus8),
                                   static_cast<uint8_t>(0xF8 | c.chromaMinus8), 0}))
                << c.name;
        } else {
            EXPECT_EQ(written.size(), 11 + sps.size()) << c.name;
        }
    }
}

// Two key frames with different parameter sets, then the end.
Bytes Feed(uint32_t muxType, const Bytes& first, const Bytes& second)
{
    vtest::OutputCapture capture;
    MuxParams params = capture.Params();
    MuxHandle muxer = Mux_Create(muxType, &params);
    EXPECT_EQ(Mux_Start(muxer, 0), MUX_OK);
    for (const Bytes* unit : {&first, &second}) {
        const MuxFrame frame = vtest::VideoFrame(*unit, VIDEO_INTRA, ENC_H264);
        EXPECT_EQ(Mux_InputFrame(muxer, &frame), MUX_OK);
    }
    EXPECT_EQ(Mux_End(muxer, 0), MUX_OK);
    Mux_Destroy(muxer);
    return capture.image;
}

Bytes KeyUnit(const Bytes& sps, const Bytes& pps)
{
    return Concat({{0, 0, 0, 1}, sps, {0, 0, 0, 1}, pps, {0, 0, 0, 1, 0x65, 0x88, 0x84}});
}

TEST(AvcConfig, MuxersKeepTheirOwnParameterSets)
{
    const Bytes mainSps = {0x67, 77, 0x40, 30, 0x95, 0xA0};
    const Bytes mainPps = {0x68, 0xCE, 0x3C, 0x80};
    const Bytes highSps = {0x67, 100, 0x00, 40, 0xAC, 0xD9, 0x40};
    const Bytes highPps = {0x68, 0xEB, 0xE3, 0xCB};
    const Bytes first = KeyUnit(mainSps, mainPps);
    const Bytes second = KeyUnit(highSps, highPps);

    // MP4 writes its record at the end: the last sets, with the profile
    // fields fixed when the first pair was complete.
    const Bytes mp4 = Feed(MUX_TYPE_MP4, first, second);
    const std::vector<vtest::Mp4Box> boxes = vtest::ParseMp4Boxes(mp4);
    const vtest::Mp4Box* avcC = vtest::FindMp4Box(boxes, "avc1/avcC");
    ASSERT_NE(avcC, nullptr) << vtest::DumpMp4Boxes(boxes);
    EXPECT_EQ(vtest::Mp4BoxContent(mp4, *avcC),
              Concat({{1, 77, 0x40, 30, 0xFF, 0xE1, 0, 7}, highSps, {1, 0, 4}, highPps}));

    // FLV writes its sequence header with the first key frame.
    for (uint32_t type : {MUX_TYPE_FLV, MUX_TYPE_FLV_STREAM}) {
        const Bytes flv = Feed(type, first, second);
        const size_t record = CFlvMuxer::kHeadSize + CFlvMuxer::kMetaTagSize + 11 + 5;
        const Bytes expected = Concat({{1, 77, 0x40, 30, 0xFF, 0xE1, 0, 6}, mainSps, {1, 0, 4}, mainPps});
        ASSERT_GE(flv.size(), record + expected.size());
        EXPECT_EQ(Bytes(flv.begin() + record, flv.begin() + record + expected.size()), expected) << type;
    }
}

}  // namespace
