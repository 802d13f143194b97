#include "parse/es/h264_es_parser.h"

#include <new>

#include "h264/h264_parser.h"
#include "media/diagnostics.h"
#include "media/frame_rate.h"
#include "media/start_code.h"

namespace {

constexpr uint32_t kNalIdrSlice = 5;
// The field mode the elementary-stream assemblers give their pictures.
constexpr uint32_t kEsFieldMode = 2;

bool HoldsIdrSlice(const std::vector<uint8_t>& bytes)
{
    const size_t end = bytes.size() > 3 ? bytes.size() - 3 : 0;
    for (size_t at = FindStartCode(bytes.data(), bytes.size(), 0); at < end;
         at = FindStartCode(bytes.data(), bytes.size(), at + 3)) {
        if ((bytes[at + 3] & 0x1Fu) == kNalIdrSlice)
            return true;
    }
    return false;
}

}  // namespace

CH264EsParser::CH264EsParser() : m_rule(CreateAccessUnitRule(ENC_H264)) {}

CH264EsParser::~CH264EsParser()
{
    if (m_stream)
        H264_Stream_Close(m_stream);
}

int32_t CH264EsParser::Parse(CInputBuffer* input, CFrameSink* sink)
{
    if (!input || !sink)
        return PARSER_NULL;
    m_delivered.clear();
    if (!m_rule)
        return PARSER_NO_MEMORY;
    const uint64_t base = input->StreamPosition(0);
    // The carry buffer could not keep the unit being gathered: it is lost,
    // and cutting starts afresh where the kept bytes begin.
    if (m_unitStart != base) {
        m_unitStart = base;
        m_scanFrom = base;
        m_rule->Restart();
    }
    const int64_t size = input->Size();
    int64_t from = static_cast<int64_t>(m_scanFrom - base);
    for (int64_t code = input->FindStartCode(from); code >= 0; code = input->FindStartCode(from)) {
        const int64_t header = code + 3;
        uint8_t unit[2] = {input->ByteAt(header), input->ByteAt(header + 1)};
        bool needMore = false;
        const bool starts = m_rule->StartsAccessUnit(unit, header + 1 < size ? 2 : 1, &needMore);
        if (needMore) {
            from = code;
            break;
        }
        from = header + 1;
        if (!starts)
            continue;
        // Zero bytes before a start code lead into the next unit.
        int64_t end = code;
        const int64_t begin = static_cast<int64_t>(m_unitStart - base);
        while (end > begin && input->ByteAt(end - 1) == 0)
            --end;
        if (end > begin)
            TakeAccessUnit(*input, begin, end);
        m_unitStart = base + static_cast<uint64_t>(end);
    }
    // A start code may begin in the last bytes: search again from there.
    if (from < size - 3 && input->FindStartCode(from) < 0)
        from = size - 3;
    if (from < 0)
        from = 0;
    m_scanFrom = base + static_cast<uint64_t>(from);
    Deliver(sink);
    return input->Commit(static_cast<int64_t>(m_unitStart - base));
}

int32_t CH264EsParser::EndOfStream(CInputBuffer* input, CFrameSink* sink)
{
    if (!input || !sink)
        return PARSER_NULL;
    m_delivered.clear();
    const uint64_t base = input->StreamPosition(0);
    const int64_t size = input->Size();
    if (m_unitStart == base && size > 0)
        TakeAccessUnit(*input, 0, size);
    m_order.Finish();
    Deliver(sink);
    m_unitStart = base + static_cast<uint64_t>(size);
    m_scanFrom = m_unitStart;
    return size > 0 ? input->Commit(size) : PARSER_OK;
}

void CH264EsParser::TakeAccessUnit(const CInputBuffer& input, int64_t from, int64_t to)
{
    std::vector<uint8_t> bytes;
    try {
        bytes.resize(static_cast<size_t>(to - from));
    } catch (const std::bad_alloc&) {
        return;
    }
    for (size_t k = 0; k < bytes.size(); ++k)
        bytes[k] = input.ByteAt(from + static_cast<int64_t>(k));
    FrameInfo record{};
    CPresentationOrder::Picture picture{0, false, false};
    Describe(bytes, &record, &picture);
    m_order.Push(picture);
    m_held.push_back(std::move(bytes));
    m_heldRecords.push_back(record);
}

void CH264EsParser::Describe(const std::vector<uint8_t>& bytes, FrameInfo* record,
                             CPresentationOrder::Picture* picture)
{
    record->type = FRAME_TYPE_VIDEO;
    record->streamType = STREAM_H264_ES;
    record->encoding = ENC_H264;
    record->fieldMode = kEsFieldMode;
    record->sequence = m_sequence++;
    record->subType = HoldsIdrSlice(bytes) ? VIDEO_INTRA : VIDEO_PREDICTED;
    if (!m_stream)
        m_stream = H264_Stream_Open();
    H264PictureInfo report{};
    const H264Frame frame{bytes.data(), static_cast<uint32_t>(bytes.size())};
    if (!m_stream || H264_Stream_GetPictureInfo(m_stream, &frame, &report) != 0) {
        // A picture the analysis cannot read keeps what the one before said.
        CarryKeyFrameFields(m_lastDescribed, record);
        return;
    }
    record->width = static_cast<uint32_t>(report.width);
    record->height = static_cast<uint32_t>(report.height);
    if (report.frameRate > 0) {
        const FrameRate exact = ReducedFrameRate(report.frameRateNum, report.frameRateDen);
        SetStatedFrameRate(record, static_cast<uint32_t>(report.frameRate));
        record->frameRateNum = exact.num;
        record->frameRateDen = exact.den;
    } else {
        SetAssumedFrameRate(record, kDefaultFrameRate);
        if (!m_rateWarned)
            Diagnose(DIAGNOSTIC_WARNING,
                     "the H.264 stream states no frame rate: %u frames per second unless the fps option gives one",
                     kDefaultFrameRate);
        m_rateWarned = true;
    }
    m_order.SetReorderLimit(report.maxReorderFrames);
    *picture = CPresentationOrder::Picture{report.picOrderCnt, report.orderRestart != 0, true};
    m_lastDescribed = *record;
}

void CH264EsParser::Deliver(CFrameSink* sink)
{
    while (m_order.FrontSettled()) {
        FrameInfo record = m_heldRecords.front();
        record.reorderFrames = m_order.Pop();
        m_delivered.push_back(std::move(m_held.front()));
        m_held.pop_front();
        m_heldRecords.pop_front();
        const std::vector<uint8_t>& bytes = m_delivered.back();
        record.payload = bytes.data();
        record.frameData = bytes.data();
        record.payloadLength = static_cast<uint32_t>(bytes.size());
        record.frameLength = record.payloadLength;
        sink->PushFrame(&record);
    }
}

CParserBase* CreateH264EsParser(uint32_t mode, uint32_t bufferSize)
{
    (void)bufferSize;
    if (mode != kCreateStreamParser)
        return nullptr;
    return new (std::nothrow) CH264EsParser();
}
