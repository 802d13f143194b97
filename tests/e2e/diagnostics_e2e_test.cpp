// What the library has to say reaches the user on stderr, never on stdout:
// stdout carries the streamed container and probe's JSON Lines alone.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <sstream>
#include <string>
#include <vector>

#include "support/damaged_sps.h"
#include "support/input_formats.h"
#include "support/media.h"
#include "support/readers.h"
#include "support/recordings.h"
#include "support/test_env.h"

namespace {

using vtest::Bytes;
using vtest::Quote;

const std::string kCli = VT_CLI_PATH;

std::string ReadText(const std::string& path)
{
    Bytes bytes;
    vtest::ReadFile(path, &bytes);
    return std::string(bytes.begin(), bytes.end());
}

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// The damaged-SPS stream through a pipe into the FLV stream form on stdout:
// the warnings, prefixed, three at most each and then counted, go to stderr,
// and -q hides them without changing a byte of the output.
TEST(DiagnosticsE2e, DamagedParameterSetsThroughAPipeGiveAnFlvAndCountedWarnings)
{
    const std::string input = vtest::DamagedSpsStreamPath();
    ASSERT_FALSE(input.empty()) << "ffmpeg or python3 did not make the damaged stream";
    const std::string stem = vtest::ScratchDir("diagnostics") + "/damaged_sps";
    const std::string convert = Quote(kCli) + " convert --to flv - -o - < " + Quote(input);
    // In a subshell, so that stderr stays apart from stdout.
    ASSERT_EQ(vtest::Run("(" + convert + " > " + Quote(stem + ".flv") + " 2> " + Quote(stem + ".err") + ")"), 0)
        << ReadText(stem + ".err");
    ASSERT_EQ(vtest::Run("(" + convert + " -q > " + Quote(stem + "-q.flv") + " 2> " + Quote(stem + "-q.err") + ")"), 0);

    const std::string flv = ReadText(stem + ".flv");
    EXPECT_EQ(flv.substr(0, 3), "FLV");
    EXPECT_TRUE(ReadText(stem + "-q.flv") == flv) << "-q changed the output";
    const vtest::ProbeReport probe = vtest::ProbeOutput(stem + ".flv");
    ASSERT_TRUE(probe.ok) << probe.raw;
    const vtest::ProbedStream* video = probe.Find("video");
    ASSERT_NE(video, nullptr) << probe.raw;
    EXPECT_EQ(video->codec, "h264");
    // 100 pictures, all written: the damage spoils only the analysis.
    EXPECT_EQ(video->frames, 100) << probe.raw;

    std::vector<std::string> err = Lines(ReadText(stem + ".err"));
    ASSERT_FALSE(err.empty());
    err.pop_back();  // the summary line
    EXPECT_EQ(err, (std::vector<std::string>{
                       "vintrel: warning: Invalid profile: 35",
                       "vintrel: warning: Parse sps fail",
                       "vintrel: warning: Invalid profile: 35",
                       "vintrel: warning: Parse sps fail",
                       "vintrel: warning: Invalid profile: 35",
                       "vintrel: warning: Parse sps fail",
                       "vintrel: warning: Invalid profile: 35 (repeated 3 more times)",
                       "vintrel: warning: Parse sps fail (repeated 3 more times)",
                   }));
    EXPECT_EQ(ReadText(stem + "-q.err"), "");
}

// Every line probe --json prints on stdout is one JSON object: the format
// line, a line per frame, the summary last.
void ExpectJsonLines(const std::string& input, const std::string& name)
{
    const std::string out = vtest::ScratchDir("diagnostics") + "/" + name + ".jsonl";
    ASSERT_EQ(vtest::Run("(" + Quote(kCli) + " probe --json " + Quote(input) + " > " + Quote(out) + " 2>/dev/null)"), 0)
        << name;
    const std::vector<std::string> lines = Lines(ReadText(out));
    ASSERT_GE(lines.size(), 2u) << name;
    for (size_t i = 0; i < lines.size(); ++i) {
        const nlohmann::json line = nlohmann::json::parse(lines[i], nullptr, false);
        ASSERT_TRUE(line.is_object() && line.contains("kind")) << name << " line " << i + 1 << ": " << lines[i];
    }
    EXPECT_EQ(nlohmann::json::parse(lines.front())["kind"], "format") << name;
    EXPECT_EQ(nlohmann::json::parse(lines.back())["kind"], "summary") << name;
}

struct ProbeCase {
    const vtest::InputFormat* format;
    const vtest::Recording* recording;
    std::string name;
};

void PrintTo(const ProbeCase& c, std::ostream* os)
{
    *os << c.name;
}

std::vector<ProbeCase> TableCases()
{
    std::vector<ProbeCase> cases;
    for (const vtest::InputFormat& format : vtest::ConvertedInputFormats()) {
        for (const vtest::Recording& recording : vtest::E2eRecordings()) {
            if (format.carries(recording))
                cases.push_back({&format, &recording, std::string(format.name) + "_" + recording.name});
        }
    }
    return cases;
}

class ProbeJsonTest : public ::testing::TestWithParam<ProbeCase> {};

TEST_P(ProbeJsonTest, EveryLineOnStdoutIsJson)
{
    const ProbeCase& c = GetParam();
    const vtest::BuiltInput input = vtest::MakeInput(*c.format, *c.recording);
    ASSERT_FALSE(input.bytes.empty()) << "ffmpeg did not make the recording";
    const std::string path = vtest::ScratchDir("diagnostics") + "/" + c.name + ".in";
    ASSERT_TRUE(vtest::WriteFile(path, input.bytes));
    ExpectJsonLines(path, c.name);
}

INSTANTIATE_TEST_SUITE_P(Table, ProbeJsonTest, ::testing::ValuesIn(TableCases()),
                         [](const ::testing::TestParamInfo<ProbeCase>& info) { return info.param.name; });

// Inputs whose analysis has much to say: the damaged parameter sets, and an
// MPEG-2 video VOB, whose pictures the H.264 analysis refuses by the hundred.
TEST(DiagnosticsE2e, ProbeJsonStaysJsonWhileTheAnalysisComplains)
{
    const std::string damaged = vtest::DamagedSpsStreamPath();
    ASSERT_FALSE(damaged.empty()) << "ffmpeg or python3 did not make the damaged stream";
    ExpectJsonLines(damaged, "damaged_sps");
    const Bytes vob = vtest::FfmpegCached("vob_mpeg2video_mp2_352x288",
                                          "-f lavfi -i testsrc=size=352x288:rate=25 -f lavfi -i sine=r=48000 -t 4 "
                                          "-c:v mpeg2video -c:a mp2 -f vob",
                                          "vob");
    ASSERT_FALSE(vob.empty()) << "ffmpeg did not make the VOB";
    ExpectJsonLines(vtest::FfmpegCachedPath("vob_mpeg2video_mp2_352x288", "vob"), "mpeg2_vob");
}


// Valid H.264 streams that the analysis once complained of: chroma formats
// above 4:2:0, wide samples whose slice QP lies below zero, and an open GOP
// whose key pictures are recovery points rather than IDRs. Each converts to
// MP4 without a warning, and the MP4 shows the source's pictures in the
// source's order.
struct QuietInput {
    const char* name;
    const char* extension;
    // Writes the input to the path that follows.
    const char* command;
};

const QuietInput kQuietInputs[] = {
    {"ts_444", "ts",
     "ffmpeg -v error -y -f lavfi -i testsrc2=size=320x240:rate=25 -t 4 -c:v libx264 -pix_fmt yuv444p -f mpegts"},
    {"ts_420_10bit", "ts",
     "ffmpeg -v error -y -f lavfi -i testsrc2=size=320x240:rate=25 -t 4 -c:v libx264 -pix_fmt yuv420p10le "
     "-f mpegts"},
    {"ps_422", "mpg",
     "ffmpeg -v error -y -f lavfi -i testsrc2=size=320x240:rate=25 -t 4 -c:v libx264 -pix_fmt yuv422p -f vob"},
    {"ts_open_gop", "ts",
     "ffmpeg -v error -y -f lavfi -i testsrc2=size=320x240:rate=25 -t 4 -c:v libx264 -pix_fmt yuv420p "
     "-x264-params open-gop=1:keyint=30 -bf 3 -f mpegts"},
    // x264enc picks 10-bit 4:4:4 for videotestsrc's default format.
    {"avi_444_10bit", "avi",
     "gst-launch-1.0 -q videotestsrc num-buffers=100 ! video/x-raw,width=320,height=240,framerate=25/1 ! x264enc "
     "! h264parse ! avimux ! filesink location="},
};

void PrintTo(const QuietInput& c, std::ostream* os)
{
    *os << c.name;
}

// One digest of the decoded pictures in the order they are shown: by the
// file's own times, or, with asCoded, by the order counts alone, the video
// read again as a bare stream (ffmpeg's reading of an unstamped PS drops and
// repeats pictures).
std::string ShownPicturesDigest(const std::string& path, bool asCoded)
{
    const std::string read = "ffmpeg -v error -i " + Quote(path);
    const std::string input = asCoded ? read + " -map 0:v -c copy -f h264 - | ffmpeg -v error -f h264 -i -" : read;
    std::string digest;
    const int status = vtest::Run(input + " -map 0:v -f framemd5 - | grep -v '^#' | cut -d, -f6 | md5sum", &digest);
    return status == 0 ? digest : "";
}

class QuietH264Test : public ::testing::TestWithParam<QuietInput> {};

TEST_P(QuietH264Test, ConvertsWithoutAWord)
{
    const QuietInput& c = GetParam();
    const std::string stem = vtest::ScratchDir("diagnostics") + "/quiet_" + c.name;
    const std::string source = stem + "." + c.extension;
    const std::string gap = std::string(c.command).back() == '=' ? "" : " ";
    ASSERT_EQ(vtest::Run(std::string(c.command) + gap + Quote(source)), 0) << "the tools did not make the input";
    const std::string convert = Quote(kCli) + " convert -y " + Quote(source) + " -o " + Quote(stem + ".mp4");
    ASSERT_EQ(vtest::Run("(" + convert + " 2> " + Quote(stem + ".err") + ")"), 0) << ReadText(stem + ".err");
    const std::string err = ReadText(stem + ".err");
    EXPECT_EQ(err.find("warning"), std::string::npos) << err;

    const vtest::ProbeReport probe = vtest::ProbeOutput(stem + ".mp4");
    ASSERT_TRUE(probe.ok) << probe.raw;
    const vtest::ProbedStream* video = probe.Find("video");
    ASSERT_NE(video, nullptr) << probe.raw;
    EXPECT_EQ(video->frames, 100) << probe.raw;
    EXPECT_EQ(video->width, 320);
    EXPECT_EQ(video->height, 240);
    int status = 0;
    EXPECT_EQ(vtest::DecodeErrors(stem + ".mp4", &status), "");
    EXPECT_EQ(status, 0);
    const std::string shown = ShownPicturesDigest(source, true);
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(ShownPicturesDigest(stem + ".mp4", false), shown) << "pictures lost or out of order";
}

INSTANTIATE_TEST_SUITE_P(Formats, QuietH264Test, ::testing::ValuesIn(kQuietInputs),
                         [](const ::testing::TestParamInfo<QuietInput>& info) { return std::string(info.param.name); });

}  // namespace
