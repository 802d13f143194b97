// The progress line on a terminal: the share of the input read when its size
// is known, the media time reached, and a last update that shows where the
// conversion ended.
#include <gtest/gtest.h>

#include <unistd.h>

#include <ostream>
#include <regex>
#include <string>
#include <vector>

#include "support/media.h"
#include "support/qrav_builder.h"
#include "support/test_env.h"

namespace {

using vtest::Bytes;
using vtest::Quote;

// A 4-second QRAV recording, written once per test process.
std::string Input()
{
    static const std::string path = [] {
        vtest::H264Options o;
        o.width = 320;
        o.height = 240;
        o.frames = 100;
        o.gop = 25;
        const Bytes audio = vtest::MakeAudio("alaw", 8000, 1, 4.0);
        const Bytes stream =
            vtest::MakeQravStream(vtest::SplitAccessUnits(vtest::MakeH264(o)), 320, 240, 25, vtest::kQravVideoH264,
                                  audio, vtest::kQravAudioAlaw, 8000, 1, 8, 320);
        const std::string p = vtest::ScratchDir("cli_progress") + "/in-" + std::to_string(getpid()) + ".qrav";
        vtest::WriteFile(p, stream);
        return p;
    }();
    return path;
}

struct ProgressCase {
    const char* name;
    bool piped;  // standard input from a pipe: the size is not known
};

void PrintTo(const ProgressCase& c, std::ostream* os)
{
    *os << c.name;
}

class CliProgressTest : public ::testing::TestWithParam<ProgressCase> {};

TEST_P(CliProgressTest, LastUpdateShowsWhereTheConversionEnded)
{
    ASSERT_TRUE(vtest::HaveTool("script")) << "script (util-linux) gives the tool a terminal";
    const ProgressCase& c = GetParam();
    const std::string out = vtest::ScratchDir("cli_progress") + "/" + c.name + "-" + std::to_string(getpid()) + ".mp4";
    const std::string convert = Quote(VT_CLI_PATH) + " convert -y --block-size 4096 " +
                                (c.piped ? "- <" + Quote(Input()) : Quote(Input())) + " -o " + Quote(out);
    // script runs the command on a terminal of its own and copies what it shows.
    std::string shown;
    ASSERT_EQ(vtest::Run("script -q -e -c " + Quote(convert) + " /dev/null", &shown), 0) << shown;

    // Every redraw starts with a carriage return; the summary line follows the last.
    std::vector<std::string> updates;
    std::string summary;
    const std::regex update(c.piped ? R"(^(\d+):(\d\d):(\d\d\.\d)  +[0-9.]+ MB/s  \d+ frames *$)"
                                    : R"(^ *([0-9.]+)%  (\d+):(\d\d):(\d\d\.\d)  +[0-9.]+ MB/s  \d+ frames *$)");
    size_t pos = 0;
    while (pos < shown.size()) {
        const size_t end = shown.find_first_of("\r\n", pos);
        const std::string piece = shown.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
        if (piece.find("MB/s") != std::string::npos)
            updates.push_back(piece);
        else if (piece.find(" s of media") != std::string::npos)
            summary = piece;
        pos = end == std::string::npos ? shown.size() : end + 1;
    }
    ASSERT_FALSE(updates.empty()) << shown;
    ASSERT_FALSE(summary.empty()) << shown;
    std::smatch last;
    ASSERT_TRUE(std::regex_match(updates.back(), last, update)) << updates.back();
    const size_t h = c.piped ? 1 : 2;
    const double media = std::stoi(last[h]) * 3600.0 + std::stoi(last[h + 1]) * 60.0 + std::stod(last[h + 2]);
    std::smatch summaryMedia;
    ASSERT_TRUE(std::regex_search(summary, summaryMedia, std::regex(R"(([0-9.]+) s of media)"))) << summary;
    EXPECT_NEAR(media, std::stod(summaryMedia[1]), 0.05) << updates.back() << "\n" << summary;
    EXPECT_GT(media, 3.9);
    if (!c.piped) {
        EXPECT_EQ(std::string(last[1]), "100.0") << updates.back();
    }
}

INSTANTIATE_TEST_SUITE_P(Inputs, CliProgressTest,
                         ::testing::Values(ProgressCase{"file", false}, ProgressCase{"pipe", true}),
                         [](const ::testing::TestParamInfo<ProgressCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
