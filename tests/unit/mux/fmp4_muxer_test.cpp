// The fragmented MP4 muxer: when fragments close, what each holds, and what
// the file and stream forms write.
#include <gtest/gtest.h>

#include "mp4_mux_fixture.h"
#include "mux/mp4/fmp4_muxer.h"
#include "support/fmp4_fragments.h"

using namespace mp4test;

namespace {

// 8000 Hz: frequency index 11; one AAC frame is 1024 samples, 128 ms.
constexpr uint32_t kAacIndex8000 = 11;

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

    void Video(bool key, uint32_t frameRate = 25, uint32_t gapTicks = 0, int32_t offsetTicks = 0)
    {
        const Bytes unit = key ? Concat({H264Unit(0x67, 12), H264Unit(0x68, 8), H264Unit(0x65, 300)})
                               : H264Unit(0x41, 120);
        MuxFrame frame = vtest::VideoFrame(unit, key ? 0 : 1, 4, frameRate, 352, 288);
        frame.gapBefore = gapTicks;
        frame.compositionOffset = offsetTicks;
        ASSERT_EQ(Mux_InputFrame(m_muxer, &frame), 0);
    }
    // frames AAC frames in one payload; gapTicks on the first audio frame is
    // where the audio starts, on later ones lost audio.
    void Audio(uint32_t frames = 1, uint32_t flags = 0, uint32_t gapTicks = 0, uint32_t priming = 0)
    {
        Bytes payload;
        for (uint32_t i = 0; i < frames; ++i)
            vtest::Append(&payload, AdtsFrame(60, kAacIndex8000, 1));
        MuxFrame frame = vtest::AudioFrame(payload, 8000, 26, 16, 1);
        frame.flags = flags;
        frame.gapBefore = gapTicks;
        frame.primingSamples = priming;
        ASSERT_EQ(Mux_InputFrame(m_muxer, &frame), 0);
    }
    vtest::Fmp4File End()
    {
        vtest::DiagnosticsCapture diagnostics;
        EXPECT_EQ(Mux_End(m_muxer, 0), 0);
        EXPECT_EQ(diagnostics.Text(), "");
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
        return static_cast<double>(total) / timeScale;
    }

    static const vtest::Fmp4Run* FirstRun(const vtest::Fmp4File& file, uint32_t trackId)
    {
        for (const vtest::Fmp4Fragment& fragment : file.fragments) {
            for (const vtest::Fmp4Run& run : fragment.runs) {
                if (run.trackId == trackId)
                    return &run;
            }
        }
        return nullptr;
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

TEST_F(Fmp4MuxTest, AudioOnlyInputGivesFragmentsOfAboutOneSecond)
{
    // 40 AAC frames of 128 ms: 5.12 s.
    for (int i = 0; i < 40; ++i)
        Audio(1, MUX_FRAME_AUDIO_ONLY);
    const vtest::Fmp4File file = End();
    ASSERT_EQ(file.tracks.size(), 1u);
    EXPECT_EQ(file.tracks[0].handler, "soun");
    EXPECT_EQ(file.tracks[0].timeScale, 8000u);
    ASSERT_EQ(file.fragments.size(), 5u);
    for (size_t f = 0; f + 1 < file.fragments.size(); ++f) {
        EXPECT_NEAR(RunSeconds(file.fragments[f].runs.at(0), 8000), 1.0, 0.13) << f;
        EXPECT_EQ(file.fragments[f + 1].runs.at(0).baseTime,
                  file.fragments[f].runs[0].baseTime + file.fragments[f].runs[0].samples.size() * 1024);
    }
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

TEST_F(Fmp4MuxTest, VideoAfterAnAudioOnlyStartIsLeftOut)
{
    Audio(2, MUX_FRAME_AUDIO_ONLY);
    Video(true);
    Audio(2);
    Video(false);
    const vtest::Fmp4File file = End();
    ASSERT_EQ(file.tracks.size(), 1u);
    EXPECT_EQ(file.tracks[0].handler, "soun");
    EXPECT_EQ(file.Samples(file.tracks[0].id).size(), 4u);
}

TEST_F(Fmp4MuxTest, PrimingOfTheFirstAudioFrameIsDeclaredByTheAudioEditList)
{
    Video(true);
    Audio(1, 0, 0, 1024 + 256);
    Audio(1, 0, 0, 77);
    const vtest::Fmp4File file = End();
    ASSERT_NE(file.Track("soun"), nullptr);
    EXPECT_EQ(file.Track("soun")->editMediaTime, 1024 + 256);
    EXPECT_EQ(file.Track("vide")->editMediaTime, -1);
}

// Lost time as the MP4 file has it: the sample before the hole lasts longer,
// also when the hole ends with a key frame or audio goes on through it, and
// the audio starts where its first frame says.
struct LostTimeCase {
    const char* name;
    int framesBefore;     // video frames at 25 fps (key every 25) before the hole
    uint32_t holeTicks;   // video lost before the next frame
    bool keyAfter;        // the frame after the hole is a key frame
    int audioInHole;      // AAC frames of 128 ms that arrive during the hole
    uint32_t audioStart;  // ticks after the first key frame
};

class Fmp4LostTimeTest : public Fmp4MuxTest, public ::testing::WithParamInterface<LostTimeCase> {};

TEST_P(Fmp4LostTimeTest, TheSampleBeforeTheHoleLastsLonger)
{
    const LostTimeCase& c = GetParam();
    Video(true);
    Audio(1, 0, c.audioStart);
    for (int i = 1; i < c.framesBefore; ++i)
        Video(i % 25 == 0);
    for (int i = 0; i < c.audioInHole; ++i)
        Audio();
    Video(c.keyAfter, 25, c.holeTicks);
    for (int i = 0; i < 30; ++i)
        Video(false);
    const vtest::Fmp4File file = End();
    ASSERT_EQ(file.error, "");
    const std::vector<vtest::Fmp4Sample> video = file.Samples(1);
    ASSERT_EQ(video.size(), static_cast<size_t>(c.framesBefore + 31));
    // Milliseconds: 40 each, the one before the hole 40 + the hole.
    const uint32_t hole = c.holeTicks / 90;
    for (size_t i = 0; i < video.size(); ++i)
        EXPECT_EQ(video[i].duration, i + 1 == static_cast<size_t>(c.framesBefore) ? 40 + hole : 40u) << i;
    // Every fragment starts where the samples before it end.
    uint64_t videoTime = 0;
    for (const vtest::Fmp4Fragment& fragment : file.fragments) {
        for (const vtest::Fmp4Run& run : fragment.runs) {
            if (run.trackId != 1)
                continue;
            EXPECT_EQ(run.baseTime, videoTime) << "fragment " << fragment.sequence;
            for (const vtest::Fmp4Sample& sample : run.samples)
                videoTime += sample.duration;
        }
    }
    // The audio track starts at its first frame's place, in 8 kHz units.
    const vtest::Fmp4Run* audio = FirstRun(file, 2);
    ASSERT_NE(audio, nullptr);
    EXPECT_EQ(audio->baseTime, uint64_t{c.audioStart} * 8000 / 90000);
}

const LostTimeCase kLostTimeCases[] = {
    {"inside_a_group", 40, 90000, false, 0, 0},
    {"before_a_key_frame", 50, 180000, true, 0, 3600},
    // Audio alone passes the two seconds after which a fragment closes.
    {"audio_through_the_hole", 20, 2 * 90000, true, 16, 0},
    {"audio_through_a_long_hole", 40, 9 * 90000, false, 72, 900},
};

INSTANTIATE_TEST_SUITE_P(Holes, Fmp4LostTimeTest, ::testing::ValuesIn(kLostTimeCases),
                         [](const ::testing::TestParamInfo<LostTimeCase>& info) { return info.param.name; });

TEST_F(Fmp4MuxTest, TheAacSampleBeforeLostAudioLastsLonger)
{
    Video(true);
    Audio();
    Audio();
    // 0.5 s lost: 4000 units at 8 kHz.
    Audio(1, 0, 45000);
    Audio();
    const vtest::Fmp4File file = End();
    const std::vector<vtest::Fmp4Sample> audio = file.Samples(2);
    ASSERT_EQ(audio.size(), 4u);
    EXPECT_EQ(audio[0].duration, 1024u);
    EXPECT_EQ(audio[1].duration, 1024u + 4000u);
    EXPECT_EQ(audio[2].duration, 1024u);
}

// Reordered pictures: the video's edit list shows the first one at 0, as in
// the MP4 file, and the audio starts at 0 beside it.
TEST_F(Fmp4MuxTest, CompositionOffsetsGoIntoTheRunsAndTheEditListShowsTheFirstPictureAtZero)
{
    // Pictures shown one frame (3600 ticks, 40 ms) after they are decoded.
    Video(true, 25, 0, 3600);
    Audio();
    Video(false, 25, 0, 7200);
    Video(false, 25, 0, 0);
    const vtest::Fmp4File file = End();
    const std::vector<vtest::Fmp4Sample> video = file.Samples(1);
    ASSERT_EQ(video.size(), 3u);
    EXPECT_EQ(video[0].compositionOffset, 40);
    EXPECT_EQ(video[1].compositionOffset, 80);
    EXPECT_EQ(video[2].compositionOffset, 0);
    // The earliest picture shown: the first, at 40 ms; the third at 80 + 0.
    EXPECT_EQ(file.Track("vide")->editMediaTime, 40);
    EXPECT_EQ(file.Track("soun")->editMediaTime, -1);
    const vtest::Fmp4Run* audio = FirstRun(file, 2);
    ASSERT_NE(audio, nullptr);
    EXPECT_EQ(audio->baseTime, 0u);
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
