/*
 * Tells H.265 key frames from predicted ones by the first slice's unit type, and takes size and
 * rate from a stream analysis that lasts as long as the processor. Classification reads just the
 * bytes given, whereas picture information depends on earlier frames, so those calls must follow
 * stream order.
 */
#include "parse/processors/h265_processor.h"

#include <new>

#include "h265/h265_nal.h"
#include "h265/h265_stream.h"
#include "media/frame_rate.h"
#include "media/start_code.h"

// Without memory for the analysis every frame is described as unreadable.
CH265Processor::CH265Processor() : m_stream(new (std::nothrow) CH265Stream) {}

// Defined here because unique_ptr needs the complete CH265Stream to delete it, and the header only
// declares that type.
CH265Processor::~CH265Processor() = default;

int32_t CH265Processor::GetFrameKind(const uint8_t* bytes, uint32_t length)
{
    if (!bytes || length < 5)
        return FRAME_KIND_UNKNOWN;
    // The first slice decides: the units before it are parameter sets,
    // delimiters and SEI.
    const size_t end = length - 1;
    // The bound leaves room for the two-byte unit header: with 5 bytes, a start code at 0 has its
    // header in bytes 3 and 4.
    for (size_t at = FindStartCode(bytes, end, 0); at + 3 < end; at = FindStartCode(bytes, end, at + 1)) {
        H265NalHeader nal;
        if (!ReadH265NalHeader(bytes + at + 3, length - at - 3, &nal) || !IsH265Vcl(nal.type))
            continue;
        return IsH265Irap(nal.type) ? FRAME_KIND_KEY : FRAME_KIND_PREDICTED;
    }
    return FRAME_KIND_UNKNOWN;
}

int32_t CH265Processor::GetPictureInfo(const uint8_t* bytes, uint32_t length, FrameInfo* record)
{
    H265PictureInfo info;
    const int32_t result = m_stream ? m_stream->DescribeAccessUnit(bytes, length, &info) : H265_FAILED;
    if (result != H265_OK)
        info = H265PictureInfo{};
    if (info.frameRate)
        SetStatedFrameRate(record, info.frameRate);
    else
        SetAssumedFrameRate(record, kDefaultFrameRate);
    // A time scale of 30000 with 1001 units per tick is about 29.97 frames a second, which the
    // whole-number rate cannot express.
    const FrameRate exact = info.frameRate ? ReducedFrameRate(info.timeScale, info.numUnitsInTick) : FrameRate{};
    record->frameRateNum = exact.num;
    record->frameRateDen = exact.den;
    record->width = info.width;
    record->height = info.height;
    return result == H265_OK ? 0 : -1;
}
