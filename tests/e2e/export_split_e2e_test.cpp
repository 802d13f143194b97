// Splitting a minute-long recording with flashes and beeps at known times
// into numbered files: each file starts with a key frame at time 0 and
// plays alone, the files' pictures are the whole conversion's, each once and
// in order, and every event shows and sounds in the file that holds it, at
// its place less the file's start.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <unistd.h>

#include <functional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "support/event_recording.h"
#include "support/export_run.h"
#include "support/readers.h"
#include "support/test_env.h"

namespace {

using vtest::Bytes;
using vtest::Quote;

constexpr double kEventTolerance = 0.040;
constexpr double kDurationTolerance = 0.1;

std::string Dir()
{
    static const std::string dir = vtest::ScratchDir("export_split/" + std::to_string(getpid()));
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

// The MD5 of every video packet, in stream order.
std::vector<std::string> PictureHashes(const std::string& path)
{
    std::string text;
    vtest::Run("ffprobe -v error -select_streams v:0 -show_entries packet=data_hash -show_data_hash MD5 -of csv=p=0 " +
                   Quote(path),
               &text);
    std::vector<std::string> hashes;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        if (!line.empty())
            hashes.push_back(line);
    }
    return hashes;
}

struct SplitCase {
    const char* name;
    bool transport;
    const char* to;
    const char* args;
    // Where each file starts, seconds of the recording (its key frame), and
    // where the last one ends.
    std::vector<double> starts;
    double end;
    // A cut before the split: the first file of an MP4 form is shown from here.
    double shownFrom = -1;
};

void PrintTo(const SplitCase& c, std::ostream* os)
{
    *os << c.name;
}

std::string Extension(const std::string& to)
{
    return to == "fmp4" ? ".mp4" : "." + to;
}

bool EdgeExact(const std::string& to)
{
    return to == "mp4" || to == "fmp4";
}

// A new file at the first key frame (every 2 s) at or after 15, 30, 45 s.
const std::vector<double> kEvery15 = {0, 16, 30, 46};

const SplitCase kSplitCases[] = {
    {"qrav_mp4", false, "mp4", "--segment 15", kEvery15, 60},
    {"qrav_fmp4", false, "fmp4", "--segment 15", kEvery15, 60},
    {"qrav_flv", false, "flv", "--segment 15", kEvery15, 60},
    {"qrav_asf", false, "asf", "--segment 0:15", kEvery15, 60},
    {"ts_mp4", true, "mp4", "--segment 20", {0, 20, 40}, 60},
    {"ts_flv", true, "flv", "--segment 15", kEvery15, 60},
    // Cut at 10.5 to 50 (from the key frame at 10), then split every 15 s
    // of the output: at 26 and 40 s of the recording.
    {"qrav_mp4_cut", false, "mp4", "--start 10.5 --end 50 --segment 15", {10, 26, 40}, 50, 10.5},
    {"ts_flv_cut", true, "flv", "--start 10.5 --end 50 --segment 15", {10, 26, 40}, 50, 10.5},
};

class ExportSplitTest : public ::testing::TestWithParam<SplitCase> {};

TEST_P(ExportSplitTest, FilesPlayAloneAndAddUpToTheWhole)
{
    const SplitCase& c = GetParam();
    const std::string input = InputPath(c.transport);
    const std::string out = Dir() + "/" + c.name + Extension(c.to);
    const ToolRun r = Convert(std::string("--to ") + c.to + " " + c.args + " " + Quote(input) + " -o " + Quote(out));
    ASSERT_EQ(r.code, 0) << r.messages;
    ASSERT_TRUE(r.json.is_object()) << r.messages;
    const size_t files = c.starts.size();
    std::vector<std::string> paths;
    for (size_t i = 1; i <= files; ++i) {
        char suffix[8];
        std::snprintf(suffix, sizeof suffix, "-%03zu", i);
        paths.push_back(Dir() + "/" + c.name + suffix + Extension(c.to));
    }
    EXPECT_EQ(r.json["outputs"], nlohmann::json(paths));
    EXPECT_NE(r.messages.find("in " + std::to_string(files) + " files"), std::string::npos) << r.messages;
    EXPECT_NE(access(out.c_str(), F_OK), 0) << "the unnumbered name is not written";

    // The same conversion in one file, for the pictures the files must add up to.
    const std::string whole = Dir() + "/" + c.name + "-whole" + Extension(c.to);
    std::string cut = c.args;
    cut = cut.substr(0, cut.find("--segment"));
    const ToolRun one = Convert(std::string("--to ") + c.to + " " + cut + Quote(input) + " -o " + Quote(whole));
    ASSERT_EQ(one.code, 0) << one.messages;
    // The files together took each frame of the input once, as one file does.
    ASSERT_EQ(r.json["streams"].size(), one.json["streams"].size());
    for (size_t s = 0; s < one.json["streams"].size(); ++s)
        EXPECT_EQ(r.json["streams"][s]["written"], one.json["streams"][s]["written"]) << one.json["streams"][s];
    const std::vector<std::string> wholeHashes = PictureHashes(whole);
    ASSERT_FALSE(wholeHashes.empty());

    std::vector<std::string> joined;
    for (size_t i = 0; i < files; ++i) {
        SCOPED_TRACE(paths[i]);
        const double from = c.starts[i];
        const double to = i + 1 < files ? c.starts[i + 1] : c.end;
        const bool cutStart = i == 0 && c.shownFrom >= 0 && EdgeExact(c.to);
        const double shownFrom = cutStart ? c.shownFrom : from;
        int status = -1;
        const std::string errors = vtest::DecodeErrors(paths[i], &status);
        EXPECT_EQ(status, 0) << errors;
        EXPECT_EQ(errors, "");
        const std::vector<vtest::ProbedPacket> video = vtest::ProbePackets(paths[i], "video");
        ASSERT_FALSE(video.empty());
        EXPECT_TRUE(video.front().key);
        // ASF states decoding times only. ffmpeg shows a picture before an
        // edit list's start at the frame nearest to it.
        const double first = video.front().pts >= 0 || cutStart ? video.front().pts : video.front().dts;
        EXPECT_NEAR(first, from - shownFrom, cutStart ? 1.0 / vtest::kEventFrameRate : 0.001)
            << "each file starts at its own time 0";
        EXPECT_EQ(static_cast<double>(video.size()), (to - from) * vtest::kEventFrameRate);
        const std::vector<double> expected = vtest::EventsShown(std::max(from, shownFrom), to, shownFrom);
        EXPECT_EQ(vtest::CompareOnsets(expected, vtest::FlashOnsets(paths[i]), kEventTolerance), "") << "flashes";
        EXPECT_EQ(vtest::CompareOnsets(expected, vtest::BeepOnsets(paths[i]), kEventTolerance), "") << "beeps";
        const vtest::ProbeReport probe = vtest::ProbeOutput(paths[i]);
        const vtest::ProbedStream* sound = probe.Find("audio");
        ASSERT_NE(sound, nullptr) << probe.raw;
        EXPECT_NEAR(sound->lastEnd, to - shownFrom, kDurationTolerance) << "the sound runs to the next file";
        // The recorder's clock reads 08:00:00 at the recording's start (the
        // suite runs with TZ=UTC): each MP4 is dated by its own first frame.
        if (!c.transport && EdgeExact(c.to)) {
            std::string date;
            vtest::Run("ffprobe -v error -show_entries format_tags=creation_time -of csv=p=0 " + Quote(paths[i]), &date);
            char expectedDate[32];
            std::snprintf(expectedDate, sizeof expectedDate, "2024-03-01T08:00:%02d", static_cast<int>(from));
            EXPECT_EQ(date.substr(0, 19), expectedDate);
        }
        const std::vector<std::string> hashes = PictureHashes(paths[i]);
        joined.insert(joined.end(), hashes.begin(), hashes.end());
    }
    // No picture lost or repeated between the files.
    EXPECT_EQ(joined, wholeHashes);
}

INSTANTIATE_TEST_SUITE_P(Splits, ExportSplitTest, ::testing::ValuesIn(kSplitCases),
                         [](const ::testing::TestParamInfo<SplitCase>& info) { return info.param.name; });

TEST(ExportSplitCli, RefusesWhatItCannotDo)
{
    const std::string input = InputPath(false);
    // A split output is files: standard output carries one stream.
    std::string said;
    EXPECT_EQ(vtest::Run("{ " + Quote(VT_CLI_PATH) + " convert --segment 10 " + Quote(input) + " -o - >/dev/null; }", &said),
              2);
    EXPECT_NE(said.find("--segment writes numbered files"), std::string::npos) << said;
    // The numbered files of an earlier run are not replaced without -y.
    const std::string out = Dir() + "/again.flv";
    ASSERT_TRUE(vtest::WriteFile(Dir() + "/again-001.flv", Bytes{1, 2, 3}));
    const std::string command = Quote(VT_CLI_PATH) + " convert -q --segment 30 " + Quote(input) + " -o " + Quote(out);
    EXPECT_EQ(vtest::Run(command + " 2>&1", &said), 2);
    EXPECT_NE(said.find("again-001.flv exists"), std::string::npos) << said;
    Bytes kept;
    ASSERT_TRUE(vtest::ReadFile(Dir() + "/again-001.flv", &kept));
    EXPECT_EQ(kept, (Bytes{1, 2, 3}));
}

}  // namespace
