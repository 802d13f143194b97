/*
 * Describes each H.264 access unit: key frame or not, size, frame rate, display order and field
 * pairing. The frame type comes from a scan of the unit headers, the rest from an analysis handle
 * that is opened at the first picture and kept until destruction. A picture that the analysis
 * cannot read takes over fields from the last one described, so pictures must arrive in stream
 * order.
 */
#include "parse/es/h264_es_parser.h"

#include <new>

#include "h264/h264_parser.h"
#include "media/frame_rate.h"
#include "media/start_code.h"
#include "parse/core/key_frame_carry.h"

namespace {

constexpr uint32_t kNalIdrSlice = 5;
// The picture structures the analysis reports for field pictures.
constexpr int32_t kStructureTopField = 1;
constexpr int32_t kStructureBottomField = 2;

bool HoldsIdrSlice(const std::vector<uint8_t>& bytes)
{
    // Leaves room for the byte after a 3-byte start code, and keeps the unsigned subtraction from
    // wrapping on inputs shorter than 3 bytes.
    const size_t end = bytes.size() > 3 ? bytes.size() - 3 : 0;
    for (size_t at = FindStartCode(bytes.data(), bytes.size(), 0); at < end;
         at = FindStartCode(bytes.data(), bytes.size(), at + 3)) {
        // The low five bits hold the unit type: 0x65 & 0x1F is 5, an IDR slice.
        if ((bytes[at + 3] & 0x1Fu) == kNalIdrSlice)
            return true;
    }
    return false;
}

}  // namespace

CH264EsParser::CH264EsParser() : CNalEsParser(ENC_H264) {}

CH264EsParser::~CH264EsParser()
{
    if (m_stream)
        H264_Stream_Close(m_stream);
}

void CH264EsParser::Describe(const std::vector<uint8_t>& bytes, FrameInfo* record,
                             CPresentationOrder::Picture* picture, FieldPicture* field)
{
    record->subType = HoldsIdrSlice(bytes) ? VIDEO_INTRA : VIDEO_PREDICTED;
    // A failed open is tried again at the next picture.
    if (!m_stream) {
        m_stream = H264_Stream_Open();
        // The containers carry every chroma format and sample width.
        if (m_stream)
            H264_Stream_AcceptAllFormats(m_stream);
    }
    H264PictureInfo report{};
    const H264Frame frame{bytes.data(), static_cast<uint32_t>(bytes.size())};
    // On failure the display order and field outputs stay as the caller passed them.
    if (!m_stream || H264_Stream_GetPictureInfo(m_stream, &frame, &report) != 0) {
        // A picture the analysis cannot read keeps what the one before said.
        CarryKeyFrameFields(m_lastDescribed, record);
        return;
    }
    record->width = static_cast<uint32_t>(report.width);
    record->height = static_cast<uint32_t>(report.height);
    const FrameRate exact =
        report.frameRate > 0 ? ReducedFrameRate(report.frameRateNum, report.frameRateDen) : FrameRate{};
    SetStreamRate(record, report.frameRate > 0 ? static_cast<uint32_t>(report.frameRate) : 0, exact, "H.264");
    SetReorderLimit(report.maxReorderFrames);
    *picture = CPresentationOrder::Picture{report.picOrderCnt, report.orderRestart != 0, true};
    // Frame pictures leave *field untouched, so only real fields are offered for pairing.
    if (report.pictureStructure == kStructureTopField || report.pictureStructure == kStructureBottomField)
        *field = FieldPicture{true, report.pictureStructure == kStructureBottomField, report.frameNum,
                              report.idrPicture != 0, report.referencePicture != 0};
    // Stored last, so that a later unreadable picture inherits a complete description.
    m_lastDescribed = *record;
}

CParserBase* CreateH264EsParser(uint32_t mode, uint32_t bufferSize)
{
    (void)bufferSize;
    if (mode != kCreateStreamParser)
        return nullptr;
    return new (std::nothrow) CH264EsParser();
}
