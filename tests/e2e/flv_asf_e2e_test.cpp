// FLV and ASF outputs converted from every input format, as files and in the
// stream form, read back by ffprobe, ffmpeg, flvmeta and GStreamer.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "e2e_conversion.h"
#include "support/readers.h"
#include "support/test_env.h"
#include "vintrel/vintrel.h"

namespace {

using vtest::Bytes;

using FlvAsfE2eTest = vtest::ConvertedOutputTest;

TEST_P(FlvAsfE2eTest, ReadersAgreeOnTheStreams)
{
    const vtest::Recording& r = *GetParam().recording;
    const vtest::OutputForm& form = *GetParam().form;
    const bool flv = form.container == vtest::kInFlv;
    const bool aacForm = form.type == VT_CONTAINER_FLV_AAC_FILE || form.type == VT_CONTAINER_FLV_AAC_STREAM;
    ASSERT_NO_FATAL_FAILURE(ProbeStreams());
    const double frameTime = 1.0 / r.frameRate;
    const double seconds = m_input.videoFrames * frameTime;
    EXPECT_NEAR(m_video->lastEnd, seconds, frameTime + 1e-3) << m_probe.raw;

    if (flv && (r.Aac() || aacForm)) {
        // AAC goes in as it is; other audio is encoded at its own rate.
        EXPECT_EQ(m_audio->codec, "aac");
        EXPECT_EQ(m_audio->sampleRate, r.sampleRate);
        EXPECT_EQ(m_audio->channels, r.channels);
    } else {
        const int outRate = flv ? (r.sampleRate == 8000 ? 11025 : 22050) : 16000;
        EXPECT_EQ(m_audio->codec, "pcm_s16le");
        EXPECT_EQ(m_audio->sampleRate, outRate);
        EXPECT_EQ(m_audio->channels, 1);
    }
    // Audio keeps pace with the video: its end lies within a frame of the
    // video's (AAC: within one AAC frame).
    const double audioFrameTime = r.Aac() || aacForm ? 1024.0 / r.sampleRate : 0;
    EXPECT_NEAR(m_audio->lastEnd, m_video->lastEnd, 2 * frameTime + audioFrameTime) << m_probe.raw;
    // The file forms state the duration of the longer stream: AAC's last
    // frame may end after the last picture. ASF's audio packets carry the
    // time of the latest picture, so audio after the last one may reach a
    // packet's worth (2048 bytes at 16000 Hz) further.
    if (!form.stream) {
        const double asfAudioPacket = flv ? 0 : 2048.0 / (2 * 16000);
        EXPECT_NEAR(m_probe.duration, std::max(seconds, m_audio->lastEnd), frameTime + asfAudioPacket + 1e-3)
            << m_probe.raw;
    }

    ExpectDecodersAgree();
    if (flv) {
        ASSERT_TRUE(vtest::HaveTool("flvmeta")) << "scripts/install-deps.sh installs flvmeta";
        std::string report;
        EXPECT_EQ(vtest::FlvmetaCheck(m_path, &report), 0) << report;
        EXPECT_NE(("\n" + report).find("\n0 error(s)"), std::string::npos) << report;
    }
}

INSTANTIATE_TEST_SUITE_P(Recordings, FlvAsfE2eTest,
                         ::testing::ValuesIn(vtest::E2eCases(vtest::kInFlv | vtest::kInAsf)), vtest::E2eCaseName);

TEST(FlvAsfOpen, UncreatableFileIsReported)
{
    const std::string blocker = vtest::ScratchDir("flv_asf_e2e") + "/not_a_dir";
    ASSERT_TRUE(vtest::WriteFile(blocker, Bytes{1}));
    for (int32_t type : {VT_CONTAINER_FLV_FILE, VT_CONTAINER_ASF_FILE}) {
        VT_HANDLE handle = nullptr;
        EXPECT_EQ(VT_OpenFile(type, (blocker + "/out.bin").c_str(), 1, &handle), VT_ERR_CREATE_FILE) << type;
    }
}

}  // namespace
