// Turns fuzz input into a sequence of MuxFrame descriptors for a muxer, and
// receives the muxer's output so that every byte it hands out is touched.
#ifndef VINTREL_FUZZ_MUX_FRAME_FEED_H
#define VINTREL_FUZZ_MUX_FRAME_FEED_H

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "mux/common/mux.h"

namespace vfuzz {

class InputReader {
public:
    InputReader(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
    bool AtEnd() const { return m_pos >= m_size; }
    uint8_t U8() { return m_pos < m_size ? m_data[m_pos++] : 0; }
    uint32_t U16() { return U8() | (static_cast<uint32_t>(U8()) << 8); }
    uint32_t U32() { return U16() | (U16() << 16); }
    // Up to length bytes taken from the input in place.
    const uint8_t* Take(size_t length, size_t* taken)
    {
        *taken = length < m_size - m_pos ? length : m_size - m_pos;
        const uint8_t* p = m_data + m_pos;
        m_pos += *taken;
        return p;
    }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_pos = 0;
};

// Keeps a file image the way a file receiver would, bounded in size.
struct OutputSink {
    std::vector<uint8_t> image;
    uint64_t delivered = 0;
    bool frontToBack = true;  // every record began where the one before ended

    static int Receive(MuxOutput* record, void* user)
    {
        auto* self = static_cast<OutputSink*>(user);
        if (record->length == 0)
            return 0;
        if (!record->data || record->origin != 0)
            std::abort();
        if (record->offset != self->delivered)
            self->frontToBack = false;
        const uint64_t end = record->offset + record->length;
        if (end <= (64u << 20)) {
            if (self->image.size() < end)
                self->image.resize(end);
            std::memcpy(self->image.data() + record->offset, record->data, record->length);
        }
        self->delivered += record->length;
        return 0;
    }
};

inline uint32_t Pick(uint8_t selector, const uint32_t* values, size_t count)
{
    return values[selector % count];
}

// The next frame descriptor decoded from the input; its data points into it.
inline MuxFrame ReadFrame(InputReader& in)
{
    static const uint32_t kCodecs[] = {1, 2, 3, 4, 7, 16, 14, 26, 31, 0, 99};
    static const uint32_t kRates[] = {0, 1, 25, 30, 5512, 8000, 11025, 16000, 22050, 44100, 0xFFFFFFFFu};
    static const uint32_t kKinds[] = {0, 1, 8, 2};
    static const uint32_t kMedia[] = {1, 2, 1, 2, 3, 0};
    MuxFrame frame{};
    // The same byte gives the timing fields: the audio-only mark and the
    // encoder's mark, lost time (up to 3 s) and a composition offset or
    // priming.
    const uint8_t head = in.U8();
    frame.size = head == 0xFF ? 75 : kMuxFrameSize;
    frame.flags = head & 3;
    frame.gapBefore = (head >> 2 & 3) * kMuxClock;
    frame.compositionOffset = static_cast<int32_t>(head >> 4) * 1800 - 7200;
    frame.mediaType = Pick(in.U8(), kMedia, 6);
    frame.frameKind = Pick(in.U8(), kKinds, 4);
    frame.codec = Pick(in.U8(), kCodecs, 11);
    const uint8_t rate = in.U8();
    frame.frameRate = Pick(rate, kRates, 11);
    frame.sampleRate = Pick(rate >> 4, kRates, 11);
    frame.width = in.U16();
    frame.height = in.U16();
    frame.bitsPerSample = in.U8() & 1 ? 16 : 8;
    frame.channels = in.U8() % 4;
    size_t taken = 0;
    frame.data = in.Take(in.U16(), &taken);
    frame.length = static_cast<uint32_t>(taken);
    if (frame.length == 0)
        frame.data = nullptr;
    return frame;
}

// Feeds frames decoded from the input to a new muxer of one of the two types,
// then ends and destroys it; check (when given) then looks at what it wrote.
inline void RunMuxer(const uint8_t* data, size_t size, uint32_t fileType, uint32_t streamType,
                     void (*check)(const OutputSink& sink, uint32_t type) = nullptr)
{
    InputReader in(data, size);
    OutputSink sink;
    MuxParams params{20, &sink, nullptr, nullptr, &OutputSink::Receive};
    const uint32_t type = in.U8() & 1 ? streamType : fileType;
    MuxHandle muxer = Mux_Create(type, &params);
    if (!muxer)
        return;
    Mux_Start(muxer, 0);
    while (!in.AtEnd()) {
        const MuxFrame frame = ReadFrame(in);
        Mux_InputFrame(muxer, &frame);
    }
    Mux_End(muxer, 0);
    Mux_Destroy(muxer);
    if (check)
        check(sink, type);
}

}  // namespace vfuzz

#endif
