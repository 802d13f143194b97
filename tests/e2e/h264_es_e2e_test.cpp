// Bare H.264 streams as ffmpeg and GStreamer write them (.264), converted by
// the tool into every container that carries H.264 and read back: every
// access unit, the key frames where ffprobe sees them, each picture shown at
// the place its order count gives it, the stream's own rate.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "e2e_conversion.h"
#include "support/media.h"
#include "support/output_forms.h"
#include "support/readers.h"
#include "support/test_env.h"

namespace {

const std::string kCli = VT_CLI_PATH;

struct RawInput {
    const char* name;
    // ffmpeg arguments that write the stream; null: GStreamer's openh264enc
    // makes it, without timing information in its parameter sets.
    const char* ffmpegArgs;
    int frames;
    double rate;            // frames per second the output must have
    bool zeroPrefix;        // zero bytes before the first start code
    const char* options;    // more arguments of convert
};

const RawInput kInputs[] = {
    {"no_bframes_25", "-f lavfi -i testsrc=size=320x240:rate=25 -frames:v 50 -pix_fmt yuv420p -c:v libx264 -bf 0 -g 25",
     50, 25, false, ""},
    {"bframes_30000_1001",
     "-f lavfi -i testsrc=size=320x240:rate=30000/1001 -frames:v 60 -pix_fmt yuv420p -c:v libx264 -g 30", 60,
     30000.0 / 1001, false, ""},
    // The host's rate never replaces the one the stream states.
    {"stated_rate_kept",
     "-f lavfi -i testsrc=size=320x240:rate=30000/1001 -frames:v 60 -pix_fmt yuv420p -c:v libx264 -g 30", 60,
     30000.0 / 1001, false, "--fps 12 "},
    {"aud_zeros_bframes_25",
     "-f lavfi -i testsrc=size=320x240:rate=25 -frames:v 50 -pix_fmt yuv420p -c:v libx264 -bf 2 -g 25 "
     "-bsf:v h264_metadata=aud=insert",
     50, 25, true, ""},
    // The host's rate for a stream that states none.
    {"no_timing_openh264", nullptr, 36, 12, false, "--fps 12 "},
    {"no_timing_openh264_default", nullptr, 36, 25, false, ""},
};

// The stream's file, made once per process.
std::string InputPath(const RawInput& in)
{
    static std::map<std::string, std::string> made;
    auto it = made.find(in.name);
    if (it != made.end())
        return it->second;
    std::string path;
    // Test processes run side by side: each writes its own file and moves it
    // into place whole.
    const std::string own = vtest::ScratchDir("h264_es_e2e") + "/" + in.name + "." + std::to_string(getpid());
    if (in.ffmpegArgs) {
        const std::string key = std::string("raw_h264_") + in.name;
        const vtest::Bytes es = vtest::FfmpegCached(key, std::string(in.ffmpegArgs) + " -f h264", "264");
        path = vtest::FfmpegCachedPath(key, "264");
        if (in.zeroPrefix && !es.empty()) {
            path = vtest::ScratchDir("h264_es_e2e") + "/" + in.name + ".264";
            if (!vtest::WriteFile(own, vtest::Concat({vtest::Bytes(6, 0), es})) ||
                std::rename(own.c_str(), path.c_str()) != 0)
                path.clear();
        }
        if (es.empty())
            path.clear();
    } else {
        path = vtest::ScratchDir("h264_es_e2e") + "/" + in.name + ".264";
        const std::string pipeline = "gst-launch-1.0 -q videotestsrc num-buffers=" + std::to_string(in.frames) +
                                     " ! video/x-raw,width=320,height=240,framerate=12/1 ! openh264enc ! "
                                     "video/x-h264,stream-format=byte-stream ! filesink location=" +
                                     vtest::Quote(own);
        if (vtest::Run(pipeline) != 0 || std::rename(own.c_str(), path.c_str()) != 0)
            path.clear();
    }
    made[in.name] = path;
    return path;
}

// The place in output order of each access unit, in decoding order, from
// ffprobe's decoded frames of the input and the positions of their packets.
std::vector<int> ShownPlaces(const std::string& path)
{
    std::string out;
    vtest::Run("ffprobe -v quiet -show_entries frame=pkt_pos -of csv=p=0 " + vtest::Quote(path), &out);
    std::vector<int64_t> positions;
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
        if (!line.empty() && std::isdigit(static_cast<unsigned char>(line[0])))
            positions.push_back(std::stoll(line));
    }
    std::vector<int64_t> decoding = positions;
    std::sort(decoding.begin(), decoding.end());
    std::vector<int> places(positions.size());
    for (size_t shown = 0; shown < positions.size(); ++shown) {
        const size_t decoded = static_cast<size_t>(
            std::lower_bound(decoding.begin(), decoding.end(), positions[shown]) - decoding.begin());
        places[decoded] = static_cast<int>(shown);
    }
    return places;
}

struct RawCase {
    const RawInput* input;
    const vtest::OutputForm* form;
    std::string name;
};

void PrintTo(const RawCase& c, std::ostream* os)
{
    *os << c.name;
}

std::vector<RawCase> Cases()
{
    std::vector<RawCase> cases;
    for (const RawInput& in : kInputs) {
        for (const vtest::OutputForm& form : vtest::OutputForms()) {
            if (!form.callback)
                cases.push_back({&in, &form, std::string(in.name) + "_" + form.name});
        }
    }
    return cases;
}

class H264EsConversion : public ::testing::TestWithParam<RawCase> {};

TEST_P(H264EsConversion, ReadersShowEveryPictureInOrderAtTheStreamsRate)
{
    for (const char* tool : {"ffmpeg", "ffprobe", "gst-launch-1.0", "gst-discoverer-1.0"})
        ASSERT_TRUE(vtest::HaveTool(tool)) << tool << " is missing; scripts/install-deps.sh installs it";
    const RawInput& in = *GetParam().input;
    const vtest::OutputForm& form = *GetParam().form;
    const std::string source = InputPath(in);
    ASSERT_FALSE(source.empty()) << "the input could not be made";
    const std::vector<vtest::ProbedPacket> units = vtest::ProbePackets(source, "video");
    ASSERT_EQ(units.size(), static_cast<size_t>(in.frames));
    const std::vector<int> places = ShownPlaces(source);
    ASSERT_EQ(places.size(), units.size());

    const std::string out =
        vtest::ScratchDir("h264_es_e2e") + "/" + GetParam().name + "." + form.extension;
    std::string messages;
    ASSERT_EQ(vtest::Run(vtest::Quote(kCli) + " convert -y " + in.options + form.cliArgs + " " + vtest::Quote(source) +
                             " -o " +
                             vtest::Quote(out),
                         &messages),
              0)
        << messages;
    // A stream without timing information is counted at the host's rate, or
    // at 25 frames per second, and the user is told.
    const bool ratePresumed = in.ffmpegArgs == nullptr;
    EXPECT_EQ(messages.find("states no frame rate") != std::string::npos, ratePresumed) << messages;

    const vtest::ProbeReport probe = vtest::ProbeOutput(out);
    ASSERT_TRUE(probe.ok) << probe.raw;
    const vtest::ProbedStream* video = probe.Find("video");
    ASSERT_NE(video, nullptr) << probe.raw;
    // ASF always declares an audio stream; it gets no packets.
    const vtest::ProbedStream* audio = probe.Find("audio");
    if (form.container == vtest::kInAsf) {
        ASSERT_NE(audio, nullptr) << probe.raw;
        EXPECT_LE(audio->packets, 0) << probe.raw;
    } else {
        EXPECT_EQ(audio, nullptr) << probe.raw;
    }
    EXPECT_EQ(video->codec, "h264");
    EXPECT_EQ(video->width, 320);
    EXPECT_EQ(video->height, 240);
    EXPECT_EQ(video->frames, in.frames) << probe.raw;
    const double frameTime = 1.0 / in.rate;

    // Packets come in decoding order; each is shown at its place in output
    // order (ASF states presentation times only, which ffprobe gives as dts).
    const std::vector<vtest::ProbedPacket> packets = vtest::ProbePackets(out, "video");
    ASSERT_EQ(packets.size(), units.size());
    auto shownAt = [](const vtest::ProbedPacket& p) { return p.pts >= 0 ? p.pts : p.dts; };
    double first = shownAt(packets[0]);
    double last = first;
    for (const vtest::ProbedPacket& p : packets) {
        first = std::min(first, shownAt(p));
        last = std::max(last, shownAt(p));
    }
    // The pictures span the stream's length at its rate.
    EXPECT_NEAR(last + frameTime - first, in.frames * frameTime, 1.5e-3);
    for (size_t i = 0; i < packets.size(); ++i) {
        EXPECT_EQ(packets[i].key, units[i].key) << "access unit " << i;
        // FLV counts whole milliseconds.
        EXPECT_NEAR(shownAt(packets[i]) - first, places[i] * frameTime, 1.5e-3) << "access unit " << i;
    }

    int status = -1;
    const std::string errors = vtest::DecodeErrors(out, &status);
    EXPECT_EQ(form.container == vtest::kInAsf ? vtest::WithoutAsfReorderNotes(errors) : errors, "");
    EXPECT_EQ(status, 0) << errors;
    const vtest::Discovery d = vtest::GstDiscover(out);
    EXPECT_TRUE(d.ok) << d.report;
    EXPECT_TRUE(d.video) << d.report;
    if (form.container == vtest::kInFlv) {
        std::string report;
        EXPECT_EQ(vtest::FlvmetaCheck(out, &report), 0) << report;
    }
#if VT_BROWSER_TESTS
    if (form.container == vtest::kInMp4) {
        for (const char* tool : {"chromium", "chromedriver", "python3"})
            ASSERT_TRUE(vtest::HaveTool(tool)) << tool << " is missing; scripts/install-deps.sh installs it";
        vtest::ExpectPlaysInChromium(out, 320, 240, probe.duration);
    }
#endif
}

INSTANTIATE_TEST_SUITE_P(Streams, H264EsConversion, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<RawCase>& info) { return info.param.name; });

// What must not be taken for a bare H.264 stream: the same stream with other
// bytes before it, an MPEG-4 Part 2 elementary stream, the H.264 stream in a
// transport stream, and a bare H.265 stream keep their own answers.
TEST(H264EsRecognition, OnlyABareStreamFromItsStartIsOne)
{
    const std::string source = InputPath(kInputs[0]);
    ASSERT_FALSE(source.empty());
    vtest::Bytes es;
    ASSERT_TRUE(vtest::ReadFile(source, &es));
    const std::string dir = vtest::ScratchDir("h264_es_e2e");
    const std::string prefixed = dir + "/prefixed.264";
    ASSERT_TRUE(vtest::WriteFile(prefixed, vtest::Concat({vtest::Bytes{0x01, 0x02, 0x03}, es})));
    std::string ts;
    vtest::MakeTransportStream(vtest::TsInput("h264", "main", true, 25, "", 0, 0), &ts);
    const std::string m4v = vtest::Mpeg4Path(320, 240, 25, 25, 12);
    // H.265 is recognised, and not converted yet.
    const std::string hevcKey = "raw_h265_recognition";
    const bool hevcMade = !vtest::FfmpegCached(hevcKey,
                                               "-f lavfi -i testsrc=size=320x240:rate=25 -frames:v 10 -pix_fmt "
                                               "yuv420p -c:v libx265 -x265-params log-level=error:aud=1 -f hevc",
                                               "265")
                               .empty();
    const std::string hevc = hevcMade ? vtest::FfmpegCachedPath(hevcKey, "265") : "";
    struct Case {
        std::string path;
        const char* format;  // the probe's format line
        int exitCode;        // of convert
    };
    const Case cases[] = {
        {source, "format: H.264 elementary stream (stream type 18)", 0},
        {prefixed, "format: not recognised", 3},
        {m4v, "format: MPEG-4 Part 2 elementary stream (stream type 11)", 0},
        {ts, "format: MPEG-2 transport stream (stream type 12)", 0},
        {hevc, "format: H.265 elementary stream (stream type 19)", 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        ASSERT_FALSE(c.path.empty());
        std::string listing;
        vtest::Run(vtest::Quote(kCli) + " probe " + vtest::Quote(c.path) + " 2>/dev/null | head -1", &listing);
        EXPECT_EQ(listing.substr(0, listing.find('\n')), c.format);
        std::string messages;
        EXPECT_EQ(vtest::Run(vtest::Quote(kCli) + " convert -q -y " + vtest::Quote(c.path) + " -o " +
                                 vtest::Quote(dir + "/recognition.mp4"),
                             &messages),
                  c.exitCode)
            << messages;
    }
}

}  // namespace
