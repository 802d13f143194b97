/*
 * Hold copies frames in arrival order and adds up their time and size; once it returns true the
 * caller decides between Release, which writes them in that order, and Discard. Both leave the
 * totals at zero.
 */
#include "api/audio_hold.h"

#include <utility>

#include "api/frame_timeline.h"

bool CAudioHold::Hold(const FrameInfo& frame, const WriterFrameParams& params, const WriterFrameTiming& timing)
{
    Held held{params, timing, std::vector<uint8_t>(frame.payload, frame.payload + frame.payloadLength)};
    m_frames.push_back(std::move(held));
    // A record's own keeping counts too, so that tiny frames stay bounded.
    m_bytes += frame.payloadLength + sizeof(Held);
    // Without a sample rate a frame adds no time and only the byte limit can decide. At 48 kHz,
    // 1024 samples add 1920 ticks, so without gaps the 94th such frame reaches the 180000 needed.
    if (frame.sampleRate != 0)
        m_ticks += uint64_t{AudioFrameSamples(frame)} * kClockRate / frame.sampleRate + timing.gapBefore;
    return m_ticks >= kDecisionTicks || m_bytes >= kMaxBytes;
}

uint32_t CAudioHold::Release(CWriterBase* writer, uint8_t* scratch, uint32_t scratchSize, const Outcome& outcome)
{
    const uint32_t count = static_cast<uint32_t>(m_frames.size());
    for (Held& held : m_frames) {
        held.timing.flags |= WRITER_AUDIO_ONLY;
        uint32_t capacity = scratchSize;
        const int32_t result = writer->InputFrame(scratch, &capacity, held.payload.data(),
                                                  static_cast<uint32_t>(held.payload.size()), &held.params,
                                                  held.timing);
        if (outcome)
            outcome(held.params, result);
    }
    m_frames.clear();
    // Resets the totals; with the list already empty, no frame is reported again as -1.
    Discard();
    return count;
}

uint32_t CAudioHold::Discard(const Outcome& outcome)
{
    const uint32_t count = static_cast<uint32_t>(m_frames.size());
    if (outcome) {
        for (const Held& held : m_frames)
            outcome(held.params, -1);
    }
    m_frames.clear();
    m_frames.shrink_to_fit();
    m_ticks = 0;
    m_bytes = 0;
    return count;
}
