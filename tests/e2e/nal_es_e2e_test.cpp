// Bare H.264 and H.265 streams as ffmpeg and GStreamer write them (.264,
// .265), converted by the tool into every container that carries the codec
// and read back: every access unit, the key frames where ffprobe sees them,
// each picture shown at the place its order count gives it, the stream's own
// rate.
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
const char kScratch[] = "nal_es_e2e";

struct RawInput {
    const char* name;
    bool hevc;              // H.265; else H.264
    // ffmpeg arguments that write the stream; null: GStreamer makes it (with
    // openh264enc, without timing information in its parameter sets, or
    // with x265enc).
    const char* ffmpegArgs;
    int frames;
    double rate;            // frames per second the output must have
    bool zeroPrefix;        // zero bytes before the first start code
    bool ratePresumed;      // the stream states no rate
    const char* options;    // more arguments of convert
    bool browserPlays = true;  // Chromium decodes its MP4 (8-bit 4:2:0 H.264)
};

#define VT_X265 "-pix_fmt yuv420p -c:v libx265 -x265-params log-level=error"

const RawInput kInputs[] = {
    {"no_bframes_25", false,
     "-f lavfi -i testsrc=size=320x240:rate=25 -frames:v 50 -pix_fmt yuv420p -c:v libx264 -bf 0 -g 25", 50, 25,
     false, false, ""},
    {"bframes_30000_1001", false,
     "-f lavfi -i testsrc=size=320x240:rate=30000/1001 -frames:v 60 -pix_fmt yuv420p -c:v libx264 -g 30", 60,
     30000.0 / 1001, false, false, ""},
    // The host's rate never replaces the one the stream states.
    {"stated_rate_kept", false,
     "-f lavfi -i testsrc=size=320x240:rate=30000/1001 -frames:v 60 -pix_fmt yuv420p -c:v libx264 -g 30", 60,
     30000.0 / 1001, false, false, "--fps 12 "},
    {"aud_zeros_bframes_25", false,
     "-f lavfi -i testsrc=size=320x240:rate=25 -frames:v 50 -pix_fmt yuv420p -c:v libx264 -bf 2 -g 25 "
     "-bsf:v h264_metadata=aud=insert",
     50, 25, true, false, ""},
    // The host's rate for a stream that states none.
    {"no_timing_openh264", false, nullptr, 36, 12, false, true, "--fps 12 "},
    {"no_timing_openh264_default", false, nullptr, 36, 25, false, true, ""},
    // Formats the frame analysis does not describe, carried as they are.
    {"high444_bframes_25", false,
     "-f lavfi -i testsrc=size=320x240:rate=25 -frames:v 50 -pix_fmt yuv444p -c:v libx264 -g 25", 50, 25, false,
     false, "", false},
    {"high10_25", false,
     "-f lavfi -i testsrc=size=320x240:rate=25 -frames:v 50 -pix_fmt yuv420p10le -c:v libx264 -g 25", 50, 25, false,
     false, "", false},
    {"hevc_no_bframes_25", true,
     "-f lavfi -i testsrc=size=320x240:rate=25 -frames:v 50 " VT_X265 ":bframes=0:keyint=25", 50, 25, false, false,
     ""},
    // libx265's default: four B-frames in a pyramid, and an open GOP.
    // The host's rate does not replace the stated one here either.
    {"hevc_bframes_30000_1001", true, "-f lavfi -i testsrc=size=320x240:rate=30000/1001 -frames:v 60 " VT_X265, 60,
     30000.0 / 1001, false, false, "--fps 12 "},
    {"hevc_aud_zeros_bframes_25", true,
     "-f lavfi -i testsrc=size=320x240:rate=25 -frames:v 50 " VT_X265 ":aud=1:bframes=3:keyint=25", 50, 25, true,
     false, ""},
    {"hevc_x265enc", true, nullptr, 40, 25, false, false, ""},
    {"hevc_no_timing", true,
     "-f lavfi -i testsrc=size=320x240:rate=12 -frames:v 36 " VT_X265 ":vui-timing-info=0:bframes=2", 36, 12, false,
     true, "--fps 12 "},
};

const RawInput& NamedInput(const std::string& name)
{
    for (const RawInput& in : kInputs) {
        if (name == in.name)
            return in;
    }
    return kInputs[0];
}

// The stream's file, made once per process.
std::string InputPath(const RawInput& in)
{
    static std::map<std::string, std::string> made;
    auto it = made.find(in.name);
    if (it != made.end())
        return it->second;
    std::string path;
    const std::string extension = in.hevc ? "265" : "264";
    // Test processes run side by side: each writes its own file and moves it
    // into place whole.
    const std::string own = vtest::ScratchDir(kScratch) + "/" + in.name + "." + std::to_string(getpid());
    if (in.ffmpegArgs) {
        const std::string key = std::string("raw_es_") + in.name;
        const vtest::Bytes es = vtest::FfmpegCached(
            key, std::string(in.ffmpegArgs) + (in.hevc ? " -f hevc" : " -f h264"), extension);
        path = vtest::FfmpegCachedPath(key, extension);
        if (in.zeroPrefix && !es.empty()) {
            path = vtest::ScratchDir(kScratch) + "/" + in.name + "." + extension;
            if (!vtest::WriteFile(own, vtest::Concat({vtest::Bytes(6, 0), es})) ||
                std::rename(own.c_str(), path.c_str()) != 0)
                path.clear();
        }
        if (es.empty())
            path.clear();
    } else {
        path = vtest::ScratchDir(kScratch) + "/" + in.name + "." + extension;
        const std::string encoder = in.hevc ? "x265enc ! video/x-h265" : "openh264enc ! video/x-h264";
        // The H.264 streams state no rate: they are made at 12 whatever the
        // output counts them at.
        const std::string rate = in.hevc ? std::to_string(static_cast<int>(in.rate)) : "12";
        const std::string pipeline = "gst-launch-1.0 -q videotestsrc num-buffers=" + std::to_string(in.frames) +
                                     " ! video/x-raw,width=320,height=240,framerate=" + rate + "/1 ! " + encoder +
                                     ",stream-format=byte-stream ! filesink location=" + vtest::Quote(own);
        if (vtest::Run(pipeline) != 0 || std::rename(own.c_str(), path.c_str()) != 0)
            path.clear();
    }
    made[in.name] = path;
    return path;
}

std::string DecodeErrors(const std::string& path, bool namedDecoder, int* status)
{
    if (!namedDecoder)
        return vtest::DecodeErrors(path, status);
    std::string log;
    *status = vtest::Run("ffmpeg -nostdin -v error -xerror -c:v hevc -i " + vtest::Quote(path) + " -f null -", &log);
    return log;
}

int64_t DecodedHevcFrames(const std::string& path)
{
    std::string count;
    vtest::Run("ffmpeg -nostdin -v quiet -c:v hevc -i " + vtest::Quote(path) +
                   " -map 0:v -vsync passthrough -f framecrc - | grep -c '^0,'",
               &count);
    return count.empty() ? -1 : std::stoll(count);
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
            // FLV carries H.264 video only.
            if (!form.callback && !(in.hevc && form.container == vtest::kInFlv))
                cases.push_back({&in, &form, std::string(in.name) + "_" + form.name});
        }
    }
    return cases;
}

class NalEsConversion : public ::testing::TestWithParam<RawCase> {};

TEST_P(NalEsConversion, ReadersShowEveryPictureInOrderAtTheStreamsRate)
{
    for (const char* tool : {"ffmpeg", "ffprobe", "gst-launch-1.0", "gst-discoverer-1.0"})
        ASSERT_TRUE(vtest::HaveTool(tool)) << tool << " is missing; scripts/install-deps.sh installs it";
    const RawInput& in = *GetParam().input;
    const vtest::OutputForm& form = *GetParam().form;
    const std::string source = InputPath(in);
    ASSERT_FALSE(source.empty()) << "the input could not be made";
    const std::vector<vtest::ProbedPacket> units = vtest::ProbePackets(source, "video");
    ASSERT_EQ(units.size(), static_cast<size_t>(in.frames));
    const std::vector<int> places = vtest::ShownPlaces(source);
    ASSERT_EQ(places.size(), units.size());

    const std::string out =
        vtest::ScratchDir(kScratch) + "/" + GetParam().name + "." + form.extension;
    std::string messages;
    ASSERT_EQ(vtest::Run(vtest::Quote(kCli) + " convert -y " + in.options + form.cliArgs + " " + vtest::Quote(source) +
                             " -o " +
                             vtest::Quote(out),
                         &messages),
              0)
        << messages;
    // A stream without timing information is counted at the host's rate, or
    // at 25 frames per second, and the user is told.
    EXPECT_EQ(messages.find("states no frame rate") != std::string::npos, in.ratePresumed) << messages;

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
    // ffmpeg's ASF reader maps no decoder to the HEVC tag by itself: it is
    // named on the command line, and the frames are counted by decoding.
    const bool namedDecoder = in.hevc && form.container == vtest::kInAsf;
    if (!namedDecoder) {
        EXPECT_EQ(video->codec, in.hevc ? "hevc" : "h264");
    }
    EXPECT_EQ(video->width, 320);
    EXPECT_EQ(video->height, 240);
    int status = -1;
    const std::string errors = DecodeErrors(out, namedDecoder, &status);
    EXPECT_EQ(form.container == vtest::kInAsf ? vtest::WithoutAsfReorderNotes(errors) : errors, "");
    EXPECT_EQ(status, 0) << errors;
    EXPECT_EQ(namedDecoder ? DecodedHevcFrames(out) : video->frames, in.frames) << probe.raw;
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

    // GStreamer has no decoder for H.265 in ASF either.
    if (!namedDecoder) {
        const vtest::Discovery d = vtest::GstDiscover(out);
        EXPECT_TRUE(d.ok) << d.report;
        EXPECT_TRUE(d.video) << d.report;
    }
    if (form.container == vtest::kInFlv) {
        std::string report;
        EXPECT_EQ(vtest::FlvmetaCheck(out, &report), 0) << report;
    }
#if VT_BROWSER_TESTS
    if (form.container == vtest::kInMp4 && !in.hevc && in.browserPlays) {
        for (const char* tool : {"chromium", "chromedriver", "python3"})
            ASSERT_TRUE(vtest::HaveTool(tool)) << tool << " is missing; scripts/install-deps.sh installs it";
        vtest::ExpectPlaysInChromium(out, 320, 240, probe.duration);
    }
#endif
}

INSTANTIATE_TEST_SUITE_P(Streams, NalEsConversion, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<RawCase>& info) { return info.param.name; });

// What must not be taken for a bare H.264 or H.265 stream: the same streams
// with other bytes before them, an MPEG-4 Part 2 elementary stream and the
// H.264 stream in a transport stream keep their own answers.
TEST(NalEsRecognition, OnlyABareStreamFromItsStartIsOne)
{
    const std::string source = InputPath(kInputs[0]);
    ASSERT_FALSE(source.empty());
    vtest::Bytes es;
    ASSERT_TRUE(vtest::ReadFile(source, &es));
    const std::string dir = vtest::ScratchDir(kScratch);
    const std::string prefixed = dir + "/prefixed.264";
    ASSERT_TRUE(vtest::WriteFile(prefixed, vtest::Concat({vtest::Bytes{0x01, 0x02, 0x03}, es})));
    std::string ts;
    vtest::MakeTransportStream(vtest::TsInput("h264", "main", true, 25, "", 0, 0), &ts);
    const std::string m4v = vtest::Mpeg4Path(320, 240, 25, 25, 12);
    const std::string hevc = InputPath(NamedInput("hevc_no_bframes_25"));
    const std::string prefixedHevc = dir + "/prefixed.265";
    vtest::Bytes hevcEs;
    ASSERT_TRUE(vtest::ReadFile(hevc, &hevcEs));
    ASSERT_TRUE(vtest::WriteFile(prefixedHevc, vtest::Concat({vtest::Bytes{0x01, 0x02, 0x03}, hevcEs})));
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
        {hevc, "format: H.265 elementary stream (stream type 19)", 0},
        {prefixedHevc, "format: not recognised", 3},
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
