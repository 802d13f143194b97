// The track model the MP4 and fragmented MP4 muxers share: which frames make
// and feed the tracks, and the edit lists of each placement of the moov.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "media/frame_info.h"
#include "mp4_mux_fixture.h"
#include "mux/mp4/mp4_edits.h"
#include "mux/mp4/mp4_track_gate.h"

// Found by argument-dependent lookup: beside Mp4Edit, in the global namespace.
bool operator==(const Mp4Edit& a, const Mp4Edit& b)
{
    return a.segmentDuration == b.segmentDuration && a.mediaTime == b.mediaTime;
}

void PrintTo(const Mp4Edit& e, std::ostream* os)
{
    *os << "{" << e.segmentDuration << ", " << e.mediaTime << "}";
}

namespace {

using mp4test::AdtsFrame;
using mp4test::H264Unit;
using vtest::Bytes;

struct VideoEditCase {
    const char* name;
    Mp4VideoEditFacts facts;
    std::vector<Mp4Edit> afterSamples;  // the MP4 file
    std::vector<Mp4Edit> beforeSamples; // fragmented MP4
};

const VideoEditCase kVideoEditCases[] = {
    {"pictures_in_order", {1000, 10000, 250, 0, 0, 10000}, {}, {}},
    // Shown two frames after they are decoded.
    {"reordered", {1000, 10000, 250, 80, 0, 10080}, {{10000, 80}}, {{0, 80}}},
    // 1000 units per frame at 30 frames per second: 10 s are 300000 units.
    {"reordered_at_a_rate_without_whole_milliseconds", {30000, 300000, 300, 2000, 0, 302000}, {{10000, 2000}}, {{0, 2000}}},
    // A cut half a second after the key frame it starts at: shown from there.
    {"shown_from_a_cut_within_the_group", {1000, 10000, 250, 0, 500, 10000}, {{9500, 500}}, {{0, 500}}},
    {"reordered_and_cut", {1000, 10000, 250, 80, 500, 10080}, {{9500, 580}}, {{0, 580}}},
    // The last picture is shown 120 ms after it is decoded, the first 80 ms:
    // the edit runs to the end of the last one, not 40 ms before it.
    {"last_picture_shown_later_than_the_first", {1000, 4000, 100, 80, 0, 4120}, {{4040, 80}}, {{0, 80}}},
    {"last_picture_shown_later_and_cut", {1000, 4000, 100, 80, 500, 4120}, {{3540, 580}}, {{0, 580}}},
    {"no_samples", {1000, 0, 0, 80, 0, 0}, {}, {}},
};

class Mp4VideoEditTest : public ::testing::TestWithParam<VideoEditCase> {};

TEST_P(Mp4VideoEditTest, TheFirstPictureShownPlaysAtZero)
{
    const VideoEditCase& c = GetParam();
    EXPECT_EQ(VideoEdits(c.facts, MP4_EDITS_AFTER_SAMPLES), c.afterSamples);
    EXPECT_EQ(VideoEdits(c.facts, MP4_EDITS_BEFORE_SAMPLES), c.beforeSamples);
}

INSTANTIATE_TEST_SUITE_P(Video, Mp4VideoEditTest, ::testing::ValuesIn(kVideoEditCases),
                         [](const ::testing::TestParamInfo<VideoEditCase>& info) { return info.param.name; });

struct AudioEditCase {
    const char* name;
    Mp4AudioEditFacts facts;
    std::vector<Mp4Edit> afterSamples;
    std::vector<Mp4Edit> beforeSamples;
};

// 16 kHz: 100 AAC frames are 102400 units, 6400 ms.
const AudioEditCase kAudioEditCases[] = {
    {"passed_through_with_the_video", {16000, 102400, 0, 0, false, 0, 0}, {}, {}},
    {"passed_through_half_a_second_late", {16000, 102400, 500, 0, false, 0, 0}, {{500, -1}, {6400, 0}},
     {{500, -1}, {0, 0}}},
    // The encoder took in 100000 samples: its padding at the end is cut
    // where the moov follows the samples.
    {"encoded_with_priming_and_padding", {16000, 102400, 0, 1024, true, 100000, 0}, {{6250, 1024}}, {{0, 1024}}},
    {"encoded_without_padding", {16000, 102400, 0, 1024, true, 200000, 0}, {{6336, 1024}}, {{0, 1024}}},
    // More priming than samples: nothing plays, and no edit claims otherwise.
    {"priming_longer_than_the_track", {16000, 1024, 0, 2048, true, 0, 0}, {}, {{0, 2048}}},
    // A cut 0.5 s (45000 ticks) after the key frame leaves out 8000 more
    // samples; of the 100000 taken in, 92000 are shown.
    {"encoded_and_cut", {16000, 102400, 0, 1024, true, 100000, 45000}, {{5750, 9024}}, {{0, 9024}}},
    // Audio 800 ms late, cut at 500 ms: it starts 300 ms into the output.
    {"late_audio_cut_before_it_starts", {16000, 102400, 800, 0, false, 0, 45000}, {{300, -1}, {6400, 0}},
     {{300, -1}, {0, 0}}},
    // Audio 200 ms late, cut at 500 ms: its first 300 ms (4800 samples) are left out.
    {"late_audio_cut_after_it_starts", {16000, 102400, 200, 0, false, 0, 45000}, {{6100, 4800}}, {{0, 4800}}},
    {"no_time_scale", {0, 1024, 0, 1024, true, 0, 0}, {}, {}},
};

class Mp4AudioEditTest : public ::testing::TestWithParam<AudioEditCase> {};

TEST_P(Mp4AudioEditTest, TheAudioPlaysFromItsStartWithoutPriming)
{
    const AudioEditCase& c = GetParam();
    EXPECT_EQ(AudioEdits(c.facts, MP4_EDITS_AFTER_SAMPLES), c.afterSamples);
    EXPECT_EQ(AudioEdits(c.facts, MP4_EDITS_BEFORE_SAMPLES), c.beforeSamples);
}

INSTANTIATE_TEST_SUITE_P(Audio, Mp4AudioEditTest, ::testing::ValuesIn(kAudioEditCases),
                         [](const ::testing::TestParamInfo<AudioEditCase>& info) { return info.param.name; });

TEST(Mp4FirstShown, TheEarliestPresentationOfAllSamples)
{
    CFirstShown shown;
    // Decoded at 0, 40, 80; shown at 80, 160, 40.
    shown.Add(0, 80);
    shown.Add(40, 120);
    shown.Add(80, -40);
    EXPECT_EQ(shown.Value(), 40);
}

TEST(Mp4LastShown, TheEndOfTheLatestPresentation)
{
    CLastShown none;
    EXPECT_EQ(none.End(0), 0);
    CLastShown shown;
    // Decoded at 0, 40, 80, 120, each 40 long; shown at 80, 200, 120, 160:
    // the second one, shown last, ends at 240 however long the track runs.
    shown.Add(0, 80);
    shown.Add(40, 160);
    shown.Add(80, 40);
    shown.Add(120, 40);
    EXPECT_EQ(shown.End(160), 240);
    // The last sample lasts to the end of the track.
    EXPECT_EQ(shown.End(300), 340);
}

// One frame offered to the gate, and what each muxer's gate makes of it.
struct GateStep {
    bool video;
    uint32_t codec;
    bool key;           // video
    uint32_t flags;     // MuxFrameFlags
    bool mayMakeTrack;
    CMp4TrackGate::Verdict plain;       // the MP4 file
    CMp4TrackGate::Verdict fragmented;  // fragmented MP4
};

struct GateCase {
    const char* name;
    std::vector<GateStep> steps;
};

constexpr auto kOut = CMp4TrackGate::MP4_FRAME_LEFT_OUT;
constexpr auto kTaken = CMp4TrackGate::MP4_FRAME_TAKEN;
constexpr auto kMade = CMp4TrackGate::MP4_FRAME_MADE_TRACK;

const GateCase kGateCases[] = {
    {"audio_waits_for_the_first_key_frame",
     {{false, ENC_AAC, false, 0, true, kOut, kOut},
      {true, ENC_H264, false, 0, true, kOut, kOut},
      {true, ENC_H264, true, 0, true, kMade, kMade},
      {false, ENC_AAC, false, 0, true, kMade, kMade},
      {false, ENC_AAC, false, 0, true, kTaken, kTaken},
      {true, ENC_H264, false, 0, true, kTaken, kTaken}}},
    {"an_audio_only_start_keeps_video_out",
     {{false, ENC_AAC, false, MUX_FRAME_AUDIO_ONLY, true, kMade, kMade},
      {false, ENC_AAC, false, 0, true, kTaken, kTaken},
      {true, ENC_H264, true, 0, true, kOut, kOut}}},
    {"a_track_keeps_its_encoding",
     {{true, ENC_H264, true, 0, true, kMade, kMade},
      {true, ENC_MPEG4, true, 0, true, kOut, kOut},
      {true, ENC_H264, false, 0, true, kTaken, kTaken},
      {false, ENC_MPEG_AUDIO, false, 0, true, kMade, kMade},
      {false, ENC_AAC, false, 0, true, kOut, kOut},
      {false, ENC_G711_ALAW, false, 0, true, kOut, kOut}}},
    // Fragments need a sample entry; the MP4 file keeps such samples.
    {"video_without_a_sample_entry",
     {{true, ENC_VIDEO_OTHER, true, 0, true, kMade, kOut}, {true, ENC_VIDEO_OTHER, false, 0, true, kTaken, kOut}}},
    // The initialisation segment fixed the tracks.
    {"no_track_once_the_tracks_are_fixed",
     {{true, ENC_H264, true, 0, false, kOut, kOut},
      {true, ENC_H264, true, 0, true, kMade, kMade},
      {false, ENC_AAC, false, 0, false, kOut, kOut}}},
};

MuxFrame GateFrame(const GateStep& step, const Bytes& video, const Bytes& audio)
{
    if (step.video)
        return vtest::VideoFrame(video, step.key ? uint32_t{VIDEO_INTRA} : 1u, step.codec);
    MuxFrame frame = vtest::AudioFrame(audio, 16000, step.codec, 16, 1);
    frame.flags = step.flags;
    return frame;
}

class Mp4TrackGateTest : public ::testing::TestWithParam<GateCase> {};

TEST_P(Mp4TrackGateTest, BothMuxersMakeAndFeedTheTracksAlike)
{
    const Bytes video = H264Unit(0x65, 40);
    const Bytes audio = AdtsFrame(60, 8, 1);
    CMp4TrackGate plain(true);
    CMp4TrackGate fragmented(false);
    int n = 0;
    for (const GateStep& step : GetParam().steps) {
        const MuxFrame frame = GateFrame(step, video, audio);
        Mp4TrackParams plainParams{};
        Mp4TrackParams fragmentedParams{};
        if (step.video) {
            EXPECT_EQ(plain.Video(frame, step.mayMakeTrack, &plainParams), step.plain) << "step " << n;
            EXPECT_EQ(fragmented.Video(frame, step.mayMakeTrack, &fragmentedParams), step.fragmented) << "step " << n;
        } else {
            EXPECT_EQ(plain.Audio(frame, step.mayMakeTrack, &plainParams), step.plain) << "step " << n;
            EXPECT_EQ(fragmented.Audio(frame, step.mayMakeTrack, &fragmentedParams), step.fragmented) << "step " << n;
        }
        // A track is made with the parameters of the frame that made it.
        if (step.plain == kMade) {
            EXPECT_EQ(plainParams.codec, step.codec) << "step " << n;
        }
        ++n;
    }
}

INSTANTIATE_TEST_SUITE_P(Frames, Mp4TrackGateTest, ::testing::ValuesIn(kGateCases),
                         [](const ::testing::TestParamInfo<GateCase>& info) { return info.param.name; });

TEST(Mp4TrackGate, AnAudioTrackNeedsASampleRate)
{
    CMp4TrackGate gate(true);
    Mp4TrackParams params{};
    // Raw AAC without a header, and no rate from the parser.
    const Bytes raw(40, 0x21);
    EXPECT_EQ(gate.Audio(vtest::AudioFrame(raw, 0, ENC_AAC, 16, 1), true, &params), kOut);
    EXPECT_FALSE(gate.HasAudio());
    EXPECT_FALSE(gate.AudioOnly());
    MuxFrame flagged = vtest::AudioFrame(raw, 16000, ENC_AAC, 16, 1);
    flagged.flags = MUX_FRAME_AUDIO_ONLY;
    EXPECT_EQ(gate.Audio(flagged, true, &params), kMade);
    EXPECT_EQ(params.sampleRate, 16000u);
    EXPECT_TRUE(gate.AudioOnly());
}

}  // namespace
