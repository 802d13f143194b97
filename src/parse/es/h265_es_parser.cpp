#include "parse/es/h265_es_parser.h"

#include <new>

#include "h265/h265_nal.h"
#include "h265/h265_stream.h"
#include "media/frame_rate.h"
#include "media/start_code.h"
#include "parse/core/key_frame_carry.h"

namespace {

// Whether the picture's first slice is a random-access one; read from the
// unit headers alone, so that it holds for pictures the analysis cannot
// describe.
bool OpensWithIrapSlice(const std::vector<uint8_t>& bytes)
{
    const size_t size = bytes.size();
    for (size_t at = FindStartCode(bytes.data(), size, 0); at + 3 < size;
         at = FindStartCode(bytes.data(), size, at + 3)) {
        H265NalHeader nal;
        if (ReadH265NalHeader(bytes.data() + at + 3, size - at - 3, &nal) && IsH265Vcl(nal.type))
            return IsH265Irap(nal.type);
    }
    return false;
}

}  // namespace

// Without memory for the analysis every picture keeps the fields of the one
// before it.
CH265EsParser::CH265EsParser() : CNalEsParser(ENC_H265), m_stream(new (std::nothrow) CH265Stream) {}

CH265EsParser::~CH265EsParser() = default;

void CH265EsParser::Describe(const std::vector<uint8_t>& bytes, FrameInfo* record,
                             CPresentationOrder::Picture* picture, FieldPicture* field)
{
    record->subType = OpensWithIrapSlice(bytes) ? VIDEO_INTRA : VIDEO_PREDICTED;
    H265PictureInfo info;
    if (!m_stream || m_stream->DescribeAccessUnit(bytes.data(), bytes.size(), &info) != H265_OK) {
        // A picture the analysis cannot read keeps what the one before said.
        CarryKeyFrameFields(m_lastDescribed, record);
        return;
    }
    record->width = info.width;
    record->height = info.height;
    const FrameRate exact = info.frameRate ? ReducedFrameRate(info.timeScale, info.numUnitsInTick) : FrameRate{};
    SetStreamRate(record, exact.Known() ? info.frameRate : 0, exact, "H.265");
    // Its pictures are frames, or fields that the stream does not pair.
    (void)field;
    SetReorderLimit(static_cast<int32_t>(info.maxReorderFrames));
    *picture = CPresentationOrder::Picture{info.picOrderCnt, info.orderRestart, true};
    m_lastDescribed = *record;
}

CParserBase* CreateH265EsParser(uint32_t mode, uint32_t bufferSize)
{
    (void)bufferSize;
    if (mode != kCreateStreamParser)
        return nullptr;
    return new (std::nothrow) CH265EsParser();
}
