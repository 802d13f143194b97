// Bare MPEG-4 Part 2 elementary streams, QRPT streams and streams that begin
// with 0x1F0 audio frames, converted to every container and read back by the
// independent readers. FLV carries H.264 video only: from these inputs it
// holds the audio, or nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include <string>
#include <vector>

#include "api_convert.h"
#include "support/media.h"
#include "support/readers.h"
#include "support/recorder_builders.h"
#include "support/test_env.h"
#include "vintrel/vintrel.h"

namespace {

using vtest::Bytes;

enum class Input { kBareEs, kEsWithAudio, kQrpt, kAudioThenEs };

constexpr int kPictures = 50;
constexpr int kLeadingAudioFrames = 10;
constexpr size_t kAudioFrame = 320;  // 40 ms of G.711 at 8000 Hz

struct SourceInput {
    Bytes bytes;
    int videoFrames = 0;
    bool audio = false;
};

// Pictures with one 40 ms audio frame after each (encoding 14 A-law, 22
// µ-law), the audio frames first when leading is set.
Bytes Interleave(const std::vector<Bytes>& pictures, bool qrpt, uint8_t encoding, const Bytes& audio, int leading)
{
    std::vector<Bytes> parts;
    size_t used = 0;
    auto nextAudio = [&] {
        const Bytes chunk(audio.begin() + static_cast<long>(used), audio.begin() + static_cast<long>(used + kAudioFrame));
        used += kAudioFrame;
        parts.push_back(vtest::EsAudioFrame(encoding, 0, chunk));
    };
    for (int k = 0; k < leading; ++k)
        nextAudio();
    for (const Bytes& picture : pictures) {
        parts.push_back(qrpt ? vtest::QrptVideoFrame(picture) : picture);
        nextAudio();
    }
    return vtest::Concat(parts);
}

SourceInput MakeInput(Input kind)
{
    SourceInput in;
    const Bytes es = vtest::MakeMpeg4(352, 288, 25, kPictures, 25, true);
    const std::vector<Bytes> pictures = vtest::SplitMpeg4Pictures(es);
    const Bytes alaw = vtest::MakeAudio("alaw", 8000, 1, 2.5);
    const Bytes mulaw = vtest::MakeAudio("mulaw", 8000, 1, 2.5);
    if (pictures.size() != static_cast<size_t>(kPictures) || alaw.size() < 20000 || mulaw.size() < 20000)
        return in;
    in.videoFrames = kPictures;
    in.audio = kind != Input::kBareEs;
    switch (kind) {
    case Input::kBareEs:
        in.bytes = es;
        break;
    case Input::kEsWithAudio:
        in.bytes = Interleave(pictures, false, 14, alaw, 0);
        break;
    case Input::kQrpt:
        in.bytes = Interleave(pictures, true, 22, mulaw, 0);
        break;
    case Input::kAudioThenEs:
        in.bytes = Interleave(pictures, false, 14, alaw, kLeadingAudioFrames);
        break;
    }
    return in;
}

struct ConversionCase {
    const char* name;
    Input input;
    int32_t fileType;
    int32_t streamType;
    vtest::Delivery delivery;
    const char* extension;
};

void PrintTo(const ConversionCase& c, std::ostream* os)
{
    *os << c.name;
}

class Mpeg4InputConversion : public testing::TestWithParam<ConversionCase> {};

TEST_P(Mpeg4InputConversion, ReadersSeeTheSourcesFrames)
{
    const ConversionCase& c = GetParam();
    const SourceInput in = MakeInput(c.input);
    ASSERT_FALSE(in.bytes.empty()) << "ffmpeg did not make the input";
    const std::string out = vtest::ScratchDir("mpeg4_inputs_e2e") + "/" + c.name + "." + c.extension;
    std::remove(out.c_str());
    ASSERT_TRUE(vtest::ConvertThroughApi(c.fileType, c.streamType, c.delivery, in.bytes, out));

    const bool mp4 = c.fileType == VT_CONTAINER_MP4_FILE;
    const vtest::ProbeReport probe = vtest::ProbeOutput(out);
    if (c.fileType == VT_CONTAINER_FLV_FILE) {
        // FLV carries no MPEG-4 video, and without its video nothing of
        // the input is written: the library never makes the file, and the
        // callback gets no byte (the test writes what it got).
        EXPECT_FALSE(probe.ok) << probe.raw;
        Bytes written;
        EXPECT_EQ(vtest::ReadFile(out, &written), c.delivery == vtest::Delivery::Callback);
        EXPECT_TRUE(written.empty());
        return;
    }
    ASSERT_TRUE(probe.ok) << probe.raw;
    const vtest::ProbedStream* video = probe.Find("video");
    ASSERT_NE(video, nullptr) << probe.raw;
    EXPECT_EQ(video->codec, "mpeg4");
    EXPECT_EQ(video->frames, in.videoFrames);
    EXPECT_EQ(video->width, 352);
    EXPECT_EQ(video->height, 288);
    EXPECT_NEAR(video->lastEnd, in.videoFrames / 25.0, 0.041) << probe.raw;
    const vtest::ProbedStream* audio = probe.Find("audio");
    if (in.audio) {
        ASSERT_NE(audio, nullptr) << probe.raw;
        EXPECT_EQ(audio->codec, mp4 ? "aac" : "pcm_s16le");
        // The containers begin with the first video key frame, so the audio
        // ends with the video; AAC adds its encoder's delay frames.
        EXPECT_NEAR(audio->lastEnd, video->lastEnd, mp4 ? 0.35 : 0.05) << probe.raw;
    } else if (!mp4) {
        // ASF always declares its audio stream; here it gets no packets.
        ASSERT_NE(audio, nullptr) << probe.raw;
        EXPECT_LE(audio->packets, 0) << probe.raw;
    } else {
        EXPECT_EQ(audio, nullptr) << probe.raw;
    }

    int status = -1;
    EXPECT_EQ(vtest::DecodeErrors(out, &status), "");
    EXPECT_EQ(status, 0);
    const vtest::Discovery d = vtest::GstDiscover(out);
    EXPECT_TRUE(d.ok) << d.report;
    EXPECT_TRUE(d.video) << d.report;
}

// Audio frames alone are a recognised input: the conversion names the
// format and takes every frame, although the containers, which begin with
// the first video key frame, have nothing to write.
TEST(Mpeg4Inputs, AudioFramesAloneAreRecognised)
{
    const Bytes alaw = vtest::MakeAudio("alaw", 8000, 1, 2.5);
    ASSERT_GE(alaw.size(), 20000u);
    const Bytes input = Interleave({}, false, 14, alaw, kPictures);
    VT_HANDLE handle = nullptr;
    const std::string out = vtest::ScratchDir("mpeg4_inputs_e2e") + "/audio_only.asf";
    ASSERT_EQ(VT_OpenFile(VT_CONTAINER_ASF_FILE, out.c_str(), 1, &handle), VT_OK);
    for (size_t pos = 0; pos < input.size(); pos += 1000) {
        const size_t n = std::min<size_t>(1000, input.size() - pos);
        VT_InputData(handle, input.data() + pos, static_cast<uint32_t>(n));
    }
    EXPECT_EQ(VT_EndInput(handle), VT_OK);
    VT_Stats stats{};
    EXPECT_EQ(VT_GetStats(handle, &stats), VT_OK);
    EXPECT_EQ(stats.streamType, 6u);
    EXPECT_EQ(stats.audioFrames, static_cast<uint32_t>(kPictures));
    EXPECT_EQ(stats.videoFrames, 0u);
    // Without video they make a recording of audio alone.
    EXPECT_EQ(stats.writtenFrames, stats.audioFrames);
    EXPECT_EQ(VT_Close(handle), VT_OK);
}

// ffmpeg's MPEG-4 Part 2, as it writes it without -bitexact: its name in the
// user data, a layer of variable rate. The MP4 lasts as long as the source,
// from a bare stream, in QRPT frames and in AVI alike.
struct RateCase {
    const char* name;
    const char* rate;   // as ffmpeg takes it
    double perSecond;
    const char* input;  // "es", "qrpt", "avi"
};

void PrintTo(const RateCase& c, std::ostream* os)
{
    *os << c.name;
}

class Mpeg4RateConversion : public testing::TestWithParam<RateCase> {};

constexpr int kRatePictures = 150;

Bytes RateInput(const RateCase& c, std::string* es)
{
    const std::string stem = std::string("mpeg4_lavc_") + (std::string(c.rate) == "30000/1001" ? "ntsc" : c.rate);
    const Bytes stream = vtest::FfmpegCached(stem,
                                             std::string("-f lavfi -i testsrc=size=320x240:rate=") + c.rate +
                                                 " -frames:v " + std::to_string(kRatePictures) +
                                                 " -c:v mpeg4 -g 25 -bf 0 -f m4v",
                                             "m4v");
    *es = vtest::FfmpegCachedPath(stem, "m4v");
    const std::string input = c.input;
    if (stream.empty() || input == "es")
        return stream;
    if (input == "avi")
        return vtest::FfmpegCached(stem + "_avi",
                                   std::string("-f m4v -framerate ") + c.rate + " -i " + vtest::Quote(*es) +
                                       " -c copy -r " + c.rate + " -vtag XVID -f avi",
                                   "avi");
    Bytes qrpt;
    for (const Bytes& picture : vtest::SplitMpeg4Pictures(stream))
        vtest::Append(&qrpt, vtest::QrptVideoFrame(picture));
    return qrpt;
}

TEST_P(Mpeg4RateConversion, Mp4LastsAsLongAsTheSource)
{
    const RateCase& c = GetParam();
    std::string es;
    const Bytes input = RateInput(c, &es);
    ASSERT_GT(input.size(), 10000u) << "ffmpeg did not make the input";
    const vtest::ProbeReport source = vtest::ProbeOutput(es);
    ASSERT_TRUE(source.ok && source.Find("video")) << source.raw;
    EXPECT_NEAR(source.Find("video")->frameRate, c.perSecond, 0.001) << "the source is not what the case says";
    const std::string out = vtest::ScratchDir("mpeg4_inputs_e2e") + "/rate_" + c.name + ".mp4";
    ASSERT_TRUE(vtest::ConvertThroughApi(VT_CONTAINER_MP4_FILE, 0, vtest::Delivery::File, input, out));
    const vtest::ProbeReport probe = vtest::ProbeOutput(out);
    ASSERT_TRUE(probe.ok) << probe.raw;
    const vtest::ProbedStream* video = probe.Find("video");
    ASSERT_NE(video, nullptr) << probe.raw;
    EXPECT_EQ(video->frames, kRatePictures);
    // 30000/1001 is carried as 30 a second: 150 pictures are 5 ms short.
    EXPECT_NEAR(video->lastEnd, kRatePictures / c.perSecond, 0.01) << probe.raw;
}

const RateCase kRates[] = {
    {"es_25", "25", 25.0, "es"},
    {"es_30", "30", 30.0, "es"},
    {"es_ntsc", "30000/1001", 30000.0 / 1001, "es"},
    {"qrpt_25", "25", 25.0, "qrpt"},
    {"qrpt_30", "30", 30.0, "qrpt"},
    {"qrpt_ntsc", "30000/1001", 30000.0 / 1001, "qrpt"},
    {"avi_25", "25", 25.0, "avi"},
    {"avi_30", "30", 30.0, "avi"},
    {"avi_ntsc", "30000/1001", 30000.0 / 1001, "avi"},
};

INSTANTIATE_TEST_SUITE_P(Rates, Mpeg4RateConversion, testing::ValuesIn(kRates),
                         [](const testing::TestParamInfo<RateCase>& info) { return std::string(info.param.name); });

// ffmpeg's MPEG-4 Part 2 with B-VOPs and groups of several lengths: the
// group after the first opens with B-VOPs shown before its key frame, and
// the last picture can be a key frame alone. Every group keeps the stream's
// rate, so each container lasts as long as ffprobe reads the input and
// states its rate; FLV refuses MPEG-4 Part 2.
struct GroupRateCase {
    std::string name;
    std::string rate;  // as ffmpeg takes it
    double perSecond;
    int bFrames;
    int gop;
    std::string input;  // "m4v", "avi" or "qrpt"
};

void PrintTo(const GroupRateCase& c, std::ostream* os)
{
    *os << c.name;
}

std::vector<GroupRateCase> GroupRateCases()
{
    struct Rate {
        const char* name;
        const char* rate;
        double perSecond;
    };
    const Rate rates[] = {{"5", "5", 5}, {"12_5", "12.5", 12.5}, {"15", "15", 15}, {"25", "25", 25},
                          {"ntsc", "30000/1001", 30000.0 / 1001}};
    std::vector<GroupRateCase> cases;
    for (const Rate& r : rates) {
        for (int bFrames : {0, 1, 2}) {
            for (int gop : {12, 250}) {
                for (const char* input : {"m4v", "avi", "qrpt"}) {
                    const std::string name = std::string(input) + "_" + r.name + "_bf" + std::to_string(bFrames) +
                                             "_g" + std::to_string(gop);
                    cases.push_back({name, r.rate, r.perSecond, bFrames, gop, input});
                }
            }
        }
    }
    return cases;
}

// The Extended Stream Properties object's average time per frame, in 100 ns.
uint64_t AsfTimePerFrame(const Bytes& asf)
{
    const Bytes guid = {0xCB, 0xA5, 0xE6, 0x14, 0x72, 0xC6, 0x32, 0x43,
                        0x83, 0x99, 0xA9, 0x69, 0x52, 0x06, 0x5B, 0x5A};
    const auto at = std::search(asf.begin(), asf.end(), guid.begin(), guid.end());
    const size_t field = static_cast<size_t>(at - asf.begin()) + 76;
    if (at == asf.end() || field + 8 > asf.size())
        return 0;
    uint64_t value = 0;
    for (int k = 7; k >= 0; --k)
        value = value << 8 | asf[field + static_cast<size_t>(k)];
    return value;
}

class Mpeg4GroupRate : public testing::TestWithParam<GroupRateCase> {};

TEST_P(Mpeg4GroupRate, EveryContainerLastsAsLongAsTheSource)
{
    const GroupRateCase& c = GetParam();
    const std::string stem = "mpeg4_groups_" + c.name.substr(c.name.find('_') + 1);
    const std::string encode = "-f lavfi -i testsrc2=size=320x240:rate=" + c.rate + " -t 4 -c:v mpeg4 -bf " +
                               std::to_string(c.bFrames) + " -g " + std::to_string(c.gop);
    const bool avi = c.input == "avi";
    const Bytes made = vtest::FfmpegCached(stem + (avi ? "_avi" : ""), encode + (avi ? " -vtag XVID -f avi" : " -f m4v"),
                                           avi ? "avi" : "m4v");
    ASSERT_GT(made.size(), 10000u) << "ffmpeg did not make the input";
    // ffprobe reads the pictures of the encoded file; the QRPT frames carry
    // the same ones.
    const std::string encoded = vtest::FfmpegCachedPath(stem + (avi ? "_avi" : ""), avi ? "avi" : "m4v");
    const vtest::ProbeReport source = vtest::ProbeOutput(encoded);
    ASSERT_TRUE(source.ok && source.Find("video")) << source.raw;
    const int64_t pictures = source.Find("video")->frames;
    ASSERT_NEAR(static_cast<double>(pictures), 4 * c.perSecond, 1.0) << "the source is not what the case says";
    const double lasts = pictures / c.perSecond;

    const std::string dir = vtest::ScratchDir("mpeg4_inputs_e2e");
    std::string input = encoded;
    if (c.input == "qrpt") {
        Bytes qrpt;
        for (const Bytes& picture : vtest::SplitMpeg4Pictures(made))
            vtest::Append(&qrpt, vtest::QrptVideoFrame(picture));
        input = dir + "/groups_" + c.name + ".qrpt";
        ASSERT_TRUE(vtest::WriteFile(input, qrpt));
    }
    const std::string cli = vtest::Quote(VT_CLI_PATH) + " convert -q -y ";
    std::string messages;
    for (const char* to : {"mp4", "fmp4", "asf"}) {
        SCOPED_TRACE(to);
        const std::string out = dir + "/groups_" + c.name + "_" + to + (std::string(to) == "asf" ? ".asf" : ".mp4");
        ASSERT_EQ(vtest::Run(cli + "--to " + to + " " + vtest::Quote(input) + " -o " + vtest::Quote(out), &messages), 0)
            << messages;
        const vtest::ProbeReport probe = vtest::ProbeOutput(out);
        ASSERT_TRUE(probe.ok && probe.Find("video")) << probe.raw;
        const vtest::ProbedStream& video = *probe.Find("video");
        EXPECT_EQ(video.frames, pictures);
        // The duration the container states, as ffprobe reads it.
        EXPECT_NEAR(probe.duration, lasts, 1 / c.perSecond) << probe.raw;
        if (std::string(to) == "asf") {
            Bytes asf;
            ASSERT_TRUE(vtest::ReadFile(out, &asf));
            EXPECT_NEAR(static_cast<double>(AsfTimePerFrame(asf)), 1e7 / c.perSecond, 1.0);
        } else {
            EXPECT_NEAR(video.frameRate, c.perSecond, 0.001) << probe.raw;
        }
    }
    const std::string flv = dir + "/groups_" + c.name + ".flv";
    EXPECT_EQ(vtest::Run(cli + "--to flv " + vtest::Quote(input) + " -o " + vtest::Quote(flv), &messages), 4) << messages;
}

INSTANTIATE_TEST_SUITE_P(Groups, Mpeg4GroupRate, testing::ValuesIn(GroupRateCases()),
                         [](const testing::TestParamInfo<GroupRateCase>& info) { return info.param.name; });

using vtest::Delivery;

// MP4 from elementary streams with audio frames, also after leading ones, is
// converted and checked for every recording of the input-format axis
// (support/input_formats.cpp); ASF keeps its cases for their tighter audio
// bound at a rate that is resampled.
const ConversionCase kConversions[] = {
    {"bare_es_to_mp4", Input::kBareEs, VT_CONTAINER_MP4_FILE, 0, Delivery::File, "mp4"},
    {"bare_es_to_asf", Input::kBareEs, VT_CONTAINER_ASF_FILE, VT_CONTAINER_ASF_STREAM, Delivery::File, "asf"},
    {"bare_es_to_flv", Input::kBareEs, VT_CONTAINER_FLV_FILE, VT_CONTAINER_FLV_STREAM, Delivery::File, "flv"},
    {"es_audio_to_asf", Input::kEsWithAudio, VT_CONTAINER_ASF_FILE, VT_CONTAINER_ASF_STREAM, Delivery::File, "asf"},
    {"es_audio_to_flv", Input::kEsWithAudio, VT_CONTAINER_FLV_FILE, VT_CONTAINER_FLV_STREAM, Delivery::File, "flv"},
    {"qrpt_to_mp4", Input::kQrpt, VT_CONTAINER_MP4_FILE, 0, Delivery::File, "mp4"},
    {"qrpt_to_asf", Input::kQrpt, VT_CONTAINER_ASF_FILE, VT_CONTAINER_ASF_STREAM, Delivery::File, "asf"},
    {"qrpt_to_flv", Input::kQrpt, VT_CONTAINER_FLV_FILE, VT_CONTAINER_FLV_STREAM, Delivery::File, "flv"},
    {"qrpt_to_asf_stream", Input::kQrpt, VT_CONTAINER_ASF_FILE, VT_CONTAINER_ASF_STREAM, Delivery::Callback, "asf"},
    {"qrpt_to_flv_stream", Input::kQrpt, VT_CONTAINER_FLV_FILE, VT_CONTAINER_FLV_STREAM, Delivery::Callback, "flv"},
    {"audio_then_es_to_asf", Input::kAudioThenEs, VT_CONTAINER_ASF_FILE, VT_CONTAINER_ASF_STREAM, Delivery::File,
     "asf"},
    {"audio_then_es_to_flv", Input::kAudioThenEs, VT_CONTAINER_FLV_FILE, VT_CONTAINER_FLV_STREAM, Delivery::File,
     "flv"},
};

INSTANTIATE_TEST_SUITE_P(Inputs, Mpeg4InputConversion, testing::ValuesIn(kConversions),
                         [](const testing::TestParamInfo<ConversionCase>& info) { return std::string(info.param.name); });

}  // namespace
