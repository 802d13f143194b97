// PCM wider than 16 bits and with more than two channels, as ffmpeg writes it
// in WAVE and AVI: every container gets the source's tone for the source's
// length. Read as 16-bit mono, such samples play as noise for 1.5 to 6 times
// as long.
#include <gtest/gtest.h>

#include <string>
#include <tuple>

#include "api_convert.h"
#include "support/media.h"
#include "support/readers.h"
#include "support/test_env.h"
#include "support/tone.h"
#include "vintrel/vintrel.h"

namespace {

using vtest::Bytes;

constexpr double kSeconds = 3;

struct WideCase {
    const char* name;
    const char* ffmpegArgs;  // the audio's codec, rate and channels, and the muxer
    const char* extension;
    bool video;
};

void PrintTo(const WideCase& c, std::ostream* os)
{
    *os << c.name;
}

const WideCase kCases[] = {
    {"wave_s24_mono_44100", "-ar 44100 -c:a pcm_s24le -f wav", "wav", false},
    {"wave_s32_mono_8000", "-ar 8000 -c:a pcm_s32le -f wav", "wav", false},
    // More than two channels: WAVE_FORMAT_EXTENSIBLE, and sample frames of
    // 12 and 18 bytes, which 4096-byte pieces would cut apart.
    {"wave_s16_6ch_48000", "-ar 48000 -ac 6 -c:a pcm_s16le -f wav", "wav", false},
    {"wave_s24_6ch_48000", "-ar 48000 -ac 6 -c:a pcm_s24le -f wav", "wav", false},
    {"avi_s24_mono_48000", "-ar 48000 -c:v libx264 -pix_fmt yuv420p -bf 0 -c:a pcm_s24le -f avi", "avi", true},
    // The stream header's sample size covers all channels (4, 12, 6, 18 and
    // 2 bytes here); only the format's bits per sample tell one channel's.
    {"avi_s16_stereo_48000", "-ar 48000 -ac 2 -c:v libx264 -pix_fmt yuv420p -bf 0 -c:a pcm_s16le -f avi", "avi", true},
    {"avi_s16_6ch_48000", "-ar 48000 -ac 6 -c:v libx264 -pix_fmt yuv420p -bf 0 -c:a pcm_s16le -f avi", "avi", true},
    {"avi_s24_stereo_48000", "-ar 48000 -ac 2 -c:v libx264 -pix_fmt yuv420p -bf 0 -c:a pcm_s24le -f avi", "avi", true},
    {"avi_s24_6ch_48000", "-ar 48000 -ac 6 -c:v libx264 -pix_fmt yuv420p -bf 0 -c:a pcm_s24le -f avi", "avi", true},
    {"avi_u8_stereo_22050", "-ar 22050 -ac 2 -c:v libx264 -pix_fmt yuv420p -bf 0 -c:a pcm_u8 -f avi", "avi", true},
};

struct Target {
    const char* name;
    int32_t fileType;
    const char* extension;
};

const Target kTargets[] = {
    {"mp4", VT_CONTAINER_MP4_FILE, "mp4"},
    {"flv", VT_CONTAINER_FLV_FILE, "flv"},
    {"asf", VT_CONTAINER_ASF_FILE, "asf"},
};

Bytes MakeSource(const WideCase& c)
{
    const std::string seconds = std::to_string(kSeconds);
    const std::string pictures = c.video ? "-f lavfi -i testsrc=s=320x240:r=25:d=" + seconds + " " : "";
    const std::string args = pictures + "-f lavfi -i sine=f=440:r=48000:d=" + seconds + " " + c.ffmpegArgs;
    return vtest::FfmpegCached(std::string("wide_pcm_") + c.name, args, c.extension);
}

using WideParam = std::tuple<WideCase, Target>;

class WidePcmE2eTest : public ::testing::TestWithParam<WideParam> {};

TEST_P(WidePcmE2eTest, TheToneLastsAsLongAsTheSource)
{
    const WideCase& c = std::get<0>(GetParam());
    const Target& target = std::get<1>(GetParam());
    ASSERT_TRUE(vtest::HaveTool("ffmpeg") && vtest::HaveTool("ffprobe")) << "scripts/install-deps.sh installs ffmpeg";
    const Bytes input = MakeSource(c);
    ASSERT_FALSE(input.empty()) << "ffmpeg did not make the source";
    const std::string path =
        vtest::ScratchDir("wide_pcm_e2e") + "/" + c.name + "." + target.extension;
    ASSERT_TRUE(vtest::ConvertThroughApi(target.fileType, 0, vtest::Delivery::File, input, path));

    const vtest::ProbeReport probe = vtest::ProbeOutput(path);
    ASSERT_TRUE(probe.ok) << probe.raw;
    const vtest::ProbedStream* audio = probe.Find("audio");
    ASSERT_NE(audio, nullptr) << probe.raw;
    // One AAC frame more at most, from the encoder's last frame.
    EXPECT_NEAR(audio->lastEnd, kSeconds, 0.05) << probe.raw;
    const vtest::ToneReport tone = vtest::AnalyseAudioOf(path, 8000);
    ASSERT_TRUE(tone.decoded) << "no audio decoded from " << path;
    EXPECT_NEAR(tone.peak, 440, 5);
    EXPECT_GE(tone.nearPeak, 0.9);
    int status = -1;
    EXPECT_EQ(vtest::DecodeErrors(path, &status), "");
    EXPECT_EQ(status, 0);
}

std::string WideName(const ::testing::TestParamInfo<WideParam>& info)
{
    return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
}

INSTANTIATE_TEST_SUITE_P(Sources, WidePcmE2eTest,
                         ::testing::Combine(::testing::ValuesIn(kCases), ::testing::ValuesIn(kTargets)), WideName);

}  // namespace
