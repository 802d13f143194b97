// Transport and program streams as cameras and GStreamer write them: PES
// packets that hold a picture, a NAL unit or a slice, leading pictures
// stamped by PTS alone, and several programs. Each goes to
// MP4, FLV and ASF and is read back by ffprobe and ffmpeg.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "api_convert.h"
#include "support/readers.h"
#include "support/test_env.h"
#include "vintrel/vintrel.h"

namespace {

using vtest::Bytes;

constexpr int kFrames = 150;
constexpr double kSeconds = 5.0;  // 150 pictures at 30 per second

struct Division {
    const char* name;
    const char* encoder;    // x264enc properties besides bframes
    const char* alignment;  // what h264parse hands the multiplexer
    const char* muxer;      // and the multiplexer with its file's extension
    const char* extension;
    int reorderFrames;      // how many periods the first picture is shown after its decoding
};

const Division kDivisions[] = {
    {"pes_per_picture", "bframes=0", "au", "mpegtsmux", ".ts", 0},
    {"pes_per_nal_unit", "bframes=0", "nal", "mpegtsmux", ".ts", 0},
    // four slices a picture, each in a PES of its own
    {"pes_per_slice", "bframes=0 sliced-threads=true threads=4", "nal", "mpegtsmux", ".ts", 0},
    // B-frames: the first two pictures, whose DTS would lie before zero,
    // carry their PTS alone
    {"leading_pts_only", "bframes=2", "au", "mpegpsmux", ".ps", 2},
};

// The GStreamer-made input of a division, under the build folder (one file
// per test, as CTest runs them side by side); empty when GStreamer could not
// make it.
std::string MakeInput(const Division& d, const std::string& forTest)
{
    const std::string path = vtest::ScratchDir("camera_streams") + "/" + d.name + "_" + forTest + d.extension;
    const std::string pipeline =
        "gst-launch-1.0 -q videotestsrc num-buffers=" + std::to_string(kFrames) +
        " ! video/x-raw,format=I420,width=320,height=240,framerate=30/1 ! x264enc key-int-max=30 " + d.encoder +
        " ! h264parse ! video/x-h264,alignment=" + d.alignment + " ! " + d.muxer + " ! filesink location=" +
        vtest::Quote(path);
    if (vtest::Run(pipeline) != 0)
        return "";
    return path;
}

struct Target {
    const char* name;
    int32_t type;
    const char* extension;
    bool editList;  // presents from the first picture shown, not the first decoded
};

const Target kTargets[] = {
    {"mp4", VT_CONTAINER_MP4_FILE, ".mp4", true},
    {"flv", VT_CONTAINER_FLV_FILE, ".flv", false},
    {"asf", VT_CONTAINER_ASF_FILE, ".asf", false},
};

struct DivisionCase {
    Division division;
    Target target;
};

void PrintTo(const DivisionCase& c, std::ostream* os)
{
    *os << c.division.name << "_" << c.target.name;
}

class PesDivisionTest : public ::testing::TestWithParam<DivisionCase> {};

// However the PES packets divide the pictures, the output holds every
// picture once, decodes cleanly and lasts as long as the input.
TEST_P(PesDivisionTest, EveryPictureOnceAtItsTime)
{
    const DivisionCase& c = GetParam();
    const std::string source = MakeInput(c.division, c.target.name);
    ASSERT_FALSE(source.empty()) << "GStreamer did not make the input";
    const vtest::ProbeReport input = vtest::ProbeOutput(source);
    ASSERT_TRUE(input.ok) << input.raw;
    ASSERT_NE(input.Find("video"), nullptr);
    ASSERT_EQ(input.Find("video")->frames, kFrames) << input.raw;

    Bytes bytes;
    ASSERT_TRUE(vtest::ReadFile(source, &bytes));
    const std::string out = vtest::ScratchDir("camera_streams") + "/" + c.division.name + c.target.extension;
    ASSERT_TRUE(vtest::ConvertThroughApi(c.target.type, 0, vtest::Delivery::File, bytes, out));
    const vtest::ProbeReport probe = vtest::ProbeOutput(out);
    ASSERT_TRUE(probe.ok) << probe.raw;
    const vtest::ProbedStream* video = probe.Find("video");
    ASSERT_NE(video, nullptr) << probe.raw;
    EXPECT_EQ(video->packets, kFrames) << "one sample per picture";
    EXPECT_EQ(video->frames, kFrames);
    // Without an edit list the pictures are shown as late as the first one is.
    const double lead = c.target.editList ? 0.0 : c.division.reorderFrames / 30.0;
    EXPECT_NEAR(video->lastEnd, kSeconds + lead, 1.0 / 30 + 1e-3) << probe.raw;
    // ffmpeg reads ASF's presentation times as decoding times, and so
    // complains of every reordered picture; the other readers decode it.
    if (c.target.type == VT_CONTAINER_ASF_FILE && c.division.reorderFrames > 0)
        return;
    int status = 0;
    EXPECT_EQ(vtest::DecodeErrors(out, &status), "");
    EXPECT_EQ(status, 0);
}

std::vector<DivisionCase> DivisionCases()
{
    std::vector<DivisionCase> cases;
    for (const Division& d : kDivisions) {
        for (const Target& t : kTargets)
            cases.push_back({d, t});
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Gstreamer, PesDivisionTest, ::testing::ValuesIn(DivisionCases()),
                         [](const ::testing::TestParamInfo<DivisionCase>& info) {
                             return std::string(info.param.division.name) + "_" + info.param.target.name;
                         });

// Two programs by ffmpeg: 320 x 240 video with AAC as program 5, 176 x 144
// video as program 9, the second program's map written last; one file per
// test, as CTest runs them side by side.
std::string TwoPrograms(const std::string& forTest)
{
    const std::string path = vtest::ScratchDir("camera_streams") + "/two_programs_" + forTest + ".ts";
    const std::string command =
        "ffmpeg -v error -y -f lavfi -i testsrc=size=320x240:rate=25 -f lavfi -i testsrc2=size=176x144:rate=15 "
        "-f lavfi -i sine=frequency=440:sample_rate=48000 -t 3 -map 0:v -map 2:a -map 1:v -c:v libx264 "
        "-pix_fmt yuv420p -g 25 -bf 0 -c:a aac -program program_num=5:st=0:st=1 -program program_num=9:st=2 " +
        vtest::Quote(path);
    return vtest::Run(command) == 0 ? path : "";
}

// The first program of the table is converted, the same one ffmpeg's
// `-map 0:p:5` takes; probe lists both and reads the one it is asked for.
TEST(ProgramsTest, TheFirstProgramIsConvertedAndProbeListsThemAll)
{
    const std::string source = TwoPrograms("first");
    ASSERT_FALSE(source.empty()) << "ffmpeg did not make the input";
    const std::string first = vtest::ScratchDir("camera_streams") + "/program_5.ts";
    ASSERT_EQ(vtest::Run("ffmpeg -v error -y -i " + vtest::Quote(source) + " -map 0:p:5 -c copy " +
                         vtest::Quote(first)),
              0);
    const vtest::ProbeReport expected = vtest::ProbeOutput(first);
    ASSERT_TRUE(expected.ok && expected.Find("video") && expected.Find("audio")) << expected.raw;

    Bytes bytes;
    ASSERT_TRUE(vtest::ReadFile(source, &bytes));
    const std::string out = vtest::ScratchDir("camera_streams") + "/two_programs.mp4";
    ASSERT_TRUE(vtest::ConvertThroughApi(VT_CONTAINER_MP4_FILE, 0, vtest::Delivery::File, bytes, out));
    const vtest::ProbeReport probe = vtest::ProbeOutput(out);
    ASSERT_TRUE(probe.ok) << probe.raw;
    const vtest::ProbedStream* video = probe.Find("video");
    ASSERT_NE(video, nullptr) << probe.raw;
    EXPECT_EQ(video->width, 320);
    EXPECT_EQ(video->frames, expected.Find("video")->frames);
    ASSERT_NE(probe.Find("audio"), nullptr) << probe.raw;

    std::string listing;
    ASSERT_EQ(vtest::Run(std::string(VT_CLI_PATH) + " probe --json --program 9 " + vtest::Quote(source) +
                             " | grep -v '\"kind\":\"frame\"'",
                         &listing),
              0);
    EXPECT_NE(listing.find("{\"kind\":\"program\",\"number\":5,\"mapPid\":4096,\"selected\":false,"), std::string::npos)
        << listing;
    EXPECT_NE(listing.find("{\"kind\":\"program\",\"number\":9,\"mapPid\":4097,\"selected\":true,"), std::string::npos)
        << listing;
    // Program 9 holds 3 s of video at 15 per second and no audio.
    EXPECT_NE(listing.find("\"audio\":0"), std::string::npos) << listing;
    EXPECT_NE(listing.find("\"video\":45"), std::string::npos) << listing;
}

// The option "program" and the tool's --program convert another program,
// as ffmpeg's -map 0:p:9 takes it; a number that is none is refused, and
// one the stream does not have is named in a warning.
TEST(ProgramsTest, TheChosenProgramIsConverted)
{
    const std::string source = TwoPrograms("chosen");
    ASSERT_FALSE(source.empty()) << "ffmpeg did not make the input";
    const std::string dir = vtest::ScratchDir("camera_streams");
    const std::string ninth = dir + "/program_9.ts";
    ASSERT_EQ(vtest::Run("ffmpeg -v error -y -i " + vtest::Quote(source) + " -map 0:p:9 -c copy " +
                         vtest::Quote(ninth)),
              0);
    const vtest::ProbeReport expected = vtest::ProbeOutput(ninth);
    ASSERT_TRUE(expected.ok && expected.Find("video")) << expected.raw;

    Bytes bytes;
    ASSERT_TRUE(vtest::ReadFile(source, &bytes));
    const std::string api = dir + "/program_9_api.mp4";
    VT_HANDLE handle = nullptr;
    ASSERT_EQ(VT_OpenFile(VT_CONTAINER_MP4_FILE, api.c_str(), 1, &handle), VT_OK);
    EXPECT_EQ(VT_SetOption(handle, "program", "0"), VT_ERR_OPTION_VALUE);
    EXPECT_EQ(VT_SetOption(handle, "program", "65536"), VT_ERR_OPTION_VALUE);
    EXPECT_EQ(VT_SetOption(handle, "program", "9"), VT_OK);
    vtest::FeedAndClose(handle, bytes);

    const std::string cli = dir + "/program_9_cli.mp4";
    std::string log;
    ASSERT_EQ(vtest::Run(std::string(VT_CLI_PATH) + " convert -q -y --program 9 " + vtest::Quote(source) + " -o " +
                             vtest::Quote(cli),
                         &log),
              0)
        << log;
    for (const std::string& out : {api, cli}) {
        SCOPED_TRACE(out);
        const vtest::ProbeReport probe = vtest::ProbeOutput(out);
        ASSERT_TRUE(probe.ok) << probe.raw;
        const vtest::ProbedStream* video = probe.Find("video");
        ASSERT_NE(video, nullptr) << probe.raw;
        EXPECT_EQ(video->width, 176);
        EXPECT_EQ(video->frames, expected.Find("video")->frames);
        EXPECT_EQ(probe.Find("audio"), nullptr) << "program 9 has no audio";
    }

    // A program the tables do not name writes nothing, and the warning says
    // which programs there are.
    const std::string none = dir + "/program_7_cli.mp4";
    log.clear();
    EXPECT_EQ(vtest::Run(std::string(VT_CLI_PATH) + " convert -y --program 7 " + vtest::Quote(source) + " -o " +
                             vtest::Quote(none),
                         &log),
              4);
    EXPECT_NE(log.find("program 7 is not in the transport stream; its programs: 5, 9"), std::string::npos) << log;
}

#if VT_LONG_RECORDING_TESTS
// An hour at 30000/1001, made cheaply: one short GOP repeated by ffmpeg with
// its stamps rewritten. A whole-number rate would put the last picture two
// minutes off; counted at the exact rate it lands within a millisecond of
// its time in every container.
TEST(LongRecordingTest, TheLastPictureOfAnHourIsOnTime)
{
    const std::string dir = vtest::ScratchDir("camera_streams");
    const std::string gop = dir + "/ntsc_gop.ts";
    const std::string hour = dir + "/ntsc_hour.ts";
    ASSERT_EQ(vtest::Run("ffmpeg -v error -y -f lavfi -i testsrc=size=160x120:rate=30000/1001 -t 2.002 -c:v libx264 "
                         "-pix_fmt yuv420p -g 60 -bf 0 -x264-params scenecut=0 -f mpegts " +
                         vtest::Quote(gop)),
              0);
    ASSERT_EQ(vtest::Run("ffmpeg -v error -y -stream_loop 1799 -i " + vtest::Quote(gop) + " -c copy -f mpegts " +
                         vtest::Quote(hour)),
              0);
    const std::vector<vtest::ProbedPacket> source = vtest::ProbePackets(hour, "video");
    ASSERT_EQ(source.size(), 108000u) << "60 pictures, 1800 times";
    const double last = (static_cast<double>(source.size()) - 1) * 1001 / 30000;
    Bytes bytes;
    ASSERT_TRUE(vtest::ReadFile(hour, &bytes));
    for (const Target& t : kTargets) {
        SCOPED_TRACE(t.name);
        const std::string out = dir + "/ntsc_hour" + t.extension;
        ASSERT_TRUE(vtest::ConvertThroughApi(t.type, 0, vtest::Delivery::File, bytes, out));
        const std::vector<vtest::ProbedPacket> packets = vtest::ProbePackets(out, "video");
        ASSERT_EQ(packets.size(), source.size());
        // ASF gives no presentation times here; without reordering the
        // decoding times are the same.
        auto time = [](const vtest::ProbedPacket& p) { return p.pts >= 0 ? p.pts : p.dts; };
        double latest = time(packets.front());
        for (const vtest::ProbedPacket& p : packets)
            latest = std::max(latest, time(p));
        EXPECT_NEAR(latest - time(packets.front()), last, 0.001);
    }
}
#endif

}  // namespace
