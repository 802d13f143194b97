// Input formats without video (WAVE) converted to every container, as files
// and in the stream form: an output of one audio stream that plays all the
// recording's audio in ffprobe, ffmpeg, GStreamer and flvmeta.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "e2e_conversion.h"
#include "support/readers.h"
#include "support/test_env.h"
#include "vintrel/vintrel.h"

namespace {

using vtest::Bytes;

// Seconds of audio ffmpeg decodes from the file's first audio stream, or -1.
double DecodedSeconds(const std::string& path, int rate, std::string* log)
{
    const std::string pcm = path + ".decoded.pcm";
    if (vtest::Run("ffmpeg -v error -nostdin -y -i " + vtest::Quote(path) + " -map 0:a:0 -ac 1 -f s16le " +
                       vtest::Quote(pcm) + " 2>&1",
                   log) != 0 ||
        rate <= 0)
        return -1;
    Bytes samples;
    vtest::ReadFile(pcm, &samples);
    std::remove(pcm.c_str());
    return static_cast<double>(samples.size()) / 2 / rate;
}

using AudioOnlyInputE2eTest = vtest::ConvertedOutputTest;

TEST_P(AudioOnlyInputE2eTest, OneAudioStreamPlaysAllTheAudio)
{
    const vtest::Recording& r = *GetParam().recording;
    const vtest::OutputForm& form = *GetParam().form;
    const bool mp4 = form.container == vtest::kInMp4;
    const bool flv = form.container == vtest::kInFlv;
    // AAC made by the encoder: the MP4 file, and FLV with AAC audio.
    const bool aac = mp4 || form.type == VT_CONTAINER_FLV_AAC_FILE || form.type == VT_CONTAINER_FLV_AAC_STREAM;
    EXPECT_EQ(m_result.stats.videoFrames, 0u);
    EXPECT_EQ(m_result.stats.writtenFrames, m_input.audioFrames);

    m_probe = vtest::ProbeOutput(m_path);
    ASSERT_TRUE(m_probe.ok) << m_probe.raw;
    ASSERT_EQ(m_probe.streams.size(), 1u) << m_probe.raw;
    const vtest::ProbedStream& audio = m_probe.streams[0];
    EXPECT_EQ(audio.type, "audio");
    EXPECT_EQ(audio.codec, aac ? "aac" : "pcm_s16le");
    const int rate = aac ? r.sampleRate : flv ? (r.sampleRate == 8000 ? 11025 : 22050) : 16000;
    EXPECT_EQ(audio.sampleRate, rate);
    EXPECT_EQ(audio.channels, aac ? r.channels : 1);

    // The recording's audio: the WAVE data chunk after its 44 bytes of
    // headers, every sample of it.
    const double bytesPerSecond = static_cast<double>(r.sampleRate) * r.channels * (std::string(r.audio) == "u8" ? 1 : 2);
    const double seconds = (static_cast<double>(m_input.bytes.size()) - 44) / bytesPerSecond;
    std::string log;
    const double decoded = DecodedSeconds(m_path, rate, &log);
    // ffmpeg leaves out the AAC encoder's priming by the edit list (FLV
    // leaves the priming frame out) but decodes the last frame whole; the
    // resamplers of FLV and ASF round the length.
    const double lastAacFrame = aac ? 1024.0 / r.sampleRate : 0;
    EXPECT_GE(decoded, seconds - (mp4 ? 0.001 : 0.01)) << log;
    EXPECT_LE(decoded, seconds + lastAacFrame + 0.01) << log;
    // MP4's edit list ends the audio where the recording's ends; FLV has none.
    if (!form.stream) {
        EXPECT_NEAR(m_probe.duration, seconds + (aac && !mp4 ? lastAacFrame / 2 : 0), 0.01 + (aac && !mp4 ? lastAacFrame / 2 : 0))
            << m_probe.raw;
    }

    int status = -1;
    EXPECT_EQ(vtest::DecodeErrors(m_path, &status), "");
    EXPECT_EQ(status, 0);
    ASSERT_TRUE(vtest::HaveTool("gst-discoverer-1.0")) << "scripts/install-deps.sh installs GStreamer's tools";
    const vtest::Discovery d = vtest::GstDiscover(m_path);
    EXPECT_TRUE(d.ok) << d.report;
    EXPECT_TRUE(d.audio) << d.report;
    EXPECT_FALSE(d.video) << d.report;
    if (flv) {
        ASSERT_TRUE(vtest::HaveTool("flvmeta")) << "scripts/install-deps.sh installs flvmeta";
        std::string report;
        EXPECT_EQ(vtest::FlvmetaCheck(m_path, &report), 0) << report;
        EXPECT_NE(("\n" + report).find("\n0 error(s)"), std::string::npos) << report;
    }
}

INSTANTIATE_TEST_SUITE_P(Recordings, AudioOnlyInputE2eTest,
                         ::testing::ValuesIn(vtest::E2eCases(vtest::kInMp4 | vtest::kInFlv | vtest::kInAsf, 0, true)),
                         vtest::E2eCaseName);

}  // namespace
