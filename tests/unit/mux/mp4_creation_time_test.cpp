// The movie's creation time is the recorder's date of its first sample,
// carried in MuxFrame's wallClock; MP4 and fragmented MP4 alike.
#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <vector>

#include "media/frame_info.h"
#include "mp4_mux_fixture.h"
#include "support/container_readers.h"

namespace {

using mp4test::AdtsFrame;
using mp4test::H264Unit;
using vtest::Bytes;

constexpr int64_t kSeconds1904To1970 = 2082844800;

struct DatedFrame {
    bool video;
    bool key;
    uint32_t wallClock;
};

struct DateCase {
    const char* what;
    std::vector<DatedFrame> frames;
    uint32_t expected;  // 0: the time of the conversion
};

void PrintTo(const DateCase& c, std::ostream* os)
{
    *os << c.what;
}

// Creation and modification time of every mvhd, tkhd and mdhd, since 1970.
std::vector<int64_t> Dates(const Bytes& image)
{
    std::vector<int64_t> dates;
    for (const vtest::Mp4Box& box : vtest::ParseMp4Boxes(image)) {
        if (box.type != "mvhd" && box.type != "tkhd" && box.type != "mdhd")
            continue;
        const Bytes content = vtest::Mp4BoxContent(image, box);
        const int64_t created = static_cast<int64_t>(vtest::ReadBE(content, 4, 4));
        EXPECT_EQ(static_cast<int64_t>(vtest::ReadBE(content, 8, 4)), created) << box.path;
        dates.push_back(created - kSeconds1904To1970);
    }
    return dates;
}

class Mp4CreationTimeTest : public ::testing::TestWithParam<std::tuple<uint32_t, DateCase>> {};

TEST_P(Mp4CreationTimeTest, TheFirstSampleDatesTheMovie)
{
    const uint32_t type = std::get<0>(GetParam());
    const DateCase& c = std::get<1>(GetParam());
    vtest::OutputCapture capture;
    MuxParams params = capture.Params();
    MuxHandle muxer = Mux_Create(type, &params);
    ASSERT_NE(muxer, nullptr);
    ASSERT_EQ(Mux_Start(muxer, 0), MUX_OK);
    const Bytes key = H264Unit(0x65, 200);
    const Bytes other = H264Unit(0x41, 80);
    const Bytes adts = AdtsFrame(60, 8, 1);
    for (const DatedFrame& f : c.frames) {
        MuxFrame frame = f.video ? vtest::VideoFrame(f.key ? key : other, f.key ? VIDEO_INTRA : VIDEO_PREDICTED, 4)
                                 : vtest::AudioFrame(adts, 16000, 26, 16, 1);
        frame.wallClock = f.wallClock;
        ASSERT_EQ(Mux_InputFrame(muxer, &frame), MUX_OK);
    }
    ASSERT_EQ(Mux_End(muxer, 0), MUX_OK);
    Mux_Destroy(muxer);
    const std::vector<int64_t> dates = Dates(capture.image);
    // mvhd, and tkhd and mdhd of the video and the audio track.
    ASSERT_EQ(dates.size(), 5u);
    for (int64_t date : dates) {
        if (c.expected != 0)
            EXPECT_EQ(date, c.expected);
        else
            EXPECT_NEAR(static_cast<double>(date), static_cast<double>(std::time(nullptr)), 60.0);
    }
}

const DateCase kCases[] = {
    // Audio before the first key frame makes no sample and dates nothing.
    {"audio_before_video_is_not_the_first_sample",
     {{false, false, 1000000000}, {true, true, 1709276400}, {true, false, 1709276401}, {false, false, 1709276401}},
     1709276400},
    // The audio track, made later, takes the movie's date too.
    {"later_track_takes_the_date", {{true, true, 1709276400}, {true, false, 1709276460}, {false, false, 1709276460}},
     1709276400},
    // A first sample without a date leaves the time of the conversion.
    {"undated_first_sample", {{true, true, 0}, {true, false, 1709276401}, {false, false, 1709276401}}, 0},
};

INSTANTIATE_TEST_SUITE_P(Dates, Mp4CreationTimeTest,
                         ::testing::Combine(::testing::Values(MUX_TYPE_MP4, MUX_TYPE_FMP4),
                                            ::testing::ValuesIn(kCases)),
                         [](const ::testing::TestParamInfo<std::tuple<uint32_t, DateCase>>& info) {
                             return std::string(std::get<0>(info.param) == MUX_TYPE_MP4 ? "mp4_" : "fmp4_") +
                                    std::get<1>(info.param).what;
                         });

}  // namespace
