// A muxer output receiver for tests: keeps every record and the file image
// the records make when each is written at its offset.
#ifndef VINTREL_TESTS_UNIT_MUX_OUTPUT_CAPTURE_H
#define VINTREL_TESTS_UNIT_MUX_OUTPUT_CAPTURE_H

#include <cstdint>
#include <cstring>
#include <vector>

#include "mux/common/mux.h"

namespace vtest {

struct CapturedRecord {
    uint64_t offset;
    std::vector<uint8_t> bytes;
};

// The parameter block carries a pointer to this object, so it must stay in place and outlive the
// muxer that writes to it.
class OutputCapture {
public:
    MuxParams Params()
    {
        MuxParams params{};
        params.size = 20;
        params.user = this;
        params.output = &OutputCapture::Receive;
        return params;
    }

    std::vector<CapturedRecord> records;
    std::vector<uint8_t> image;

private:
    static int Receive(MuxOutput* record, void* user)
    {
        auto* self = static_cast<OutputCapture*>(user);
        // The bytes are copied, so a record keeps its content even if the muxer reuses its buffer
        // after the call.
        CapturedRecord copy{record->offset, std::vector<uint8_t>(record->data, record->data + record->length)};
        const size_t end = static_cast<size_t>(record->offset) + record->length;
        // The image only grows: a record of 20 bytes at offset 100 makes it 120 long with any gap
        // zero-filled, while a later one at offset 0 overwrites the start and keeps the length.
        if (self->image.size() < end)
            self->image.resize(end);
        // An empty record may come with a null pointer, which memcpy must not be given.
        if (record->length > 0)
            std::memcpy(self->image.data() + record->offset, record->data, record->length);
        self->records.push_back(std::move(copy));
        return 0;
    }
};

// Geometry and rate are set on key frames only, as the writers do.
inline MuxFrame VideoFrame(const std::vector<uint8_t>& data, uint32_t kind, uint32_t codec, uint32_t rate = 25,
                           uint32_t width = 352, uint32_t height = 288)
{
    MuxFrame frame{};
    frame.size = kMuxFrameSize;
    // The frame points into the caller's vector, which must live, unchanged, until the frame has
    // been used.
    frame.data = data.data();
    frame.length = static_cast<uint32_t>(data.size());
    frame.mediaType = 1;
    frame.frameKind = kind;
    frame.codec = codec;
    // Kind 0 marks a key frame; other kinds keep the zeros from the initialisation.
    if (kind == 0) {
        frame.width = width;
        frame.height = height;
        frame.frameRate = rate;
    }
    frame.videoLayout = 2;
    return frame;
}

// The defaults describe 16-bit mono, so 640 bytes at 16000 Hz are 320 samples, or 20 ms.
inline MuxFrame AudioFrame(const std::vector<uint8_t>& data, uint32_t sampleRate, uint32_t codec = 16,
                           uint32_t bits = 16, uint32_t channels = 1)
{
    MuxFrame frame{};
    frame.size = kMuxFrameSize;
    frame.data = data.data();
    frame.length = static_cast<uint32_t>(data.size());
    frame.mediaType = 2;
    frame.codec = codec;
    frame.sampleRate = sampleRate;
    frame.bitsPerSample = bits;
    frame.channels = channels;
    return frame;
}

}  // namespace vtest

#endif
