// Cuts a window out of a conversion: the frames from the key frame at or
// before the start up to the end go to the writer behind it, everything else
// is left out. The output's time 0 is that key frame; containers with edit
// lists are told to show their media from the exact start. Audio before the
// key frame is left out, so picture and sound keep the places they had.
#ifndef VINTREL_API_CUT_WRITER_H
#define VINTREL_API_CUT_WRITER_H

#include <cstdint>
#include <memory>
#include <vector>

#include "api/time_bound.h"
#include "media/clock.h"
#include "writers/writer_base.h"

struct CutWindow {
    TimeBound start;
    TimeBound end;
    // A length from the start instead of an end; 0 for none.
    uint64_t durationTicks = 0;
};

class CCutWriter : public CWriterBase {
public:
    // The frames from the candidate key frame on wait until a frame shows
    // that the start has come; beyond this, the output starts at the next
    // key frame instead.
    static constexpr size_t kMaxWaitingBytes = 64u << 20;
    // Audio may come this long after the video that passed the end.
    static constexpr uint64_t kAudioLagTicks = 2ull * kClockRate;

    CCutWriter(std::unique_ptr<CWriterBase> inner, const CutWindow& window);

    using CWriterBase::InputFrame;
    int32_t InputFrame(uint8_t* scratch, uint32_t* scratchLength, const uint8_t* payload, uint32_t payloadLength,
                       const WriterFrameParams* params, const WriterFrameTiming& timing) override;
    // True once the end has been passed: no later frame of the input
    // belongs to the window.
    bool Ended() const { return m_ended; }

    uint32_t GetType() override { return m_inner->GetType(); }
    int32_t Open(const WriterTarget& target, int32_t flag) override { return m_inner->Open(target, flag); }
    void Finish() override;
    const char* Refusal(bool video, uint32_t encoding) const override { return m_inner->Refusal(video, encoding); }
    bool OutputCreated() const override { return m_inner->OutputCreated(); }
    bool TakesOption(const char* key) const override { return m_inner->TakesOption(key); }
    WriterOptionResult SetOption(const char* key, const char* value) override { return m_inner->SetOption(key, value); }
    const char* LeftOutReason(bool video) const override { return m_inner->LeftOutReason(video); }
    uint64_t DurationMs() const override { return m_inner->DurationMs(); }
    int OutputError() const override { return m_inner->OutputError(); }

private:
    struct Waiting {
        WriterFrameParams params;
        WriterFrameTiming timing;
        std::vector<uint8_t> payload;
    };

    bool AtOrAfterStart(const WriterFrameTiming& timing) const;
    bool AtOrAfterEnd(const WriterFrameTiming& timing) const;
    // A date bound on a recording without dates cannot be met: nothing is written.
    bool Undated(const WriterFrameTiming& timing);
    void Wait(const uint8_t* payload, uint32_t length, const WriterFrameParams& params,
              const WriterFrameTiming& timing);
    // Before the start: keeps the frames from the latest key frame on.
    int32_t BeforeStart(const uint8_t* payload, uint32_t length, const WriterFrameParams& params,
                        const WriterFrameTiming& timing);
    // The output begins at origin, shown from the start on.
    void Begin(uint64_t origin, uint64_t start);
    int32_t Pass(const uint8_t* payload, uint32_t length, const WriterFrameParams& params,
                 const WriterFrameTiming& timing);
    void NoteEnd(const WriterFrameParams& params, const WriterFrameTiming& timing);
    // The end as a place on the timeline, once known.
    bool EndTicks(uint64_t* ticks) const;
    void Mirror();

    std::unique_ptr<CWriterBase> m_inner;
    CutWindow m_window;
    uint8_t* m_scratch = nullptr;
    uint32_t m_scratchLength = 0;
    bool m_started = false;
    bool m_ended = false;
    bool m_undatedTold = false;
    bool m_sawKey = false;
    // The start as a place on the timeline, once known (a date resolves at
    // the first frame that shows it).
    bool m_startKnown = false;
    uint64_t m_startTicks = 0;
    std::vector<Waiting> m_waiting;
    size_t m_waitingBytes = 0;
    uint64_t m_origin = 0;
    bool m_videoSent = false;
    bool m_audioSent = false;
    bool m_audioSeen = false;
    bool m_videoPastEnd = false;
    bool m_audioPastEnd = false;
    uint64_t m_videoPastEndAt = 0;
};

#endif
