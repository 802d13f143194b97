// What the tool tells about every stream of the input at the end of a
// conversion: the summary line on stderr and the --json object on stdout.
// The reasons a stream is not written are the table of output formats', so
// the cases follow the table as containers learn to carry more.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <ostream>
#include <sstream>
#include <string>

#include "media/frame_info.h"
#include "media/output_formats.h"
#include "support/media.h"
#include "support/qrav_builder.h"
#include "support/readers.h"
#include "support/test_env.h"

namespace {

using vtest::Bytes;
using vtest::Quote;

std::string Dir()
{
    static const std::string dir = vtest::ScratchDir("cli_report/" + std::to_string(getpid()));
    return dir;
}

// Made once per process by ffmpeg: 2 s of 320x240 test pictures at 25 fps
// with a 1 kHz tone, in the codecs and container given.
std::string MakeInput(const std::string& name, const std::string& codecs, const std::string& format)
{
    const std::string path = Dir() + "/" + name;
    const int rc = vtest::Run("ffmpeg -v error -y -f lavfi -i testsrc=d=2:s=320x240:r=25 -f lavfi -i sine=d=2 " +
                              codecs + " -f " + format + " " + Quote(path));
    return rc == 0 ? path : "";
}

const std::string& H264AacTs()
{
    static const std::string path =
        MakeInput("h264-aac.ts", "-c:v libx264 -pix_fmt yuv420p -g 25 -c:a aac", "mpegts");
    return path;
}

struct Report {
    int code = -1;
    std::string messages;  // stderr
    nlohmann::json json;   // what stdout held, parsed
};

Report Convert(const std::string& args)
{
    Report r;
    const std::string errPath = Dir() + "/stderr.txt";
    std::string out;
    // Braces keep stderr in its file, out of what Run reads.
    r.code = vtest::Run("{ " + Quote(VT_CLI_PATH) + " convert --json " + args + " 2>" + Quote(errPath) + "; }", &out);
    Bytes err;
    vtest::ReadFile(errPath, &err);
    r.messages.assign(err.begin(), err.end());
    r.json = nlohmann::json::parse(out, nullptr, false);
    return r;
}

bool Exists(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

bool Contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// The keys every report has, whatever became of the conversion.
void ExpectWholeReport(const nlohmann::json& j)
{
    ASSERT_TRUE(j.is_object()) << j;
    for (const char* key : {"format", "streamType", "streams", "outputs", "bytesOut", "mediaSeconds", "recordingStart",
                            "recordingEnd", "exitCode"})
        EXPECT_TRUE(j.contains(key)) << key << " in " << j;
    EXPECT_TRUE(j["recordingStart"].is_null());
    EXPECT_TRUE(j["recordingEnd"].is_null());
    for (const nlohmann::json& s : j["streams"]) {
        for (const char* key : {"kind", "codec", "frames", "written", "dropped", "reason"})
            EXPECT_TRUE(s.contains(key)) << key << " in " << s;
        for (const char* reason : {"failedChecks", "beforeKeyFrame", "notCarried", "recorderLost"})
            EXPECT_TRUE(s["dropped"].contains(reason)) << reason << " in " << s;
    }
}

struct CarriageCase {
    const char* name;
    const char* to;
    int32_t container;
};

void PrintTo(const CarriageCase& c, std::ostream* os)
{
    *os << c.name;
}

class CliReportCarriage : public ::testing::TestWithParam<CarriageCase> {};

// H.264 and AAC from a transport stream: the video is written; the audio is
// written where the table carries AAC, and otherwise named with its reason
// and counted as not carried.
TEST_P(CliReportCarriage, EveryStreamIsNamedWithWhatBecameOfIt)
{
    const CarriageCase& c = GetParam();
    ASSERT_FALSE(H264AacTs().empty()) << "ffmpeg did not make the input";
    const std::string out = Dir() + "/ts." + c.name;
    Report r = Convert(std::string("-y --to ") + c.to + " " + Quote(H264AacTs()) + " -o " + Quote(out));
    EXPECT_EQ(r.code, 0) << r.messages;
    ExpectWholeReport(r.json);
    const nlohmann::json& j = r.json;
    EXPECT_EQ(j["format"], "MPEG-2 transport stream");
    EXPECT_EQ(j["streamType"], 12);
    EXPECT_EQ(j["exitCode"], 0);
    EXPECT_EQ(j["outputs"], nlohmann::json::array({out}));
    Bytes file;
    ASSERT_TRUE(vtest::ReadFile(out, &file));
    EXPECT_EQ(j["bytesOut"], file.size());
    ASSERT_EQ(j["streams"].size(), 2u) << j;

    const nlohmann::json& video = j["streams"][0];
    EXPECT_EQ(video["kind"], "video");
    EXPECT_EQ(video["codec"], "H.264");
    EXPECT_EQ(video["frames"], 50);
    EXPECT_EQ(video["written"], 50);
    EXPECT_TRUE(video["reason"].is_null());

    const nlohmann::json& audio = j["streams"][1];
    EXPECT_EQ(audio["kind"], "audio");
    EXPECT_EQ(audio["codec"], "AAC");
    EXPECT_GT(audio["frames"].get<int>(), 0);
    const char* refusal = RefusalOf(*OutputFormatOfContainer(c.container), false, ENC_AAC);
    const vtest::ProbeReport probe = vtest::ProbeOutput(out);
    ASSERT_TRUE(probe.ok) << probe.raw;
    ASSERT_NE(probe.Find("video"), nullptr) << probe.raw;
    EXPECT_EQ(probe.Find("video")->frames, 50) << probe.raw;
    // The media time is the container's: its longest stream as a reader sees it.
    double longest = 0;
    for (const vtest::ProbedStream& stream : probe.streams)
        longest = std::max(longest, stream.lastEnd);
    EXPECT_NEAR(j["mediaSeconds"].get<double>(), longest, 0.1) << probe.raw;
    if (refusal) {
        EXPECT_EQ(audio["written"], 0);
        EXPECT_EQ(audio["reason"], refusal);
        EXPECT_EQ(audio["dropped"]["notCarried"], audio["frames"]);
        EXPECT_TRUE(Contains(r.messages, "AAC audio " + std::to_string(audio["frames"].get<int>()) +
                                             " frames, not written (" + refusal + ")"))
            << r.messages;
        // No audio sample reaches the container. (The ASF header still
        // declares its one audio stream, without packets.)
        const vtest::ProbedStream* declared = probe.Find("audio");
        if (std::string(c.to) == "asf")
            EXPECT_TRUE(declared && declared->packets <= 0) << probe.raw;
        else
            EXPECT_EQ(declared, nullptr) << probe.raw;
    } else {
        EXPECT_GT(audio["written"].get<int>(), 0);
        EXPECT_TRUE(audio["reason"].is_null());
        EXPECT_NE(probe.Find("audio"), nullptr) << probe.raw;
    }
    EXPECT_TRUE(Contains(r.messages, "MPEG-2 transport stream: H.264 video 50 frames, 50 written; AAC audio "))
        << r.messages;
    int status = 0;
    const std::string errors = vtest::DecodeErrors(out, &status);
    EXPECT_EQ(status, 0) << errors;
    EXPECT_TRUE(vtest::WithoutAsfReorderNotes(errors).empty()) << errors;
    if (std::string(c.to) == "flv") {
        std::string report;
        EXPECT_EQ(vtest::FlvmetaCheck(out, &report), 0) << report;
    }
}

INSTANTIATE_TEST_SUITE_P(Containers, CliReportCarriage,
                         ::testing::Values(CarriageCase{"flv", "flv", 6}, CarriageCase{"asf", "asf", 7},
                                           CarriageCase{"mp4", "mp4", 3}),
                         [](const ::testing::TestParamInfo<CarriageCase>& info) { return info.param.name; });

struct RefusedVideoCase {
    const char* name;
    const char* codecs;  // ffmpeg's
    const char* format;  // ffmpeg's
    const char* to;
    int32_t container;
    uint32_t encoding;    // of the video the container cannot carry
    const char* codec;    // its name in the report
    const char* audio;    // the audio's name in the report
};

void PrintTo(const RefusedVideoCase& c, std::ostream* os)
{
    *os << c.name;
}

class CliReportRefusedVideo : public ::testing::TestWithParam<RefusedVideoCase> {};

// Video that cannot be carried fails the conversion with the reason, writes
// nothing, not even the audio, and leaves an existing file as it was.
TEST_P(CliReportRefusedVideo, FailsWithTheReasonAndWritesNothing)
{
    const RefusedVideoCase& c = GetParam();
    const std::string input = MakeInput(std::string(c.name) + ".in", c.codecs, c.format);
    ASSERT_FALSE(input.empty()) << "ffmpeg did not make the input";
    const char* reason = RefusalOf(*OutputFormatOfContainer(c.container), true, c.encoding);
    if (!reason)
        GTEST_SKIP() << c.codec << " video is carried now";

    const std::string fresh = Dir() + "/" + c.name + "-fresh." + c.to;
    unlink(fresh.c_str());
    Report r = Convert(std::string("--to ") + c.to + " " + Quote(input) + " -o " + Quote(fresh));
    EXPECT_EQ(r.code, 4) << r.messages;
    // One line gives the reason, naming the codec.
    bool told = false;
    std::istringstream lines(r.messages);
    for (std::string line; std::getline(lines, line);) {
        told = told || (line.rfind("vintrel: ", 0) == 0 && Contains(line, c.codec) &&
                        line.size() >= std::strlen(reason) &&
                        line.compare(line.size() - std::strlen(reason), std::string::npos, reason) == 0);
    }
    EXPECT_TRUE(told) << r.messages;
    EXPECT_FALSE(Exists(fresh));
    ExpectWholeReport(r.json);
    EXPECT_EQ(r.json["exitCode"], 4);
    EXPECT_EQ(r.json["outputs"], nlohmann::json::array());
    EXPECT_EQ(r.json["bytesOut"], 0);
    ASSERT_EQ(r.json["streams"].size(), 2u) << r.json;
    // Streams are listed as the input names them: a program stream may name its audio first.
    const bool videoFirst = r.json["streams"][0]["kind"] == "video";
    const nlohmann::json& video = r.json["streams"][videoFirst ? 0 : 1];
    EXPECT_EQ(video["kind"], "video");
    EXPECT_EQ(video["codec"], c.codec);
    EXPECT_EQ(video["written"], 0);
    EXPECT_EQ(video["reason"], reason);
    EXPECT_EQ(video["dropped"]["notCarried"], video["frames"]);
    const nlohmann::json& audio = r.json["streams"][videoFirst ? 1 : 0];
    EXPECT_EQ(audio["codec"], c.audio);
    EXPECT_GT(audio["frames"].get<int>(), 0);
    EXPECT_EQ(audio["written"], 0);
    EXPECT_EQ(audio["reason"], "the input's video cannot be carried");

    const std::string kept = Dir() + "/" + c.name + "-kept." + c.to;
    const Bytes important = {'i', 'm', 'p', 'o', 'r', 't', 'a', 'n', 't', '\n'};
    ASSERT_TRUE(vtest::WriteFile(kept, important));
    r = Convert(std::string("-y --to ") + c.to + " " + Quote(input) + " -o " + Quote(kept));
    EXPECT_EQ(r.code, 4) << r.messages;
    Bytes now;
    ASSERT_TRUE(vtest::ReadFile(kept, &now));
    EXPECT_EQ(now, important);
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, CliReportRefusedVideo,
    ::testing::Values(
        // MPEG-4 Part 2 in AVI to FLV, which carries H.264 only.
        RefusedVideoCase{"mpeg4_avi_to_flv", "-c:v mpeg4 -c:a pcm_s16le", "avi", "flv", 6, ENC_MPEG4,
                         "MPEG-4 Part 2", "PCM"},
        // MPEG-2 video in a program stream, whose slices once passed for H.264.
        RefusedVideoCase{"mpeg2_vob_to_flv", "-c:v mpeg2video -c:a mp2", "vob", "flv", 6, ENC_MPEG2_VIDEO,
                         "MPEG-2 video", "MPEG audio"},
        // H.265 in a transport stream, named from the program map.
        RefusedVideoCase{"h265_ts_to_flv", "-c:v libx265 -pix_fmt yuv420p -c:a aac", "mpegts", "flv", 6, ENC_H265,
                         "H.265", "AAC"}),
    [](const ::testing::TestParamInfo<RefusedVideoCase>& info) { return info.param.name; });

// A QRAV stream of 50 H.264 pictures whose format record states no frame rate.
const std::string& RatelessQrav()
{
    static const std::string path = [] {
        vtest::H264Options o;
        o.width = 320;
        o.height = 240;
        o.frames = 50;
        o.gop = 25;
        const Bytes stream = vtest::MakeQravStream(vtest::SplitAccessUnits(vtest::MakeH264(o)), 320, 240, 0,
                                                   vtest::kQravVideoH264, {}, vtest::kQravAudioAlaw, 8000, 1, 8, 320);
        const std::string p = Dir() + "/rateless.qrav";
        return vtest::WriteFile(p, stream) ? p : std::string();
    }();
    return path;
}

double VideoSeconds(const std::string& path)
{
    const vtest::ProbeReport probe = vtest::ProbeOutput(path);
    return probe.ok && probe.Find("video") ? probe.Find("video")->lastEnd : -1;
}

TEST(CliReport, FpsGivesTheRateOfVideoThatStatesNone)
{
    ASSERT_FALSE(RatelessQrav().empty());
    ASSERT_FALSE(H264AacTs().empty()) << "ffmpeg did not make the input";
    const std::string out = Dir() + "/fps.mp4";
    const std::string cli = Quote(VT_CLI_PATH) + " convert -q -y ";
    // Without it the muxers' default of 25 holds; with it, its rate.
    ASSERT_EQ(vtest::Run(cli + Quote(RatelessQrav()) + " -o " + Quote(out)), 0);
    EXPECT_NEAR(VideoSeconds(out), 2.0, 0.05);
    ASSERT_EQ(vtest::Run(cli + "--fps 10 " + Quote(RatelessQrav()) + " -o " + Quote(out)), 0);
    EXPECT_NEAR(VideoSeconds(out), 5.0, 0.05);
    // A stream that states its rate keeps it.
    ASSERT_EQ(vtest::Run(cli + "--fps 10 " + Quote(H264AacTs()) + " -o " + Quote(out)), 0);
    EXPECT_NEAR(VideoSeconds(out), 2.0, 0.05);

    // What the library refuses is a usage error, and nothing is written.
    for (const char* fps : {"0", "1001", "25.5", "x"}) {
        unlink(out.c_str());
        std::string messages;
        EXPECT_EQ(vtest::Run(cli + "--fps " + fps + " " + Quote(RatelessQrav()) + " -o " + Quote(out), &messages), 2)
            << fps;
        EXPECT_TRUE(Contains(messages, std::string("vintrel: --fps ") + fps)) << messages;
        EXPECT_FALSE(Exists(out)) << fps;
    }
    // --json needs a file: standard output carries the stream.
    EXPECT_EQ(vtest::Run(Quote(VT_CLI_PATH) + " convert --json " + Quote(H264AacTs()) + " -o - >/dev/null"), 2);
}

// A program stream whose audio starts 3 s after its pictures, with nothing
// that declares it: the fragmented forms have written their tracks by then.
// The audio is counted as not carried, with the reason; the MP4 file,
// finished at the end, carries it.
TEST(CliReport, AudioTheFragmentedFormsCannotTakeIsCountedWithItsReason)
{
    const std::string path = Dir() + "/late-audio.vob";
    ASSERT_EQ(vtest::Run("ffmpeg -v error -y -f lavfi -i testsrc=d=6:s=176x144:r=25 -itsoffset 3 -f lavfi "
                         "-i sine=d=3:r=48000 -pix_fmt yuv420p -c:v libx264 -c:a mp2 -f vob " +
                         Quote(path)),
              0);
    struct Case {
        const char* to;
        bool carried;
    } cases[] = {{"fmp4", false}, {"mp4", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.to);
        const std::string out = Dir() + "/late-audio-" + c.to + ".mp4";
        Report r = Convert(std::string("-y --to ") + c.to + " " + Quote(path) + " -o " + Quote(out));
        EXPECT_EQ(r.code, 0) << r.messages;
        ASSERT_TRUE(r.json.is_object()) << r.messages;
        const nlohmann::json* audio = nullptr;
        for (const nlohmann::json& s : r.json["streams"]) {
            if (s["kind"] == "audio")
                audio = &s;
        }
        ASSERT_NE(audio, nullptr) << r.json;
        EXPECT_GT((*audio)["frames"].get<int>(), 0);
        if (c.carried) {
            EXPECT_EQ((*audio)["written"], (*audio)["frames"]);
            EXPECT_TRUE((*audio)["reason"].is_null());
            continue;
        }
        EXPECT_EQ((*audio)["written"], 0);
        EXPECT_EQ((*audio)["dropped"]["notCarried"], (*audio)["frames"]);
        EXPECT_TRUE(Contains((*audio)["reason"].get<std::string>(), "fragmented MP4")) << (*audio)["reason"];
        EXPECT_TRUE(Contains(r.messages, "dropped: ")) << r.messages;
    }
}

}  // namespace
