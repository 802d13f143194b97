// WAVE and AVI files written by ffmpeg whose codings are named only by their
// format tags and fourccs: G.711 and MP3 in WAVE, WAVE_FORMAT_EXTENSIBLE, MP3
// and AAC in AVI, MPEG-4 Part 2 and H.264 under the fourccs other tools write. Each
// is converted to MP4 and read back by ffprobe, ffmpeg and GStreamer; the
// audio must still be the source's tone. A fourcc of no known coding is
// refused by name.
#include <gtest/gtest.h>

#include <string>

#include "api_convert.h"
#include "support/media.h"
#include "support/readers.h"
#include "support/test_env.h"
#include "support/tone.h"
#include "vintrel/vintrel.h"

namespace {

using vtest::Bytes;
using vtest::Quote;

// Two seconds of a 440 Hz tone, with 50 test pictures for the AVI files.
const std::string kPictures = "-f lavfi -i testsrc=size=320x240:rate=25 ";
const std::string kTone = "-f lavfi -i sine=frequency=440:sample_rate=8000:duration=2 ";
const std::string kAviTail = "-t 2 -flags +bitexact -fflags +bitexact -f avi";

struct Case {
    const char* name;
    const char* ffmpegArgs;  // inputs, codecs and muxer; ffmpeg adds the output
    const char* extension;
    const char* videoCodec;  // as ffprobe names it in the MP4; "" for none
    const char* audioCodec;
};

void PrintTo(const Case& c, std::ostream* os)
{
    *os << c.name;
}

const Case kCases[] = {
    // WAVE format tags 6 and 7, as ffmpeg and sound tools write G.711
    {"wave_alaw", "-c:a pcm_alaw -f wav", "wav", "", "aac"},
    {"wave_mulaw", "-c:a pcm_mulaw -f wav", "wav", "", "aac"},
    // above 48 kHz ffmpeg writes WAVE_FORMAT_EXTENSIBLE with a PCM sub-format
    {"wave_extensible_pcm", "-ar 96000 -c:a pcm_s16le -f wav", "wav", "", "aac"},
    // format tag 0x55: cut at its own frames, not at 4096 bytes
    {"wave_mp3", "-ar 22050 -c:a libmp3lame -f wav", "wav", "", "mp3"},
    // handler 1 and format tag 0x55: read as PCM it would be noise
    {"avi_xvid_mp3", "-c:v mpeg4 -vtag XVID -c:a libmp3lame -ar 22050", "avi", "mpeg4", "mp3"},
    // raw AAC (tag 0xFF) under H.264 tagged in lower case
    {"avi_avc1_aac", "-c:v libx264 -bf 0 -pix_fmt yuv420p -vtag avc1 -c:a aac -ar 16000", "avi", "h264", "aac"},
    {"avi_dx50_pcm", "-c:v mpeg4 -vtag DX50 -c:a pcm_s16le", "avi", "mpeg4", "aac"},
    {"avi_divx_lower_pcm", "-c:v mpeg4 -vtag divx -c:a pcm_s16le", "avi", "mpeg4", "aac"},
    {"avi_x264_alaw", "-c:v libx264 -bf 0 -pix_fmt yuv420p -vtag X264 -c:a pcm_alaw", "avi", "h264", "aac"},
    // format tag 0x2000: AC-3, as it came, in whole sync frames
    {"wave_ac3", "-ar 48000 -c:a ac3 -f wav", "wav", "", "ac3"},
    {"avi_h264_ac3", "-c:v libx264 -bf 0 -pix_fmt yuv420p -c:a ac3 -ar 48000", "avi", "h264", "ac3"},
};

Bytes MakeInput(const Case& c, std::string* path)
{
    const bool avi = std::string(c.extension) == "avi";
    const std::string args = avi ? kPictures + kTone + c.ffmpegArgs + " " + kAviTail
                                 : kTone + c.ffmpegArgs + " -flags +bitexact -fflags +bitexact";
    const std::string key = std::string("codec_tags_") + c.name;
    *path = vtest::FfmpegCachedPath(key, c.extension);
    return vtest::FfmpegCached(key, args, c.extension);
}

class CodecTagsE2e : public testing::TestWithParam<Case> {};

TEST_P(CodecTagsE2e, ReadersSeeTheSourcePicturesAndTone)
{
    const Case& c = GetParam();
    std::string inputPath;
    const Bytes input = MakeInput(c, &inputPath);
    ASSERT_GT(input.size(), 44u) << "ffmpeg did not make the input";
    if (std::string(c.name) == "wave_extensible_pcm") {
        ASSERT_EQ(input[20] | input[21] << 8, 0xFFFE) << "ffmpeg wrote a plain WAVEFORMATEX";
    }
    const std::string out = vtest::ScratchDir("codec_tags_e2e") + "/" + c.name + ".mp4";
    ASSERT_TRUE(vtest::ConvertThroughApi(VT_CONTAINER_MP4_FILE, 0, vtest::Delivery::File, input, out));

    const vtest::ProbeReport probe = vtest::ProbeOutput(out);
    ASSERT_TRUE(probe.ok) << probe.raw;
    const vtest::ProbedStream* video = probe.Find("video");
    if (*c.videoCodec) {
        ASSERT_NE(video, nullptr) << probe.raw;
        EXPECT_EQ(video->codec, c.videoCodec);
        EXPECT_EQ(video->frames, 50) << probe.raw;
        EXPECT_EQ(video->width, 320);
        // Coded audio that ffmpeg interleaves ahead of the first picture
        // moves the video up to two frames on; where it starts is the
        // timeline's business, not the coding's.
        EXPECT_NEAR(video->lastEnd, 2.0, 0.081) << probe.raw;
    } else {
        EXPECT_EQ(video, nullptr) << probe.raw;
    }
    const vtest::ProbedStream* audio = probe.Find("audio");
    ASSERT_NE(audio, nullptr) << probe.raw;
    EXPECT_EQ(audio->codec, c.audioCodec);
    // Encoder priming and the last frame make coded audio a little longer.
    EXPECT_NEAR(audio->lastEnd, 2.0, 0.2) << probe.raw;
    // Samples read in another coding than theirs are noise.
    const vtest::ToneReport tone = vtest::AnalyseAudioOf(out, 8000);
    ASSERT_TRUE(tone.decoded) << "no audio decoded from " << out;
    EXPECT_NEAR(tone.peak, 440, 5);
    EXPECT_GE(tone.nearPeak, 0.9);

    int status = -1;
    EXPECT_EQ(vtest::DecodeErrors(out, &status), "");
    EXPECT_EQ(status, 0);
    const vtest::Discovery d = vtest::GstDiscover(out);
    EXPECT_TRUE(d.ok) << d.report;
}

INSTANTIATE_TEST_SUITE_P(Inputs, CodecTagsE2e, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// A fourcc that stands for no coding read here: no MP4 with a track that has
// no sample entry, no exit 0. The tool says which fourcc it met.
TEST(CodecTagsRefusal, AnUnknownFourccIsNamedAndNothingIsWritten)
{
    const std::string key = "codec_tags_avi_abcd";
    const Bytes input = vtest::FfmpegCached(
        key, kPictures + kTone + "-c:v mpeg4 -vtag ABCD -strict -1 -c:a pcm_s16le " + kAviTail, "avi");
    ASSERT_GT(input.size(), 1000u) << "ffmpeg did not make the input";
    const std::string in = vtest::FfmpegCachedPath(key, "avi");
    const std::string cli = Quote(VT_CLI_PATH);
    const std::string out = vtest::ScratchDir("codec_tags_e2e") + "/abcd.mp4";
    std::remove(out.c_str());
    std::string messages;
    EXPECT_EQ(vtest::Run(cli + " convert " + Quote(in) + " -o " + Quote(out), &messages), 4) << messages;
    EXPECT_NE(messages.find("AVI video coding fourcc 'ABCD' is not read"), std::string::npos) << messages;
    Bytes left;
    EXPECT_FALSE(vtest::ReadFile(out, &left)) << "a file was left behind";

    std::string listing;
    ASSERT_EQ(vtest::Run(cli + " probe " + Quote(in), &listing), 0) << listing;
    EXPECT_NE(listing.find("video coding fourcc 'ABCD' is not read"), std::string::npos) << listing;
    // The audio beside it is still read.
    EXPECT_NE(listing.find("audio, PCM 16-bit"), std::string::npos) << listing;
}

}  // namespace
