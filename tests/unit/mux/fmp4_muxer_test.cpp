// The fragmented MP4 muxer: when fragments close, what each holds, and what
// the file and stream forms write.
#include <gtest/gtest.h>

#include "mp4_mux_fixture.h"
#include "mux/fmp4_muxer.h"
#include "support/fmp4_fragments.h"

using namespace mp4test;

namespace {

// 8000 Hz: frequency index 11; one AAC frame is 1024 samples, 128 ms.
constexpr uint32_t kAacIndex8000 = 11;

// Each test drives one muxer, whose output collects in m_capture. SetUp makes the stream form, and
// a test that wants another form destroys m_muxer first, because Create overwrites the handle
// without releasing it.
class Fmp4MuxTest : public ::testing::Test {
protected:
    void Create(uint32_t type)
    {
        MuxParams params = m_capture.Params();
        m_muxer = Mux_Create(type, &params);
        ASSERT_NE(m_muxer, nullptr);
        ASSERT_EQ(Mux_Start(m_muxer, 0), 0);
    }
    void SetUp() override { Create(MUX_TYPE_FMP4_STREAM); }
    void TearDown() override { Mux_Destroy(m_muxer); }

    // A key frame is one 320-byte access unit: SPS (12 bytes), PPS (8) and an IDR slice (300),
    // passed with frame kind 0. The others are a single 120-byte slice of kind 1. At the default
    // rate each lasts 40 ms.
    void Video(bool key, uint32_t frameRate = 25)
    {
        const Bytes unit = key ? Concat({H264Unit(0x67, 12), H264Unit(0x68, 8), H264Unit(0x65, 300)})
                               : H264Unit(0x41, 120);
        const MuxFrame frame = vtest::VideoFrame(unit, key ? 0 : 1, 4, frameRate, 352, 288);
        ASSERT_EQ(Mux_InputFrame(m_muxer, &frame), 0);
    }
    // Joins the ADTS frames into one payload and hands them over in a single call, so Audio(3) is
    // one input frame that should give three samples.
    void Audio(uint32_t frames = 1)
    {
        Bytes payload;
        for (uint32_t i = 0; i < frames; ++i)
            vtest::Append(&payload, AdtsFrame(60, kAacIndex8000, 1));
        const MuxFrame frame = vtest::AudioFrame(payload, 8000, 26, 16, 1);
        ASSERT_EQ(Mux_InputFrame(m_muxer, &frame), 0);
    }
    // Ends the muxer and parses the complete output. Anything printed while ending counts as a
    // failure, even when Mux_End returns 0.
    vtest::Fmp4File End()
    {
        ::testing::internal::CaptureStdout();
        EXPECT_EQ(Mux_End(m_muxer, 0), 0);
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
        return Read();
    }
    vtest::Fmp4File Read()
    {
        vtest::Fmp4File file = vtest::ReadFmp4(m_capture.image);
        EXPECT_EQ(file.error, "");
        return file;
    }
    // Seconds of the track's samples in one fragment.
    static double RunSeconds(const vtest::Fmp4Run& run, uint32_t timeScale)
    {
        uint64_t total = 0;
        for (const vtest::Fmp4Sample& sample : run.samples)
            total += sample.duration;
        // The cast comes before the division: eight AAC frames are 8192 ticks, and at 8000 ticks
        // per second an integer division would give 1 instead of 1.024.
        return static_cast<double>(total) / timeScale;
    }

    Capture m_capture;
    MuxHandle m_muxer = nullptr;
};

TEST_F(Fmp4MuxTest, AFragmentIsHandedOnWhenTheNextKeyFrameArrives)
{
    // Two groups of pictures of 25 frames, audio beside them.
    for (int i = 0; i < 25; ++i) {
        Video(i == 0);
        // Matches i = 0, 3, ... 24, which makes the nine audio samples expected in the first
        // fragment.
        if (i % 3 == 0)
            Audio();
    }
    EXPECT_TRUE(m_capture.image.empty()) << "nothing before the first group is complete";
    // The key frame closes the first fragment but belongs to the second, so the first holds 25
    // video samples and not 26.
    Video(true);
    const vtest::Fmp4File early = Read();
    ASSERT_EQ(early.fragments.size(), 1u);
    EXPECT_EQ(early.topLevel, (std::vector<std::string>{"ftyp", "moov", "moof", "mdat"}));
    ASSERT_EQ(early.fragments[0].runs.size(), 2u);
    // Run 0 is the video and run 1 the audio.
    EXPECT_EQ(early.fragments[0].runs[0].samples.size(), 25u);
    EXPECT_EQ(early.fragments[0].runs[1].samples.size(), 9u);
    // Starts at 1 because the key frame sent above is already the first picture of this group.
    for (int i = 1; i < 25; ++i)
        Video(false);
    const vtest::Fmp4File file = End();
    ASSERT_EQ(file.fragments.size(), 2u);
    EXPECT_EQ(file.fragments[1].sequence, 2u);
    // The second fragment starts where the first one ended: 25 frames of 40 ms put it at 1000.
    EXPECT_EQ(file.fragments[1].runs[0].baseTime, 25u * 40);
    EXPECT_FALSE(file.hasMfra);
    // The head went out before the length was known, and this form does not patch it, so the
    // duration stays 0.
    EXPECT_EQ(file.mvhdDuration, 0u);
    // The stream form never goes back.
    uint64_t at = 0;
    for (const vtest::CapturedRecord& record : m_capture.records) {
        EXPECT_EQ(record.offset, at);
        at += record.bytes.size();
    }
}

// With no second key frame to close a fragment, the length limit does it: 150 frames of 40 ms are
// 6 s, cut into three runs of 50 samples.
TEST_F(Fmp4MuxTest, ALongGroupOfPicturesIsCutEveryTwoSeconds)
{
    // One key frame in 6 s at 25 frames per second.
    for (int i = 0; i < 150; ++i)
        Video(i == 0);
    const vtest::Fmp4File file = End();
    ASSERT_EQ(file.fragments.size(), 3u);
    for (size_t f = 0; f < file.fragments.size(); ++f) {
        const vtest::Fmp4Run& run = file.fragments[f].runs.at(0);
        EXPECT_DOUBLE_EQ(RunSeconds(run, 1000), 2.0) << f;
        // Just the first fragment opens with a sync sample, since the later cuts fall in the
        // middle of the group.
        EXPECT_EQ(run.samples[0].Sync(), f == 0) << f;
    }
}

// Without video there is no key frame to cut at, so fragments are closed by length. Eight frames
// of 1024 samples last 1.024 s, and 40 frames fill five such fragments.
TEST_F(Fmp4MuxTest, AudioOnlyInputGivesFragmentsOfAboutOneSecond)
{
    // 40 AAC frames of 128 ms: 5.12 s.
    for (int i = 0; i < 40; ++i)
        Audio();
    const vtest::Fmp4File file = End();
    ASSERT_EQ(file.tracks.size(), 1u);
    EXPECT_EQ(file.tracks[0].handler, "soun");
    EXPECT_EQ(file.tracks[0].timeScale, 8000u);
    ASSERT_EQ(file.fragments.size(), 5u);
    // The last fragment is left out of the length check, because Mux_End closes it with whatever
    // it holds.
    for (size_t f = 0; f + 1 < file.fragments.size(); ++f) {
        // The tolerance is just over one 128 ms frame, since a cut can fall only between whole
        // frames.
        EXPECT_NEAR(RunSeconds(file.fragments[f].runs.at(0), 8000), 1.0, 0.13) << f;
        // Base times count in samples at 8000 Hz, so each fragment must start exactly where the
        // samples before it end, with no rounding gap.
        EXPECT_EQ(file.fragments[f + 1].runs.at(0).baseTime,
                  file.fragments[f].runs[0].baseTime + file.fragments[f].runs[0].samples.size() * 1024);
    }
    // The audio answers to number 2 even though it is the sole track here, so this argument is not
    // an index into file.tracks.
    EXPECT_EQ(file.Samples(2).size(), 40u);
}

TEST_F(Fmp4MuxTest, AudioBeforeTheFirstKeyFrameIsLeftOut)
{
    // This slice and the three audio frames after it come before any key frame. The calls succeed,
    // but nothing of them may reach the output.
    Video(false);
    Audio(3);
    Video(true);
    Audio(2);
    for (int i = 0; i < 10; ++i)
        Video(false);
    const vtest::Fmp4File file = End();
    ASSERT_EQ(file.tracks.size(), 2u);
    // The key frame and the ten slices after it make 11 samples. The slice sent before the key
    // frame would make it 12.
    EXPECT_EQ(file.Samples(1).size(), 11u);
    EXPECT_EQ(file.Samples(2).size(), 2u);
    EXPECT_TRUE(file.Samples(1).at(0).Sync());
    EXPECT_FALSE(file.Samples(1).at(1).Sync());
}

TEST_F(Fmp4MuxTest, PrimingIsDeclaredByTheAudioEditList)
{
    // The priming is set after Mux_Start and before the first frame, so it is known by the time
    // the head is written.
    ASSERT_EQ(Mux_SetAudioPriming(m_muxer, 1024), 0);
    Video(true);
    Audio();
    const vtest::Fmp4File file = End();
    ASSERT_NE(file.Track("soun"), nullptr);
    EXPECT_EQ(file.Track("soun")->editMediaTime, 1024);
    // The video track must be left alone by the audio priming.
    EXPECT_EQ(file.Track("vide")->editMediaTime, -1);
    // Other muxers do not take it.
    MuxHandle mp4 = Mux_Create(MUX_TYPE_MP4, nullptr);
    // A null handle would give MUX_NULL_HANDLE, so this result also shows that the MP4 muxer was
    // created and refused the call itself.
    EXPECT_EQ(Mux_SetAudioPriming(mp4, 1024), MUX_BAD_ARGUMENT);
    Mux_Destroy(mp4);
    EXPECT_EQ(Mux_SetAudioPriming(nullptr, 1024), MUX_NULL_HANDLE);
}

TEST_F(Fmp4MuxTest, TheFileFormPatchesItsDurationsAndAppendsAnIndex)
{
    // SetUp has already made a stream muxer. It is released here because Create replaces the
    // handle.
    Mux_Destroy(m_muxer);
    Create(MUX_TYPE_FMP4);
    // 3 s of video, 2.688 s of audio.
    for (int g = 0; g < 3; ++g) {
        for (int i = 0; i < 25; ++i) {
            Video(i == 0);
            // Matches i = 0, 4, ... 24: seven audio frames per group, 21 in all, and 21 * 128 ms =
            // 2.688 s.
            if (i % 4 == 0)
                Audio();
        }
    }
    const vtest::Fmp4File file = End();
    ASSERT_EQ(file.fragments.size(), 3u);
    EXPECT_EQ(file.topLevel.back(), "mfra");
    // Both durations follow the longer track: 75 video frames of 40 ms against 2688 ms of audio.
    EXPECT_EQ(file.mvhdDuration, 3000u);
    EXPECT_EQ(file.mehdDuration, 3000u);
    // One entry per fragment for each track.
    EXPECT_EQ(file.mfraEntries, 6u);
    // mfro, the last box, gives the size of the whole index.
    const size_t n = m_capture.image.size();
    // The size is the last four bytes of the file. Going back that far from the end lands on the
    // start of mfra, whose type follows its four-byte size field.
    const uint32_t mfraSize = vtest::GetU32BE(m_capture.image, n - 4);
    EXPECT_EQ(std::string(m_capture.image.end() - mfraSize + 4, m_capture.image.end() - mfraSize + 8), "mfra");
}

// No fragment ever triggers the head here, so Mux_End has to write it, with no moof or mdat after
// it.
TEST_F(Fmp4MuxTest, NoFrameGivesAHeadWithoutTracks)
{
    const vtest::Fmp4File file = End();
    EXPECT_EQ(file.topLevel, (std::vector<std::string>{"ftyp", "moov"}));
    EXPECT_TRUE(file.tracks.empty());
}

}  // namespace
