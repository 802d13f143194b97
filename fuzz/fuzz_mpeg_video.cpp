// Bytes → the MPEG-1/2 video analysis. The first byte chooses: 0 one frame
// through the header reader, the MP4 decoder configuration search and the
// frame processor; 1 the frame assembler for MPEG-2 video, 2 the same without
// a stated coding, fed payloads that each stand behind a one-byte length.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "media/mpeg_video_headers.h"
#include "parse/mpeg/es_frame_assembler.h"
#include "parse/processors/mpeg2_video_processor.h"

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

void OneFrame(const uint8_t* data, size_t size)
{
    // An exact-size copy, so that a read past the frame is caught.
    const std::vector<uint8_t> frame(data, data + size);
    const uint32_t length = static_cast<uint32_t>(frame.size());
    MpegVideoFrameFacts facts;
    const char* what = nullptr;
    ReadMpegVideoFrame(frame.data(), frame.size(), &facts, &what);
    if (facts.hasSequence)
        MpegVideoObjectType(facts.sequence);
    size_t begin = 0;
    size_t end = 0;
    FindMpegSequenceHeaders(frame.data(), frame.size(), &begin, &end);
    CMpeg2VideoProcessor processor;
    FrameInfo record{};
    processor.GetFrameKind(frame.data(), length);
    processor.GetPictureInfo(frame.data(), length, &record);
    processor.GetFrameStatus(frame.data(), length);
}

void Payloads(uint32_t encoding, const uint8_t* data, size_t size)
{
    CEsFrameAssembler assembler;
    ReadingSink sink;
    assembler.SetSink(&sink);
    assembler.SetEncoding(encoding);
    for (size_t pos = 0; pos < size;) {
        const size_t length = data[pos++];
        const size_t n = length < size - pos ? length : size - pos;
        // Every other payload is stamped, so that stamps are both given and inferred.
        PesTimes times;
        if (pos % 2) {
            times.flags = FRAME_HAS_PTS;
            times.pts = pos * 3600;
        }
        const std::vector<uint8_t> payload(data + pos, data + pos + n);
        assembler.PushData(payload.data(), static_cast<uint32_t>(payload.size()), times);
        pos += n;
    }
    assembler.Flush();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    switch (data[0] % 3) {
    case 0:
        OneFrame(data + 1, size - 1);
        break;
    case 1:
        Payloads(ENC_MPEG2_VIDEO, data + 1, size - 1);
        break;
    default:
        Payloads(0, data + 1, size - 1);
        break;
    }
    return 0;
}
