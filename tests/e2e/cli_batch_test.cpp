// convert with several inputs and -d DIR: an output per input, a failed
// input in the middle that does not stop the others, the highest exit code,
// and the refusals that come before anything is written.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <unistd.h>

#include <sstream>
#include <string>
#include <vector>

#include "support/media.h"
#include "support/qrav_builder.h"
#include "support/readers.h"
#include "support/test_env.h"

namespace {

using vtest::Bytes;
using vtest::Quote;

std::string Dir()
{
    // Test processes run side by side: each works in its own folder.
    static const std::string dir = vtest::ScratchDir("cli_batch/" + std::to_string(getpid()));
    return dir;
}

// A QRAV recording of H.264 320x240 at 25 fps with A-law audio, 2 s.
std::string Recording(const std::string& name)
{
    static const Bytes bytes = [] {
        vtest::H264Options o;
        o.width = 320;
        o.height = 240;
        o.frames = 50;
        o.gop = 25;
        const Bytes audio = vtest::MakeAudio("alaw", 8000, 1, 2.0);
        return vtest::MakeQravStream(vtest::SplitAccessUnits(vtest::MakeH264(o)), 320, 240, 25,
                                     vtest::kQravVideoH264, audio, vtest::kQravAudioAlaw, 8000, 1, 8, 320);
    }();
    const std::string path = Dir() + "/in/" + name;
    vtest::MakeDirs(Dir() + "/in");
    vtest::WriteFile(path, bytes);
    return path;
}

// Bytes of no format the tool knows.
std::string Unrecognised(const std::string& name)
{
    const std::string path = Dir() + "/in/" + name;
    vtest::MakeDirs(Dir() + "/in");
    std::string text;
    for (int i = 0; i < 400; ++i)
        text += "not a recording ";
    vtest::WriteFile(path, Bytes(text.begin(), text.end()));
    return path;
}

struct BatchResult {
    int code = -1;
    std::vector<nlohmann::json> json;  // one object per line of stdout
    std::vector<std::string> messages;  // the lines of stderr
};

BatchResult RunBatch(const std::string& args)
{
    BatchResult r;
    const std::string errPath = Dir() + "/stderr.txt";
    std::string out;
    // The subshell keeps standard error out of what Run reads.
    r.code = vtest::Run("(" + Quote(VT_CLI_PATH) + " convert " + args + " 2>" + Quote(errPath) + ")", &out);
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line))
        r.json.push_back(nlohmann::json::parse(line, nullptr, false));
    Bytes err;
    vtest::ReadFile(errPath, &err);
    std::istringstream errLines(std::string(err.begin(), err.end()));
    while (std::getline(errLines, line))
        r.messages.push_back(line);
    return r;
}

std::string FreshOutDir(const std::string& name)
{
    const std::string dir = Dir() + "/" + name;
    vtest::Run("rm -rf " + Quote(dir));
    return dir;
}

std::vector<std::string> FilesIn(const std::string& dir)
{
    std::string out;
    vtest::Run("(ls " + Quote(dir) + " 2>/dev/null)", &out);
    std::vector<std::string> names;
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line))
        names.push_back(line);
    return names;
}

TEST(CliBatchTest, AFailedInputInTheMiddleDoesNotStopTheOthers)
{
    const std::string a = Recording("front.qrav");
    const std::string b = Unrecognised("middle.bin");
    const std::string c = Recording("back.cam.qrav");
    const std::string out = FreshOutDir("middle");
    const BatchResult r = RunBatch("--json " + Quote(a) + " " + Quote(b) + " " + Quote(c) + " -d " + Quote(out));
    EXPECT_EQ(r.code, 3) << "the unrecognised input's code is the highest";
    // NAME is the input's file name without its last extension.
    EXPECT_EQ(FilesIn(out), (std::vector<std::string>{"back.cam.mp4", "front.mp4"}));
    for (const char* name : {"front.mp4", "back.cam.mp4"}) {
        const vtest::ProbeReport probe = vtest::ProbeOutput(out + "/" + name);
        ASSERT_TRUE(probe.ok) << probe.raw;
        const vtest::ProbedStream* video = probe.Find("video");
        ASSERT_NE(video, nullptr) << probe.raw;
        EXPECT_EQ(video->frames, 50) << name;
    }

    // JSON Lines: one object per input, in order, each with its own outcome.
    ASSERT_EQ(r.json.size(), 3u);
    const std::string inputs[] = {a, b, c};
    const int codes[] = {0, 3, 0};
    const std::vector<std::string> outputs[] = {{out + "/front.mp4"}, {}, {out + "/back.cam.mp4"}};
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(r.json[i].is_object()) << i;
        EXPECT_EQ(r.json[i]["input"], inputs[i]);
        EXPECT_EQ(r.json[i]["exitCode"], codes[i]) << r.json[i];
        EXPECT_EQ(r.json[i]["outputs"].get<std::vector<std::string>>(), outputs[i]) << r.json[i];
    }
    EXPECT_EQ(r.json[0]["format"], "QRAV stream");
    EXPECT_TRUE(r.json[1]["format"].is_null());

    // A summary line per input, named by it, and the failure named by its input.
    std::vector<std::string> summaries;
    bool failureNamed = false;
    for (const std::string& line : r.messages) {
        for (const std::string& input : inputs) {
            if (line.compare(0, input.size() + 2, input + ": ") == 0)
                summaries.push_back(input);
        }
        failureNamed = failureNamed || line == "vintrel: " + b + ": the input format was not recognised";
    }
    EXPECT_EQ(summaries, (std::vector<std::string>{a, b, c}));
    EXPECT_TRUE(failureNamed);
}

TEST(CliBatchTest, TheHighestCodeOfTheInputs)
{
    const std::string good = Recording("good.qrav");
    const std::string missing = Dir() + "/in/missing.qrav";
    const std::string bad = Unrecognised("bad.bin");
    const struct {
        std::vector<std::string> inputs;
        int code;
    } cases[] = {
        {{good}, 0},             // -d with one input
        {{good, missing}, 1},    // unreadable after a good one
        {{missing, bad}, 3},     // unrecognised is higher than unreadable
        {{bad, good, missing}, 3},
    };
    for (const auto& c : cases) {
        std::string args = "-q -y";
        for (const std::string& input : c.inputs)
            args += " " + Quote(input);
        const std::string out = FreshOutDir("codes");
        EXPECT_EQ(RunBatch(args + " -d " + Quote(out)).code, c.code) << args;
        // The good input is converted wherever it stands.
        bool hasGood = false;
        for (const std::string& input : c.inputs)
            hasGood = hasGood || input == good;
        EXPECT_EQ(FilesIn(out), hasGood ? std::vector<std::string>{"good.mp4"} : std::vector<std::string>{}) << args;
    }
}

TEST(CliBatchTest, RefusalsComeBeforeAnythingIsWritten)
{
    const std::string a = Recording("first.qrav");
    const std::string b = Recording("second.qrav");
    vtest::MakeDirs(Dir() + "/in/other");
    const std::string sameName = Recording("other/first.qrav");
    const std::string existing = FreshOutDir("existing");
    vtest::MakeDirs(existing);
    vtest::WriteFile(existing + "/second.mp4", Bytes{1, 2, 3});
    const struct {
        const char* name;
        std::string args;
        std::string dir;
    } cases[] = {
        {"two inputs with one name", Quote(a) + " " + Quote(b) + " " + Quote(sameName), "refused"},
        {"standard input", Quote(a) + " -", "refused"},
        {"-o and -d", Quote(a) + " -o " + Quote(Dir() + "/x.mp4"), "refused"},
        {"an output that exists, without -y", Quote(a) + " " + Quote(b), existing},
        {"faststart for FLV", "--to flv --faststart " + Quote(a) + " " + Quote(b), "refused"},
    };
    for (const auto& c : cases) {
        const std::string out = c.dir == "refused" ? FreshOutDir("refused") : c.dir;
        const BatchResult r = RunBatch(c.args + " -d " + Quote(out));
        EXPECT_EQ(r.code, 2) << c.name;
        // Nothing was converted: only the file that was there before.
        EXPECT_EQ(FilesIn(out), c.dir == existing ? std::vector<std::string>{"second.mp4"} : std::vector<std::string>{})
            << c.name;
    }
    // Several inputs need -d.
    EXPECT_EQ(RunBatch(Quote(a) + " " + Quote(b) + " -o " + Quote(Dir() + "/y.mp4")).code, 2);
    EXPECT_NE(access((Dir() + "/y.mp4").c_str(), F_OK), 0);
}

TEST(CliBatchTest, ExtensionFollowsTheContainer)
{
    const std::string a = Recording("clip.qrav");
    const struct {
        const char* to;
        const char* file;
    } cases[] = {{"flv", "clip.flv"}, {"asf", "clip.asf"}, {"fmp4", "clip.mp4"}};
    for (const auto& c : cases) {
        const std::string out = FreshOutDir(std::string("ext_") + c.to);
        EXPECT_EQ(RunBatch(std::string("-q --to ") + c.to + " " + Quote(a) + " -d " + Quote(out)).code, 0) << c.to;
        EXPECT_EQ(FilesIn(out), std::vector<std::string>{c.file}) << c.to;
    }
}

}  // namespace
