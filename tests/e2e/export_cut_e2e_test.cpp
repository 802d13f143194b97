// Cutting a window out of a minute-long recording with flashes and beeps at
// known times: by seconds, by [HH:]MM:SS and by the recorder's own clock,
// into every file container. MP4 and fragmented MP4 are shown from the exact
// start, FLV and ASF from the key frame before it; in each, every event of
// the window must show and sound where it was, less that start.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <unistd.h>

#include <functional>
#include <ostream>
#include <string>

#include "support/event_recording.h"
#include "support/export_run.h"
#include "support/readers.h"
#include "support/test_env.h"
#include "vintrel/vintrel.h"

namespace {

using vtest::Bytes;
using vtest::Quote;

// Flash and beep within a frame of where they belong.
constexpr double kEventTolerance = 0.040;
constexpr double kDurationTolerance = 0.1;

std::string Dir()
{
    static const std::string dir = vtest::ScratchDir("export_cut/" + std::to_string(getpid()));
    return dir;
}

std::string InputPath(bool transport)
{
    return vtest::EventInputPath(Dir(), transport);
}

using vtest::ToolRun;

ToolRun Convert(const std::string& args)
{
    return vtest::ConvertWithJson(VT_CLI_PATH, Dir(), args);
}

struct CutCase {
    const char* name;
    bool transport;   // ffmpeg's transport stream instead of the recorder's QRAV
    const char* to;   // --to
    const char* args; // the window
    double start;     // where the window starts, seconds of the recording
    double keyFrame;  // the key frame at or before it
    double end;
};

void PrintTo(const CutCase& c, std::ostream* os)
{
    *os << c.name;
}

bool EdgeExact(const std::string& to)
{
    return to == "mp4" || to == "fmp4";
}

const CutCase kCutCases[] = {
    {"qrav_mp4_seconds", false, "mp4", "--start 20.5 --end 41", 20.5, 20, 41},
    {"qrav_fmp4_seconds", false, "fmp4", "--start 20.5 --end 41", 20.5, 20, 41},
    // A length instead of an end.
    {"qrav_flv_duration", false, "flv", "--start 20.5 --duration 20.5", 20.5, 20, 41},
    {"qrav_asf_minutes", false, "asf", "--start 00:20.500 --end 0:00:41", 20.5, 20, 41},
    // The recorder's clock: its frames are dated from 08:00:00 on; the
    // first frame dated 08:00:21 is the one at 21 s.
    {"qrav_mp4_clock", false, "mp4", "--start 2024-03-01T08:00:21 --end 2024-03-01T08:00:41", 21, 20, 41},
    {"qrav_flv_clock", false, "flv", "--start 2024-03-01T08:00:21 --duration 20", 21, 20, 41},
    {"ts_mp4_seconds", true, "mp4", "--start 20.5 --end 41", 20.5, 20, 41},
    {"ts_fmp4_seconds", true, "fmp4", "--start 20.5 --end 41", 20.5, 20, 41},
    // A start on a key frame: nothing before it.
    {"ts_flv_on_a_key_frame", true, "flv", "--start 0:30 --duration 14.5", 30, 30, 44.5},
    {"ts_asf_seconds", true, "asf", "--start 20.5 --end 41", 20.5, 20, 41},
    // Only an end: from the recording's start.
    {"qrav_mp4_end_only", false, "mp4", "--end 12", 0, 0, 12},
};

class ExportCutTest : public ::testing::TestWithParam<CutCase> {};

TEST_P(ExportCutTest, TheWindowPlaysWithEveryEventInPlace)
{
    const CutCase& c = GetParam();
    const std::string input = InputPath(c.transport);
    ASSERT_FALSE(input.empty());
    const std::string out = Dir() + "/" + c.name + (std::string(c.to) == "fmp4" ? ".mp4" : "." + std::string(c.to));
    const ToolRun r = Convert(std::string("--to ") + c.to + " " + c.args + " " + Quote(input) + " -o " + Quote(out));
    ASSERT_EQ(r.code, 0) << r.messages;
    ASSERT_TRUE(r.json.is_object()) << r.messages;
    EXPECT_EQ(r.json["outputs"], nlohmann::json::array({out}));

    const double shownFrom = EdgeExact(c.to) ? c.start : c.keyFrame;
    const vtest::ProbeReport probe = vtest::ProbeOutput(out);
    // The last picture ends at the end, on the output's clock.
    const vtest::ProbedStream* pictures = probe.Find("video");
    ASSERT_NE(pictures, nullptr) << probe.raw;
    EXPECT_NEAR(pictures->lastEnd, c.end - shownFrom, kDurationTolerance) << probe.raw;
    const vtest::ProbedStream* sound = probe.Find("audio");
    ASSERT_NE(sound, nullptr) << probe.raw;
    // A fragmented file's edit list cannot leave out the padding of the
    // encoder's last frame: 1024 samples at 8 kHz.
    const double padding = std::string(c.to) == "fmp4" ? 0.128 : 0;
    EXPECT_NEAR(sound->lastEnd, c.end - shownFrom, kDurationTolerance + padding) << "the sound is cut with the pictures";
    const std::vector<vtest::ProbedPacket> video = vtest::ProbePackets(out, "video");
    ASSERT_FALSE(video.empty());
    EXPECT_TRUE(video.front().key);
    // The pictures from the key frame to the end, each once.
    EXPECT_NEAR(static_cast<double>(video.size()), (c.end - c.keyFrame) * vtest::kEventFrameRate, 1.0);
    int status = -1;
    const std::string errors = vtest::DecodeErrors(out, &status);
    EXPECT_EQ(status, 0) << errors;
    EXPECT_EQ(errors, "");

    const std::vector<double> expected = vtest::EventsShown(c.start, c.end, shownFrom);
    EXPECT_EQ(vtest::CompareOnsets(expected, vtest::FlashOnsets(out), kEventTolerance), "") << "flashes";
    EXPECT_EQ(vtest::CompareOnsets(expected, vtest::BeepOnsets(out), kEventTolerance), "") << "beeps";
}

INSTANTIATE_TEST_SUITE_P(Cuts, ExportCutTest, ::testing::ValuesIn(kCutCases),
                         [](const ::testing::TestParamInfo<CutCase>& info) { return info.param.name; });

struct RefusedCase {
    const char* name;
    bool transport;
    const char* args;
    int code;
    const char* message;  // part of what stderr says
};

void PrintTo(const RefusedCase& c, std::ostream* os)
{
    *os << c.name;
}

const RefusedCase kRefusedCases[] = {
    {"end_and_duration", false, "--end 10 --duration 5", 2, "excludes"},
    {"end_before_start", false, "--start 20 --end 10", 2, "--end 10"},
    {"minutes_of_60", false, "--start 1:60", 2, "--start 1:60"},
    {"not_a_time", false, "--duration soon", 2, "--duration soon"},
    // A recording without dates has no place for a date of its clock.
    {"clock_without_dates", true, "--start 2024-03-01T08:00:21", 4, "carries no dates"},
    // The window lies past the end of the recording.
    {"start_past_the_end", false, "--start 90", 4, "no frame of it could be written"},
};

class ExportCutRefusalTest : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(ExportCutRefusalTest, SaysWhyAndWritesNothing)
{
    const RefusedCase& c = GetParam();
    const std::string out = Dir() + "/" + c.name + ".mp4";
    const ToolRun r = Convert(std::string(c.args) + " " + Quote(InputPath(c.transport)) + " -o " + Quote(out));
    EXPECT_EQ(r.code, c.code) << r.messages;
    EXPECT_NE(r.messages.find(c.message), std::string::npos) << r.messages;
    EXPECT_NE(access(out.c_str(), F_OK), 0) << out << " was left behind";
}

INSTANTIATE_TEST_SUITE_P(Refusals, ExportCutRefusalTest, ::testing::ValuesIn(kRefusedCases),
                         [](const ::testing::TestParamInfo<RefusedCase>& info) { return info.param.name; });

void VT_CALL Ignore(const unsigned char*, uint32_t, void*) {}

// The host learns from VT_InputData that the window is over and stops
// feeding; the rest of the input is never read.
TEST(ExportCutApi, InputStopsOnceTheEndIsPassed)
{
    const Bytes& input = vtest::EventQrav();
    ASSERT_FALSE(input.empty());
    VT_HANDLE handle = nullptr;
    const std::string out = Dir() + "/api_stop.mp4";
    ASSERT_EQ(VT_OpenFile(VT_CONTAINER_MP4_FILE, out.c_str(), 1, &handle), VT_OK);
    ASSERT_EQ(VT_SetOption(handle, "start", "5"), VT_OK);
    ASSERT_EQ(VT_SetOption(handle, "end", "15"), VT_OK);
    size_t fed = 0;
    int32_t rc = VT_OK;
    while (fed < input.size() && rc != VT_END_PASSED) {
        const size_t n = std::min<size_t>(16384, input.size() - fed);
        rc = VT_InputData(handle, input.data() + fed, static_cast<uint32_t>(n));
        fed += n;
    }
    EXPECT_EQ(rc, VT_END_PASSED);
    // The end at 15 s lies a quarter into the minute; a few blocks more are read.
    EXPECT_LT(fed, input.size() / 3);
    EXPECT_EQ(VT_InputData(handle, input.data(), 16), VT_END_PASSED) << "later input is not taken";
    EXPECT_EQ(VT_EndInput(handle), VT_OK);
    VT_Stats stats{};
    ASSERT_EQ(VT_GetStats(handle, &stats), VT_OK);
    // From the key frame at 4 s up to 15 s.
    EXPECT_NEAR(stats.outputMilliseconds, 10000, 100);
    EXPECT_EQ(VT_Close(handle), VT_OK);

    // Splitting needs files of the conversion's own: a host's callback gets one stream.
    ASSERT_EQ(VT_Open(VT_CONTAINER_FLV_STREAM, Ignore, nullptr, &handle), VT_OK);
    EXPECT_EQ(VT_SetOption(handle, "segment", "10"), VT_ERR_OPTION_VALUE);
    EXPECT_EQ(VT_SetOption(handle, "start", "10"), VT_OK);
    EXPECT_EQ(VT_Close(handle), VT_OK);
}

}  // namespace
