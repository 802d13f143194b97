// Audio that comes before any video is held until the input shows whether
// it has video at all: two seconds of audio without a video frame, or the end
// of the input, make the recording audio-only, and the held frames are then
// written. The frames' bytes are copied, as the parser reuses its buffers.
#ifndef VINTREL_API_AUDIO_HOLD_H
#define VINTREL_API_AUDIO_HOLD_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "media/clock.h"
#include "media/frame_info.h"
#include "writers/writer_base.h"

class CAudioHold {
public:
    static constexpr uint64_t kDecisionTicks = 2ull * kClockRate;
    // Audio whose length its encoding does not tell is decided by its size.
    static constexpr size_t kMaxBytes = 4u << 20;

    // Keeps a copy of the frame; true once enough audio is held to decide.
    bool Hold(const FrameInfo& frame, const WriterFrameParams& params, const WriterFrameTiming& timing);
    // What the writer made of a held frame (a WriterFrameResult), or -1 for
    // a frame forgotten.
    using Outcome = std::function<void(const WriterFrameParams& params, int32_t result)>;

    // Hands every held frame to writer, marked as audio without video, and
    // empties the hold; returns the number of frames handed on.
    uint32_t Release(CWriterBase* writer, uint8_t* scratch, uint32_t scratchSize, const Outcome& outcome);
    // Forgets the held frames; returns how many there were.
    uint32_t Discard(const Outcome& outcome = Outcome());
    bool Empty() const { return m_frames.empty(); }
    // As much is held as may be.
    bool Full() const { return m_bytes >= kMaxBytes; }

private:
    struct Held {
        WriterFrameParams params;
        WriterFrameTiming timing;
        std::vector<uint8_t> payload;
    };

    std::vector<Held> m_frames;
    uint64_t m_ticks = 0;
    size_t m_bytes = 0;
};

#endif
