// The output's timeline as the containers build it: video from the first key
// frame on, each picture at its own PES stamp where it has one and counted at
// the frame rate elsewhere, audio by its own sample count from where its
// first frame came. Where the input says that frames are missing,
// the time they would have taken goes into the timeline, so that every
// container leaves a hole of that length: a jump in the sequence numbers of
// the recorder formats, frames dropped for a failed check, and a jump in the
// frames' own time stamps where the format gives them a unit.
#ifndef VINTREL_API_FRAME_TIMELINE_H
#define VINTREL_API_FRAME_TIMELINE_H

#include <cstdint>

#include "media/clock.h"
#include "media/frame_info.h"
#include "writers/writer_base.h"

// Samples per channel in an audio frame's payload; 0 when the encoding does
// not say.
uint32_t AudioFrameSamples(const FrameInfo& frame);

class CFrameTimeline {
public:
    // Longer losses, and jumps backwards, are taken for a clock change of
    // the recorder: the timing stays nominal.
    static constexpr uint64_t kMaxGapTicks = 10ull * kClockRate;

    // A record the conversion drops for a failed check (gap markers too).
    void NoteDropped(const FrameInfo& frame);
    // The timing of a frame that goes to the writer: the time lost since the
    // previous frame of its medium.
    // The first audio frame's gap is where it starts after the first key
    // frame. Video before the first key frame is no part of the timeline.
    WriterFrameTiming Take(const FrameInfo& frame);
    // Audio that is not written; its time stamps still tell where the
    // audio after it starts.
    void SkipAudio(const FrameInfo& frame);
    bool VideoStarted() const { return m_video.started; }
    // The recording has no video: decided once, by the conversion, and
    // handed to the writers with every audio frame taken from then on.
    void DecideAudioOnly() { m_audioOnly = true; }
    bool AudioOnly() const { return m_audioOnly; }
    bool AudioStarted() const { return m_audio.started; }
    // Where the next frame of each medium starts on the output timeline, ticks.
    uint64_t VideoEnd() const { return m_video.position; }
    uint64_t AudioEnd() const { return m_audioStart + m_audio.position; }
    // Where the latest video frame taken starts, ticks.
    uint64_t LastVideoStart() const { return m_lastVideoStart; }
    // Where the latest audio frame taken starts, ticks.
    uint64_t LastAudioStart() const { return m_audioStart + m_audio.start; }
    // The audio taken so far is not written after all.
    void RestartAudio()
    {
        m_audio = Medium();
        m_audioStart = 0;
    }

private:
    struct Medium {
        bool started = false;
        uint32_t sequence = 0;   // of the latest frame taken
        uint32_t dropped = 0;    // records dropped since then
        uint64_t duration = 0;   // ticks the latest frame lasts
        uint64_t position = 0;   // ticks: where the next frame starts on the output timeline
        uint64_t start = 0;      // ticks: where the latest frame starts
        uint64_t carry = 0;      // the part of a tick the durations left, in 1/denominator
        uint32_t denominator = 0;
        // The frames' own clock: a stamp and the position it was seen at.
        bool anchored = false;
        int64_t stamp = 0;       // unwrapped, ticks
        int64_t anchorStamp = 0;
        uint64_t anchorPosition = 0;
    };

    // Frames missing before frame by its sequence number and by the records
    // dropped since the previous frame.
    static uint64_t LostFrames(const Medium& medium, const FrameInfo& frame);
    // Ticks by which the input's time stamps move frame from where the
    // timeline counted it: with place, wherever they say (not before the
    // frame before); without, only the time they say was lost. *hole: the
    // stamps say time was lost.
    static int64_t StampShift(Medium* medium, const FrameInfo& frame, uint64_t duration, bool place, bool* hole);
    // Puts frame on the medium's timeline after gap ticks of loss, at its
    // own stamp with place; it lasts numerator / denominator ticks. Returns
    // the loss before it.
    static uint32_t Advance(Medium* medium, const FrameInfo& frame, uint64_t gap, uint64_t numerator,
                            uint32_t denominator, bool place);

    // The presentation stamp of the audio frame after the latest one seen,
    // written or not; false before any stamp.
    bool FollowAudioStamp(const FrameInfo& frame, int64_t* pts);

    Medium m_video;
    Medium m_audio;
    bool m_audioOnly = false;
    // The video's rate: m_rateNum frames per m_rateDen seconds; 0 while no
    // frame stated one.
    uint32_t m_rateNum = 0;
    uint32_t m_rateDen = 1;
    // Where the latest video frame starts, ticks.
    uint64_t m_lastVideoStart = 0;
    // The presentation stamp that time 0 of the video carries, once a
    // picture had one.
    bool m_videoStamped = false;
    int64_t m_videoZeroPts = 0;
    // Where the first audio frame starts on the output timeline.
    uint64_t m_audioStart = 0;
    bool m_audioPtsKnown = false;
    int64_t m_nextAudioPts = 0;
};

#endif
