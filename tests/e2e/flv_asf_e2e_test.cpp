// FLV and ASF outputs converted from every input format, as files and in the
// stream form, read back by ffprobe, ffmpeg, flvmeta and GStreamer.
#include <gtest/gtest.h>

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
    const vtest::ProbeReport probe = vtest::ProbeOutput(m_path);
    ASSERT_TRUE(probe.ok) << probe.raw;
    const vtest::ProbedStream* video = probe.Find("video");
    const vtest::ProbedStream* audio = probe.Find("audio");
    ASSERT_NE(video, nullptr) << probe.raw;
    ASSERT_NE(audio, nullptr) << probe.raw;
    const double frameTime = 1.0 / r.frameRate;
    const double seconds = m_input.videoFrames * frameTime;
    EXPECT_EQ(video->codec, r.Mpeg4() ? "mpeg4" : "h264");
    EXPECT_EQ(video->width, r.width);
    EXPECT_EQ(video->height, r.height);
    EXPECT_EQ(video->frames, m_input.videoFrames);
    EXPECT_NEAR(video->lastEnd, seconds, frameTime + 1e-3) << probe.raw;
    if (!form.stream) {
        EXPECT_NEAR(probe.duration, seconds, frameTime + 1e-3) << probe.raw;
    }

    const int outRate = flv ? (r.sampleRate == 8000 ? 11025 : 22050) : 16000;
    EXPECT_EQ(audio->codec, "pcm_s16le");
    EXPECT_EQ(audio->sampleRate, outRate);
    EXPECT_EQ(audio->channels, 1);
    // Audio keeps pace with the video: its end lies within a frame of the video's.
    EXPECT_NEAR(audio->lastEnd, video->lastEnd, 2 * frameTime) << probe.raw;

    int status = -1;
    EXPECT_EQ(vtest::DecodeErrors(m_path, &status), "");
    EXPECT_EQ(status, 0);

    if (flv) {
        ASSERT_TRUE(vtest::HaveTool("flvmeta")) << "scripts/install-deps.sh installs flvmeta";
        std::string report;
        EXPECT_EQ(vtest::FlvmetaCheck(m_path, &report), 0) << report;
        EXPECT_NE(("\n" + report).find("\n0 error(s)"), std::string::npos) << report;
    }
    ASSERT_TRUE(vtest::HaveTool("gst-discoverer-1.0")) << "scripts/install-deps.sh installs GStreamer's tools";
    const vtest::Discovery d = vtest::GstDiscover(m_path);
    EXPECT_TRUE(d.ok) << d.report;
    EXPECT_TRUE(d.video) << d.report;
    EXPECT_TRUE(d.audio) << d.report;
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
