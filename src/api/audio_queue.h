// Audio of a format whose streams all start at the start of the input (AVI)
// that arrives before the pictures it plays with: kept, in order, until the
// video has reached its time. A file that holds all its audio before its
// video (valid, not interleaved) needs it all kept, so the queue is bounded
// in bytes; audio beyond the bound is dropped and counted.
#ifndef VINTREL_API_AUDIO_QUEUE_H
#define VINTREL_API_AUDIO_QUEUE_H

#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

#include "media/frame_info.h"
#include "writers/writer_base.h"

class CAudioQueue {
public:
    // 32 MiB: about three minutes of 48 kHz stereo PCM, seventeen of 16 kHz mono.
    static constexpr size_t kMaxBytes = 32u << 20;

    struct Entry {
        FrameInfo frame;  // its payload points into bytes
        WriterFrameParams params;
        std::vector<uint8_t> bytes;
    };

    // Keeps a copy of the frame; false when it would pass the bound (the
    // frame is then not kept).
    bool Add(const FrameInfo& frame, const WriterFrameParams& params);
    bool Empty() const { return m_entries.empty(); }
    Entry& Front() { return m_entries.front(); }
    void PopFront();
    void Clear();
    // Frames refused for the bound so far.
    uint32_t Overflowed() const { return m_overflowed; }

private:
    std::deque<Entry> m_entries;
    size_t m_bytes = 0;
    uint32_t m_overflowed = 0;
};

#endif
