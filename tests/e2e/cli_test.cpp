// The command-line tool as a user runs it.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <unistd.h>

#include <sstream>
#include <string>
#include <vector>

#include "parse/core/input_formats.h"
#include "support/media.h"
#include "support/probe_sightings.h"
#include "support/qrav_builder.h"
#include "support/readers.h"
#include "support/recorder_builders.h"
#include "support/test_env.h"

namespace {

using vtest::Bytes;

// Path of the tool under test, set by the build. Commands are built by joining it with their
// arguments into one string for vtest::Run, so redirections such as "> file" can be part of the
// command.
std::string Cli()
{
    return VT_CLI_PATH;
}

struct CliResult {
    int code;
    std::string output;
};

// Runs the tool with its standard error thrown away, so output holds standard output alone. Tests
// that check the text of a message written to standard error call vtest::Run with Cli() instead of
// this helper.
CliResult RunCli(const std::string& args)
{
    CliResult r;
    r.code = vtest::Run(Cli() + " " + args + " 2>/dev/null", &r.output);
    return r;
}

// A small QRAV stream with H.264 video and A-law audio, written once.
const std::string& SampleStream()
{
    // The lambda runs on the first call only; later calls in the same process return the same
    // path.
    static const std::string path = [] {
        // 20 pictures at 25 a second last 0.8 s, the same as the audio made below. The probe test
        // counts on the 20 pictures and on the width of 320.
        vtest::H264Options o;
        o.width = 320;
        o.height = 240;
        o.frames = 20;
        o.gop = 10;
        Bytes video = vtest::MakeH264(o);
        Bytes audio = vtest::MakeAudio("alaw", 8000, 1, 0.8);
        Bytes stream = vtest::MakeQravStream(vtest::SplitAccessUnits(video), 320, 240, 25, vtest::kQravVideoH264,
                                             audio, vtest::kQravAudioAlaw, 8000, 1, 16, 320);
        // Test processes run side by side: each writes its own copy.
        std::string p = vtest::ScratchDir("cli") + "/sample-" + std::to_string(getpid()) + ".qrav";
        vtest::WriteFile(p, stream);
        return p;
    }();
    return path;
}

// Parses output that holds one JSON object a line, in the order printed. Empty lines are skipped;
// a line that is not JSON makes parse throw, which fails the running test.
std::vector<nlohmann::json> JsonLines(const std::string& text)
{
    std::vector<nlohmann::json> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty())
            lines.push_back(nlohmann::json::parse(line));
    }
    return lines;
}

// No case creates in.qrav. A missing input gives exit code 1, so code 2 shows that the bad
// arguments are reported ahead of the missing file.
TEST(CliTest, UsageErrorsExitWith2)
{
    // 16777217 is one more than 16777216, the block size that the block schedule test below uses
    // successfully, so the two pin the upper limit from both sides.
    const char* kCases[] = {
        "",                                   // no subcommand
        "convert in.qrav",                    // no output
        "convert in.qrav -o out.unknown",     // container not known from the name
        "convert --to mp4 in.qrav -o -",      // MP4 cannot stream
        "probe --block-size 0 in.qrav",       // block size out of range
        "probe --block-size 16777217 in.qrav",
        "convert --to avi in.qrav -o x",      // not a container
        "convert --faststart in.qrav -o x.flv",            // faststart is for MP4 files only
        "convert --faststart --to fmp4 in.qrav -o x.mp4",  // the fragmented form starts with its moov box
        "frobnicate",
    };
    for (const char* args : kCases)
        EXPECT_EQ(RunCli(args).code, 2) << args;
}

TEST(CliTest, VersionFormatsAndHelp)
{
    CliResult version = RunCli("--version");
    EXPECT_EQ(version.code, 0);
    // Only the name and the space after it are checked, so a new version number does not break the
    // test.
    EXPECT_NE(version.output.find("vintrel "), std::string::npos);
    CliResult formats = RunCli("formats");
    EXPECT_EQ(formats.code, 0);
    EXPECT_NE(formats.output.find("QRAV stream"), std::string::npos);
    EXPECT_NE(formats.output.find("WAVE stream"), std::string::npos);
    EXPECT_EQ(RunCli("--help").code, 0);
}

TEST(CliTest, UnreadableInputAndUncreatableOutputExitWith1)
{
    EXPECT_EQ(RunCli("probe /nonexistent/input.qrav").code, 1);
    EXPECT_EQ(RunCli("convert /nonexistent/input.qrav -o x.flv").code, 1);
    std::string blocker = vtest::ScratchDir("cli") + "/plain-file";
    // Without this file the last check would no longer be about a blocked path, so the test stops
    // here if it cannot be written.
    ASSERT_TRUE(vtest::WriteFile(blocker, {1}));
    // A directory of the output path is a regular file: the output cannot be created.
    EXPECT_EQ(RunCli("convert " + SampleStream() + " -o " + blocker + "/out.flv").code, 1);
}

TEST(CliTest, UnrecognisedInputExitsWith3)
{
    std::string junk = vtest::ScratchDir("cli") + "/junk.bin";
    ASSERT_TRUE(vtest::WriteFile(junk, Bytes(5000, 0x11)));
    CliResult probe = RunCli("probe " + junk);
    EXPECT_EQ(probe.code, 3);
    // RunCli drops standard error, so this text has to be on standard output, as part of the
    // probe's result.
    EXPECT_NE(probe.output.find("not recognised"), std::string::npos);
    EXPECT_EQ(RunCli("convert -q -y " + junk + " -o " + vtest::ScratchDir("cli") + "/junk.flv").code, 3);
}

// Every format that is recognised but not cut into frames yet, taken from
// the format table so that the test follows the formats as they land.
std::vector<const InputFormat*> UnconvertedFormats()
{
    // The pointers lead into the table that InputFormats returns; the rows are not copied.
    std::vector<const InputFormat*> rows;
    size_t count = 0;
    const InputFormat* formats = InputFormats(&count);
    for (size_t i = 0; i < count; ++i) {
        // A row also needs a stream type and a used first signature, because the test below builds
        // its input file from signatures[0].key and names it by the stream type.
        if (!formats[i].converted && formats[i].streamType != STREAM_NONE &&
            formats[i].signatures[0].rule != SIGNATURE_UNUSED)
            rows.push_back(&formats[i]);
    }
    return rows;
}

TEST(CliTest, RecognisedButUnconvertedFormatIsNamed)
{
    const std::vector<const InputFormat*> rows = UnconvertedFormats();
    // An empty list would let the loop pass without checking anything, so the test is reported as
    // skipped.
    if (rows.empty())
        GTEST_SKIP() << "every format with a signature is converted";
    for (const InputFormat* format : rows) {
        SCOPED_TRACE(format->name);
        // The key with the frame or layout the probe takes it by.
        const Bytes sighting = vtest::ProbeSighting(format->signatures[0].key);
        ASSERT_FALSE(sighting.empty());
        std::string path = vtest::ScratchDir("cli") + "/unconverted-" + std::to_string(format->streamType) + ".bin";
        ASSERT_TRUE(vtest::WriteFile(path, vtest::Concat({sighting, Bytes(16, 0x11)})));
        CliResult probe = RunCli("probe --json " + path);
        // Naming the format is all a probe has to do here, so it succeeds, while converting the
        // same file exits with 4.
        EXPECT_EQ(probe.code, 0);
        std::vector<nlohmann::json> lines = JsonLines(probe.output);
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.front()["kind"], "format");
        EXPECT_EQ(lines.front()["streamType"], format->streamType);
        EXPECT_EQ(lines.front()["name"], format->name);
        std::string messages;
        // Run directly, because RunCli would discard the message checked next.
        EXPECT_EQ(vtest::Run(Cli() + " convert -q -y " + path + " -o " + path + ".flv", &messages), 4);
        EXPECT_NE(messages.find(std::string("vintrel: ") + format->name +
                                " input is recognised but not converted yet"),
                  std::string::npos)
            << messages;
    }
}

// A stream that so far holds only 0x1F0 audio frames is named and
// converted, not reported as unknown.
TEST(CliTest, AudioFramesAloneAreNamedAndConverted)
{
    const Bytes alaw = vtest::MakeAudio("alaw", 8000, 1, 0.8);
    // The loop below cuts 20 pieces of 320 bytes, the last from 6080 to 6400; shorter audio would
    // put its iterators past the end.
    ASSERT_GE(alaw.size(), 6400u);
    std::vector<Bytes> frames;
    // A-law takes one byte a sample, so 320 bytes at 8000 Hz are 40 ms, and 20 frames make 0.8 s.
    for (size_t k = 0; k < 20; ++k)
        frames.push_back(vtest::EsAudioFrame(14, 0, Bytes(alaw.begin() + 320 * k, alaw.begin() + 320 * (k + 1))));
    const std::string path = vtest::ScratchDir("cli") + "/audio-frames-" + std::to_string(getpid()) + ".bin";
    ASSERT_TRUE(vtest::WriteFile(path, vtest::Concat(frames)));
    CliResult probe = RunCli("probe --json " + path);
    EXPECT_EQ(probe.code, 0);
    std::vector<nlohmann::json> lines = JsonLines(probe.output);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines.front()["streamType"], 6);
    EXPECT_EQ(lines.front()["name"], "0x1F0 audio frames");
    EXPECT_EQ(lines.back()["audio"], 20);
    // Audio without video gives a recording of audio alone: one ASF audio
    // stream with all 0.8 s of it.
    std::string messages;
    EXPECT_EQ(vtest::Run(Cli() + " convert -q " + path + " -o " + path + ".asf", &messages), 0) << messages;
    const vtest::ProbeReport out = vtest::ProbeOutput(path + ".asf");
    ASSERT_TRUE(out.ok) << out.raw;
    ASSERT_EQ(out.streams.size(), 1u) << out.raw;
    EXPECT_EQ(out.streams[0].type, "audio");
    // The tolerance is a quarter of a 40 ms frame: losing a single frame would end the audio at
    // 0.76 s and fail.
    EXPECT_NEAR(out.streams[0].lastEnd, 0.8, 0.01) << out.raw;
}

TEST(CliTest, ProbeJsonListsFormatFramesAndSummary)
{
    CliResult r = RunCli("probe --json " + SampleStream());
    ASSERT_EQ(r.code, 0);
    std::vector<nlohmann::json> lines = JsonLines(r.output);
    // The format line, at least one frame and the summary; the checks below index into these.
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines.front()["kind"], "format");
    EXPECT_EQ(lines.front()["streamType"], 8);
    EXPECT_EQ(lines.front()["name"], "QRAV stream");
    const nlohmann::json& summary = lines.back();
    EXPECT_EQ(summary["kind"], "summary");
    EXPECT_EQ(summary["video"], 20);
    EXPECT_GT(summary["audio"].get<int>(), 0);
    EXPECT_EQ(summary["failed"], 0);
    const char* kKeys[] = {"index", "type", "subType", "encoding", "streamType", "status", "sequence",
                           "timeStamp", "payloadLength", "frameLength", "payloadCrc32", "frameRate", "width",
                           "height", "fieldMode", "encodingDetail", "sampleRate", "bitsPerSample", "channels",
                           "year", "month", "day", "hour", "minute", "second", "millisecond"};
    const nlohmann::json& first = lines[1];
    EXPECT_EQ(first["kind"], "frame");
    // Only the presence of each key is checked, so a field that does not apply to a frame must
    // still be printed.
    for (const char* key : kKeys)
        EXPECT_TRUE(first.contains(key)) << key;
    EXPECT_EQ(first["index"], 0);
    EXPECT_EQ(first["width"], 320);
}

TEST(CliTest, ProbeOutputDoesNotDependOnTheBlockSchedule)
{
    // The sample is far smaller than this block, so it fits in one piece and serves as the
    // reference for the cut-up runs.
    std::string whole = RunCli("probe --json --block-size 16777216 " + SampleStream()).output;
    // If the tool failed on every run, the empty outputs would compare equal and the test would
    // pass.
    ASSERT_FALSE(whole.empty());
    // One byte at a time splits every header and payload; the seeded case adds a further schedule.
    const char* kSchedules[] = {"--block-size 1", "--block-size 7", "--block-size 4096",
                                "--block-size 9000 --block-seed 42"};
    for (const char* schedule : kSchedules)
        EXPECT_EQ(RunCli(std::string("probe --json ") + schedule + " " + SampleStream()).output, whole) << schedule;
}

TEST(CliTest, StreamFormOnStdoutEqualsStreamFormInAFile)
{
    std::string dir = vtest::ScratchDir("cli");
    for (const char* container : {"flv", "asf"}) {
        std::string piped = dir + "/piped." + container;
        std::string filed = dir + "/filed." + container;
        // Output to "-" has no extension to take the container from, so --to names it. The shell
        // sends the bytes to a file, to be compared below.
        ASSERT_EQ(vtest::Run(Cli() + " convert -q --to " + container + " " + SampleStream() + " -o - > " + piped), 0);
        // Here the extension picks the container and --stream the form. The block size of 777
        // differs from the piped run's default, so equal bytes also show that the block size
        // leaves no trace in the output.
        ASSERT_EQ(RunCli(std::string("convert -q -y --stream --block-size 777 ") + SampleStream() + " -o " + filed).code,
                  0);
        Bytes a, b;
        ASSERT_TRUE(vtest::ReadFile(piped, &a));
        ASSERT_TRUE(vtest::ReadFile(filed, &b));
        // Keeps two empty or nearly empty files from passing as equal.
        EXPECT_GT(a.size(), 1000u) << container;
        EXPECT_EQ(a, b) << container;
    }
}

TEST(CliTest, ConvertsToEveryContainerByExtension)
{
    std::string dir = vtest::ScratchDir("cli");
    // No --to is given, so the extension alone decides the container.
    for (const char* ext : {"mp4", "flv", "asf", "wmv"}) {
        std::string out = dir + "/by-extension." + ext;
        CliResult r = RunCli("convert -q -y " + SampleStream() + " -o " + out);
        EXPECT_EQ(r.code, 0) << ext;
        const vtest::ProbeReport probe = vtest::ProbeOutput(out);
        ASSERT_TRUE(probe.ok) << ext << ": " << probe.raw;
        const vtest::ProbedStream* video = probe.Find("video");
        // Find gives a null pointer when there is no such stream, so this must stop the test
        // before video is read.
        ASSERT_NE(video, nullptr) << ext << ": " << probe.raw;
        EXPECT_EQ(video->codec, "h264") << ext;
    }
}

}  // namespace
