// Bytes → the video frame processors and the elementary-stream frame
// assembler. The first byte chooses: 0 to 2 one frame for the MPEG-4, H.264
// or encoding-11 processor (with DetectVideoEncoding); 3 to 6 the assembler
// with encoding 0, 1, 4 or 11, fed payloads that each stand behind a
// two-byte big-endian length and a byte that says whether the payload has
// time stamps (the eight bytes after it).
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "parse/processors/detect_video_encoding.h"
#include "parse/processors/encoding11_processor.h"
#include "parse/mpeg/es_frame_assembler.h"
#include "parse/processors/h264_processor.h"
#include "parse/processors/mpeg4_processor.h"

namespace {

class ReadingSink : public CFrameSink {
public:
    void PushFrame(const FrameInfo* record) override
    {
        for (uint32_t i = 0; i < record->payloadLength; ++i)
            sum = sum + record->payload[i];
    }
    volatile uint32_t sum = 0;
};

void OneFrame(CFrameProcessor* processor, const uint8_t* data, size_t size)
{
    // An exact-size copy, so that a read past the frame is caught.
    const std::vector<uint8_t> frame(data, data + size);
    const uint32_t length = static_cast<uint32_t>(frame.size());
    FrameInfo record{};
    processor->GetFrameKind(frame.data(), length);
    processor->GetPictureInfo(frame.data(), length, &record);
    DetectVideoEncoding(frame.data(), length);
}

void Payloads(uint32_t encoding, const uint8_t* data, size_t size)
{
    CEsFrameAssembler assembler;
    ReadingSink sink;
    assembler.SetSink(&sink);
    assembler.SetEncoding(encoding);
    size_t pos = 0;
    while (size - pos >= 3) {
        size_t length = static_cast<size_t>(data[pos]) << 8 | data[pos + 1];
        const bool stamped = data[pos + 2] & 1;
        pos += 3;
        PesTimes times;
        if (stamped && size - pos >= 8) {
            times.flags = FRAME_HAS_PTS | ((data[pos] & 0x80) ? static_cast<uint32_t>(FRAME_HAS_DTS) : 0u);
            std::memcpy(&times.pts, data + pos, 4);
            std::memcpy(&times.dts, data + pos + 4, 4);
            pos += 8;
        }
        if (length > size - pos)
            length = size - pos;
        const std::vector<uint8_t> payload(data + pos, data + pos + length);
        assembler.PushData(payload.data(), static_cast<uint32_t>(payload.size()), times);
        pos += length;
    }
    assembler.Flush();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const uint8_t mode = data[0] % 7;
    ++data;
    --size;
    static const uint32_t kEncodings[] = {0, ENC_MPEG4, ENC_H264, ENC_VIDEO_11};
    std::unique_ptr<CFrameProcessor> processor;
    switch (mode) {
    case 0:
        processor.reset(new CMpeg4Processor());
        break;
    case 1:
        processor.reset(new CH264Processor());
        break;
    case 2:
        processor.reset(new CEncoding11Processor());
        break;
    default:
        Payloads(kEncodings[mode - 3], data, size);
        return 0;
    }
    OneFrame(processor.get(), data, size);
    return 0;
}
