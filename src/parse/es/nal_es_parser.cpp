#include "parse/es/nal_es_parser.h"

#include <new>

#include "media/diagnostics.h"

namespace {

// The field mode the elementary-stream assemblers give their pictures.
constexpr uint32_t kEsFieldMode = 2;
constexpr int64_t kUnitBytesRead = 3;

}  // namespace

CNalEsParser::CNalEsParser(uint32_t encoding) : m_encoding(encoding), m_rule(CreateAccessUnitRule(encoding)) {}

void CNalEsParser::SetStreamRate(FrameInfo* record, uint32_t whole, FrameRate exact, const char* codec)
{
    if (whole > 0) {
        SetStatedFrameRate(record, whole);
        record->frameRateNum = exact.num;
        record->frameRateDen = exact.den;
        return;
    }
    SetAssumedFrameRate(record, kDefaultFrameRate);
    if (!m_rateWarned)
        Diagnose(DIAGNOSTIC_WARNING,
                 "the %s stream states no frame rate: %u frames per second unless the fps option gives one", codec,
                 kDefaultFrameRate);
    m_rateWarned = true;
}

int32_t CNalEsParser::Parse(CInputBuffer* input, CFrameSink* sink)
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
        // H.265 tells a picture's first slice by the byte after the two
        // header bytes.
        uint8_t unit[kUnitBytesRead] = {};
        const int64_t available = size - header < kUnitBytesRead ? size - header : kUnitBytesRead;
        for (int64_t k = 0; k < available; ++k)
            unit[k] = input->ByteAt(header + k);
        bool needMore = false;
        const bool starts = m_rule->StartsAccessUnit(unit, static_cast<uint32_t>(available), &needMore);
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

int32_t CNalEsParser::EndOfStream(CInputBuffer* input, CFrameSink* sink)
{
    if (!input || !sink)
        return PARSER_NULL;
    m_delivered.clear();
    const uint64_t base = input->StreamPosition(0);
    const int64_t size = input->Size();
    if (m_unitStart == base && size > 0)
        TakeAccessUnit(*input, 0, size);
    if (m_fieldWaiting) {
        m_fieldWaiting = false;
        Hold(std::move(m_firstField));
    }
    m_order.Finish();
    Deliver(sink);
    m_unitStart = base + static_cast<uint64_t>(size);
    m_scanFrom = m_unitStart;
    return size > 0 ? input->Commit(size) : PARSER_OK;
}

void CNalEsParser::TakeAccessUnit(const CInputBuffer& input, int64_t from, int64_t to)
{
    std::vector<uint8_t> bytes;
    try {
        bytes.resize(static_cast<size_t>(to - from));
    } catch (const std::bad_alloc&) {
        return;
    }
    for (size_t k = 0; k < bytes.size(); ++k)
        bytes[k] = input.ByteAt(from + static_cast<int64_t>(k));
    Unit unit;
    unit.record.type = FRAME_TYPE_VIDEO;
    unit.record.streamType = GetStreamType();
    unit.record.encoding = m_encoding;
    unit.record.fieldMode = kEsFieldMode;
    Describe(bytes, &unit.record, &unit.picture, &unit.field);
    unit.bytes = std::move(bytes);
    if (m_fieldWaiting) {
        m_fieldWaiting = false;
        if (unit.field.field && PairsWith(m_firstField.field, unit.field)) {
            JoinFields(&m_firstField, unit);
            Hold(std::move(m_firstField));
            return;
        }
        Hold(std::move(m_firstField));
    }
    if (unit.field.field) {
        // The other field of its frame may follow: one sample for both.
        m_firstField = std::move(unit);
        m_fieldWaiting = true;
        return;
    }
    Hold(std::move(unit));
}

// The second field of a frame follows the first with the other parity and
// the same frame_num; it is no IDR picture, and a reference where the first
// one is.
bool CNalEsParser::PairsWith(const FieldPicture& first, const FieldPicture& second)
{
    return first.bottom != second.bottom && first.frameNum == second.frameNum && !second.idr &&
           first.reference == second.reference;
}

void CNalEsParser::JoinFields(Unit* first, const Unit& second)
{
    try {
        first->bytes.insert(first->bytes.end(), second.bytes.begin(), second.bytes.end());
    } catch (const std::bad_alloc&) {
        return;
    }
    // The frame is shown at the earlier of its fields.
    if (second.picture.known &&
        (!first->picture.known || second.picture.order < first->picture.order))
        first->picture.order = second.picture.order;
    first->picture.known = first->picture.known || second.picture.known;
}

void CNalEsParser::Hold(Unit unit)
{
    unit.record.sequence = m_sequence++;
    m_order.Push(unit.picture);
    m_held.push_back(std::move(unit.bytes));
    m_heldRecords.push_back(unit.record);
}

void CNalEsParser::Deliver(CFrameSink* sink)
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

