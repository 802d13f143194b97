/*
 * Classifies an H.264 frame by scanning its NAL unit headers, and fills in size and rate through
 * the analysis library. The scan needs no library stream, so one is opened at the first request
 * for picture information and kept until destruction. A failed analysis still writes the record,
 * with the default rate.
 */
#include "parse/processors/h264_processor.h"

#include "media/frame_rate.h"
#include "h264/h264_parser.h"
#include "media/start_code.h"

namespace {

constexpr uint32_t kNalSlice = 1;
constexpr uint32_t kNalSps = 7;

}  // namespace

CH264Processor::~CH264Processor()
{
    // Null when picture information was never asked for or opening failed.
    if (m_stream)
        H264_Stream_Close(m_stream);
}

int32_t CH264Processor::GetFrameKind(const uint8_t* bytes, uint32_t length)
{
    if (!bytes || length <= 4)
        return FRAME_KIND_UNKNOWN;
    // Start codes at positions 0 to length - 5, so that the header byte is
    // never the last byte.
    const size_t end = length - 2;
    for (size_t at = FindStartCode(bytes, end, 0); at < end; at = FindStartCode(bytes, end, at + 1)) {
        // The low five bits hold the unit type: 0x67 gives 7, a parameter set, and 0x41 gives 1, a
        // slice. Whichever of the two comes first decides, and other types are passed over.
        const uint32_t type = bytes[at + 3] & 0x1F;
        if (type == kNalSps)
            return FRAME_KIND_KEY;
        if (type == kNalSlice)
            return FRAME_KIND_PREDICTED;
    }
    return FRAME_KIND_UNKNOWN;
}

int32_t CH264Processor::GetPictureInfo(const uint8_t* bytes, uint32_t length, FrameInfo* record)
{
    H264PictureInfo report{};
    int32_t result = -1;
    // After a failed open the pointer stays null, so the next call tries again.
    if (!m_stream) {
        m_stream = H264_Stream_Open();
        // Only geometry, rate and order are read, which every chroma format
        // and sample width carry alike.
        if (m_stream)
            H264_Stream_AcceptAllFormats(m_stream);
    }
    if (m_stream && bytes && H264_Stream_Reset(m_stream) == 0) {
        const H264Frame frame{bytes, length};
        result = H264_Stream_GetPictureInfo(m_stream, &frame, &report);
        // Clearing the report keeps partly filled values from a failed analysis out of the record.
        if (result != 0)
            report = H264PictureInfo{};
    }
    if (report.frameRate)
        SetStatedFrameRate(record, static_cast<uint32_t>(report.frameRate));
    else
        SetAssumedFrameRate(record, kDefaultFrameRate);
    const FrameRate exact = report.frameRate ? ReducedFrameRate(report.frameRateNum, report.frameRateDen) : FrameRate{};
    record->frameRateNum = exact.num;
    record->frameRateDen = exact.den;
    record->width = static_cast<uint32_t>(report.width);
    record->height = static_cast<uint32_t>(report.height);
    return result;
}
