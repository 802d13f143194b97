/*
 * Encodes short H.264 streams from a table of options, splits them into access units and compares
 * what the analyser reports with the geometry and rate each case lists. The tests differ in what a
 * stream object gets to see: a fresh one for each unit, so nothing carries over; one for the whole
 * sequence, so parameter sets have to persist; or two units in a single buffer. Geometry is
 * checked by one shared helper, and diagnostic text is compared exactly, so an unexpected message
 * fails a test even when the call succeeds.
 */
#include <gtest/gtest.h>

#include <memory>

#include "h264_builders.h"
#include "support/media.h"

namespace {

using namespace h264test;

// Closes the stream through its own API when the pointer goes out of scope, which also covers a
// failed ASSERT, since that returns from the test early.
struct StreamDeleter {
    void operator()(H264Stream* s) const { H264_Stream_Close(s); }
};
using StreamPtr = std::unique_ptr<H264Stream, StreamDeleter>;

struct RealCase {
    const char* name;
    vtest::H264Options options;
    int32_t width;
    int32_t height;
    int32_t codedHeight;
    int32_t frameRate;
};

vtest::H264Options Options(const char* profile, int width, int height, const char* rate, bool interlaced, int slices,
                           const std::string& extra = "")
{
    vtest::H264Options o;
    o.profile = profile;
    o.width = width;
    o.height = height;
    o.rate = rate;
    // Six frames with a key frame interval of 3 keep the streams short while giving both key and
    // predicted frames, which the fresh-stream test tells apart.
    o.frames = 6;
    o.gop = 3;
    o.interlaced = interlaced;
    o.slices = slices;
    o.extra = "ref=2:subme=1:me=dia:trellis=0" + (extra.empty() ? "" : ":" + extra);
    return o;
}

// GoogleTest finds this by argument-dependent lookup and prints the case name instead of the bytes
// of the struct.
void PrintTo(const RealCase& c, std::ostream* os)
{
    *os << c.name;
}

class H264RealStreams : public testing::TestWithParam<RealCase> {};

void ExpectGeometry(const Outcome& o, const RealCase& c)
{
    EXPECT_EQ(o.info.width, c.width);
    EXPECT_EQ(o.info.height, c.height);
    // Rounded up to whole macroblocks of 16. The coded height is listed per case instead: 1080
    // lines become 1088, and 360 become 368.
    EXPECT_EQ(o.info.codedPicWidth, (c.width + 15) / 16 * 16);
    EXPECT_EQ(o.info.codedPicHeight, c.codedHeight);
    EXPECT_EQ(o.info.frameRate, c.frameRate);
    EXPECT_EQ(o.info.pictureStructure, 3);
}

TEST_P(H264RealStreams, EachKeyFrameOnAFreshStream)
{
    const RealCase& c = GetParam();
    std::vector<vtest::Bytes> units = vtest::SplitAccessUnits(vtest::MakeH264(c.options));
    ASSERT_EQ(units.size(), 6u);
    for (size_t k = 0; k < units.size(); ++k) {
        StreamPtr stream(H264_Stream_Open());
        Outcome o = Analyse(stream.get(), units[k]);
        // Type 5 is an IDR slice. Only such a unit has to succeed alone, so it must bring its own
        // parameter sets.
        if (vtest::HasNalType(units[k], 5)) {
            ASSERT_EQ(o.rc, 0) << "unit " << k << o.output;
            EXPECT_EQ(o.output, "");
            EXPECT_EQ(o.info.noSps, 0);
            EXPECT_GT(o.info.spsLength, 4);
            EXPECT_GT(o.info.ppsLength, 1);
            ExpectGeometry(o, c);
        } else {
            // A predicted frame names parameter sets this stream never saw.
            EXPECT_EQ(o.rc, -1) << "unit " << k;
            EXPECT_EQ(o.output, "");
        }
    }
}

TEST_P(H264RealStreams, AllFramesOnOneStream)
{
    const RealCase& c = GetParam();
    std::vector<vtest::Bytes> units = vtest::SplitAccessUnits(vtest::MakeH264(c.options));
    ASSERT_EQ(units.size(), 6u);
    StreamPtr stream(H264_Stream_Open());
    for (size_t k = 0; k < units.size(); ++k) {
        Outcome o = Analyse(stream.get(), units[k]);
        ASSERT_EQ(o.rc, 0) << "unit " << k << o.output;
        EXPECT_EQ(o.output, "");
        // A unit without an SPS (type 7) sets noSps, yet the geometry check below must still hold
        // from the set the stream kept.
        EXPECT_EQ(o.info.noSps, vtest::HasNalType(units[k], 7) ? 0 : 1);
        EXPECT_EQ(o.info.scanEnd, static_cast<int32_t>(units[k].size() - 3));
        ExpectGeometry(o, c);
    }
}

TEST_P(H264RealStreams, TwoFramesInOneBufferStopAtTheSecond)
{
    const RealCase& c = GetParam();
    std::vector<vtest::Bytes> units = vtest::SplitAccessUnits(vtest::MakeH264(c.options));
    ASSERT_GE(units.size(), 2u);
    StreamPtr stream(H264_Stream_Open());
    Outcome o = Analyse(stream.get(), Concat({units[0], units[1]}));
    ASSERT_EQ(o.rc, 0) << o.output;
    // The call succeeds and still leaves a message, unlike the other tests, where the output must
    // be empty.
    EXPECT_EQ(o.output, "nal_unit_type (9) should precede the VCL NAL\n");
    // The second unit opens with a four-byte start code; the scan stops at its three-byte part.
    EXPECT_EQ(o.info.scanEnd, static_cast<int32_t>(units[0].size() + 1));
    ExpectGeometry(o, c);
}

const RealCase kRealCases[] = {
    // 25 fps gives the VUI timing 50/1.
    {"baseline_cif", Options("baseline", 352, 288, "25", false, 1), 352, 288, 288, 25},
    {"main_1080p50", Options("main", 1920, 1080, "50", false, 1), 1920, 1080, 1088, 50},
    // libx264 writes two ticks per frame: 30000/1001 fps gives the VUI timing 60000/1001.
    {"high_1080i_ntsc", Options("high", 1920, 1080, "30000/1001", true, 1), 1920, 1080, 1088, 29},
    {"main_576i_slices", Options("main", 720, 576, "25", true, 4), 720, 576, 576, 25},
    {"main_hrd", Options("main", 640, 480, "25", false, 1, "bitrate=1500:vbv-maxrate=2000:vbv-bufsize=2000:nal-hrd=vbr"),
     640, 480, 480, 25},
    {"high_360p_slices", Options("high", 640, 360, "60000/1001", false, 3), 640, 360, 368, 59},
};

// The names become part of the test names, so they may hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Made, H264RealStreams, testing::ValuesIn(kRealCases),
                         [](const testing::TestParamInfo<RealCase>& info) { return std::string(info.param.name); });

}  // namespace
