#include "parse/es/picture_order_reader.h"

#include <new>

#include "h264/h264_parser.h"
#include "h265/h265_stream.h"
#include "media/frame_info.h"
#include "media/start_code.h"
#include "parse/processors/mpeg4_processor.h"

namespace {

// The analysis keeps its parameter sets and the order count of the pictures
// before: one stream over all pictures.
class CH264OrderReader : public CPictureOrderReader {
public:
    ~CH264OrderReader() override
    {
        if (m_stream)
            H264_Stream_Close(m_stream);
    }

    CPresentationOrder::Picture Read(const uint8_t* bytes, size_t length) override
    {
        if (!m_stream) {
            m_stream = H264_Stream_Open();
            // Only the order is read: every chroma format and sample width.
            if (m_stream)
                H264_Stream_AcceptAllFormats(m_stream);
        }
        H264PictureInfo report{};
        const H264Frame frame{bytes, static_cast<uint32_t>(length)};
        if (!m_stream || !bytes || H264_Stream_GetPictureInfo(m_stream, &frame, &report) != 0)
            return {0, false, false};
        m_limit = report.maxReorderFrames;
        return {report.picOrderCnt, report.orderRestart != 0, true};
    }

private:
    H264Stream* m_stream = nullptr;
};

class CH265OrderReader : public CPictureOrderReader {
public:
    CPresentationOrder::Picture Read(const uint8_t* bytes, size_t length) override
    {
        H265PictureInfo info;
        if (!m_stream || m_stream->DescribeAccessUnit(bytes, length, &info) != H265_OK)
            return {0, false, false};
        m_limit = static_cast<int32_t>(info.maxReorderFrames);
        return {info.picOrderCnt, info.orderRestart, true};
    }

private:
    std::unique_ptr<CH265Stream> m_stream{new (std::nothrow) CH265Stream};
};

// MPEG-4 Part 2 B-VOPs are never references: each is shown as it comes,
// after the reference shown before it, and a reference (I, P or S) waits
// until the B-VOPs after it have been shown. The references are numbered in
// steps of kStep and the B-VOPs after one fill the step before it.
class CMpeg4OrderReader : public CPictureOrderReader {
public:
    CPresentationOrder::Picture Read(const uint8_t* bytes, size_t length) override
    {
        if (bytes)
            ReadLayerDelay(bytes, length);
        const size_t vop = bytes ? FindStartCodeOf(bytes, length, 0, kVopCode) : length;
        if (vop + 4 >= length)
            return {0, false, false};
        const uint32_t codingType = bytes[vop + 4] >> 6;
        if (codingType != kBidirectional) {
            m_reference += kStep;
            m_sinceReference = 0;
            return {static_cast<int32_t>(m_reference), false, true};
        }
        if (m_sinceReference + 1 < kStep)
            ++m_sinceReference;
        return {static_cast<int32_t>(m_reference - kStep + m_sinceReference), false, true};
    }

private:
    // The video object layer header says whether B-VOPs may follow.
    // Pictures before any layer header cannot be decoded, and are not held
    // for an order.
    void ReadLayerDelay(const uint8_t* bytes, size_t length)
    {
        if (!m_layerSeen)
            m_limit = 0;
        if (!IsLayerStart(bytes, length))
            return;
        FrameInfo scratch{};
        const uint32_t head = static_cast<uint32_t>(length < kHeaderBytes ? length : kHeaderBytes);
        m_layer.GetPictureInfo(bytes, head, &scratch);
        if (m_layer.VolClock().resolution == 0)
            return;
        // B-VOPs, when there are any, wait for one reference at most; a
        // layer that does not say is measured.
        const Mpeg4VolClock& clock = m_layer.VolClock();
        m_limit = !clock.bidirectional ? 0 : clock.delayStated ? 1 : -1;
        m_layerSeen = true;
    }

    // Key frames open with the sequence, object or layer headers.
    static bool IsLayerStart(const uint8_t* bytes, size_t length)
    {
        return length > 4 && bytes[0] == 0 && bytes[1] == 0 && bytes[2] == 1 && (bytes[3] == 0xB0 || bytes[3] <= 0x2F);
    }

    // Where the key frames' analysis looks for the layer header.
    static constexpr size_t kHeaderBytes = 100;
    CMpeg4Processor m_layer;
    bool m_layerSeen = false;
    static constexpr uint8_t kVopCode = 0xB6;
    static constexpr uint32_t kBidirectional = 2;
    static constexpr uint32_t kStep = 256;
    // Orders wrap as serial numbers; the first reference is 0.
    uint32_t m_reference = 0u - kStep;
    uint32_t m_sinceReference = 0;
};

}  // namespace

std::unique_ptr<CPictureOrderReader> CreatePictureOrderReader(uint32_t encoding)
{
    switch (encoding) {
    case ENC_H264:
    case ENC_RECORDER_H264:
        return std::unique_ptr<CPictureOrderReader>(new (std::nothrow) CH264OrderReader());
    case ENC_H265:
        return std::unique_ptr<CPictureOrderReader>(new (std::nothrow) CH265OrderReader());
    case ENC_MPEG4:
        return std::unique_ptr<CPictureOrderReader>(new (std::nothrow) CMpeg4OrderReader());
    default:
        return nullptr;
    }
}
