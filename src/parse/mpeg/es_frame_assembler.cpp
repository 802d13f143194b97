#include "parse/mpeg/es_frame_assembler.h"

#include <cstring>
#include <new>

#include "media/parser_codes.h"
#include "media/start_code.h"
#include "parse/processors/detect_video_encoding.h"
#include "parse/processors/encoding11_processor.h"
#include "parse/processors/h264_processor.h"
#include "parse/processors/mpeg4_processor.h"

namespace {

constexpr uint32_t kFieldModeDefault = 2;
// Payloads that could still be waiting for an earlier access unit's start.
constexpr size_t kMaxPendingTimes = 16;

bool IsH264Picture(uint32_t type)
{
    return type == 1 || type == 2 || type == 5;  // slices and partition A
}

// SEI, parameter sets and the reserved types that precede a picture.
bool IsH264PrefixUnit(uint32_t type)
{
    return (type >= 6 && type <= 8) || (type >= 13 && type <= 18);
}

constexpr uint32_t kH264Delimiter = 9;
constexpr uint8_t kMpeg4Vop = 0xB6;

// Visual object sequence, visual object, group of VOP, video object and
// video object layer headers all precede the VOP they describe.
bool IsMpeg4Header(uint8_t code)
{
    return code == 0xB0 || code == 0xB3 || code == 0xB5 || code <= 0x2F;
}

}  // namespace

bool CEsFrameAssembler::ChooseProcessor(const uint8_t* bytes, uint32_t length, int32_t* result)
{
    *result = PARSER_OK;
    if (m_unreadEncoding != 0)
        return false;
    uint32_t encoding = m_encoding;
    if (encoding == 0) {
        const int32_t detected = DetectVideoEncoding(bytes, length);
        if (detected == DETECTED_MPEG4)
            encoding = ENC_MPEG4;
        else if (detected == DETECTED_H264)
            encoding = ENC_H264;
        else if (detected == DETECTED_MPEG2_VIDEO || detected == DETECTED_MPEG1_VIDEO)
            NameUnreadVideo(detected == DETECTED_MPEG2_VIDEO ? ENC_MPEG2_VIDEO : ENC_MPEG1_VIDEO);
    }
    switch (encoding) {
    case ENC_MPEG4:
        m_processor.reset(new (std::nothrow) CMpeg4Processor());
        break;
    case ENC_H264:
        m_processor.reset(new (std::nothrow) CH264Processor());
        break;
    case ENC_VIDEO_11:
        m_processor.reset(new (std::nothrow) CEncoding11Processor());
        break;
    default:
        return false;  // these bytes are dropped; the next payload is tried again
    }
    if (!m_processor)
        *result = PARSER_NO_MEMORY;
    return m_processor != nullptr;
}

void CEsFrameAssembler::NameUnreadVideo(uint32_t encoding)
{
    // No processor cuts it: its frames are dropped, and the stream is named
    // once, so that nothing mistakes its bytes for another coding later.
    m_unreadEncoding = encoding;
    if (m_sink)
        m_sink->DeclareStream(FRAME_TYPE_VIDEO, encoding);
}

int32_t CEsFrameAssembler::PushData(const uint8_t* bytes, uint32_t length, const PesTimes& times)
{
    if (!bytes || length == 0)
        return PARSER_OK;
    int32_t result = PARSER_OK;
    if (!m_processor && !ChooseProcessor(bytes, length, &result))
        return result;
    const bool cutAtPayloads = GetEncoding() == ENC_VIDEO_11;
    bool begins = m_buffer.Length() == 0;
    if (cutAtPayloads && m_buffer.Length() > 8 && PayloadStartsFrame(bytes, length)) {
        NoteTimes(times);
        EmitFrame(m_buffer.Length());
        m_buffer.Reset();
        m_frameTimes = times;
        begins = false;
    }
    const uint32_t from = m_buffer.Length();
    if (m_buffer.AppendGrowing(bytes, length) != PARSER_OK)
        return PARSER_NO_MEMORY;
    if (begins) {
        NoteTimes(times);
        m_frameTimes = times;
    } else if (!cutAtPayloads && times.flags) {
        if (m_pending.size() == kMaxPendingTimes)
            m_pending.pop_front();
        m_pending.push_back({from, times});
    }
    if (!cutAtPayloads)
        CutAtFrameStarts();
    return PARSER_OK;
}

bool CEsFrameAssembler::PayloadStartsFrame(const uint8_t* b, uint32_t length) const
{
    if (length < 5)
        return false;
    if (b[0] == 0 && b[1] == 0 && b[2] == 0 && b[3] == 1)
        return true;
    const uint32_t type = b[4] & 0x1F;
    return b[1] == 0 && b[2] == 0 && b[3] == 1 && (type == 1 || type == kH264Delimiter);
}

// unit points at the byte after a start code, with available bytes from
// there; *needMore when the decision needs a byte that has not arrived.
bool CEsFrameAssembler::StartsFrame(const uint8_t* unit, uint32_t available, bool* needMore)
{
    *needMore = false;
    if (GetEncoding() == ENC_MPEG4) {
        const uint8_t code = unit[0];
        const bool starts = m_pictureSeen && (code == kMpeg4Vop || IsMpeg4Header(code));
        if (starts)
            m_pictureSeen = false;
        if (code == kMpeg4Vop)
            m_pictureSeen = true;
        return starts;
    }
    const uint32_t type = unit[0] & 0x1F;
    bool starts = false;
    if (type == kH264Delimiter) {
        starts = true;
    } else if (IsH264Picture(type)) {
        if (available < 2) {
            *needMore = true;
            return false;
        }
        // first_mb_in_slice 0 (a leading 1 bit) begins a new picture.
        starts = m_pictureSeen && (unit[1] & 0x80);
    } else if (IsH264PrefixUnit(type)) {
        starts = m_pictureSeen;
    }
    if (starts)
        m_pictureSeen = false;
    if (IsH264Picture(type))
        m_pictureSeen = true;
    return starts;
}

void CEsFrameAssembler::CutAtFrameStarts()
{
    for (;;) {
        const uint8_t* data = m_buffer.Data();
        const uint32_t length = m_buffer.Length();
        const size_t at = FindStartCode(data, length, m_scanPos);
        if (at + 3 >= length) {
            // A start code may still be completed by the next payload.
            const uint32_t keep = length >= 3 ? length - 3 : 0;
            m_scanPos = at < length ? static_cast<uint32_t>(at) : (keep > m_scanPos ? keep : m_scanPos);
            return;
        }
        const uint32_t header = static_cast<uint32_t>(at) + 3;
        bool needMore = false;
        const bool starts = StartsFrame(data + header, length - header, &needMore);
        if (needMore) {
            m_scanPos = static_cast<uint32_t>(at);
            return;
        }
        const uint32_t begin = static_cast<uint32_t>(StartCodeBegin(data, at, 0));
        if (starts && begin > 0) {
            // The new frame's time stamps count for the rate before the
            // frame before it leaves, as they would with one packet per frame.
            const PesTimes times = TakeTimes(header, begin);
            NoteTimes(times);
            EmitFrame(begin);
            m_buffer.DropFront(begin);
            m_frameTimes = times;
            m_scanPos = header - begin;
        } else {
            m_scanPos = header;
        }
    }
}

// The newest time stamps of a payload that began at or before the header
// byte of the frame's first start code; shift is how far the buffer is about
// to move to the front.
PesTimes CEsFrameAssembler::TakeTimes(uint32_t headerPosition, uint32_t shift)
{
    PesTimes times;
    while (!m_pending.empty() && m_pending.front().from <= headerPosition) {
        times = m_pending.front().times;
        m_pending.pop_front();
    }
    for (PendingTimes& p : m_pending)
        p.from -= shift;
    return times;
}

// Counts a frame that begins, with its time stamps.
void CEsFrameAssembler::NoteTimes(const PesTimes& times)
{
    if (times.flags)
        m_rate.Add(m_framesBegun, times.DecodingTime());
    ++m_framesBegun;
}

void CEsFrameAssembler::EmitFrame(uint32_t length)
{
    FrameInfo record;
    std::memset(&record, 0, sizeof record);
    record.type = FRAME_TYPE_VIDEO;
    record.streamType = kAssembledPictureStreamType;
    record.payload = m_buffer.Data();
    record.frameData = m_buffer.Data();
    record.payloadLength = length;
    record.frameLength = length;
    record.sequence = m_sequence++;
    record.fieldMode = kFieldModeDefault;
    if (m_processor) {
        record.subType = static_cast<uint32_t>(m_processor->GetFrameKind(record.payload, length));
        record.encoding = static_cast<uint32_t>(m_processor->GetEncoding());
        m_processor->GetPictureInfo(record.payload, length, &record);
    }
    m_carry.Apply(&record);
    SetFrameTimes(&record, m_frameTimes);
    if (m_sink)
        m_sink->PushFrame(&record);
}

int32_t CEsFrameAssembler::Flush()
{
    if (m_buffer.Length() > 0)
        EmitFrame(m_buffer.Length());
    m_buffer.Reset();
    m_scanPos = 0;
    m_pictureSeen = false;
    m_pending.clear();
    m_frameTimes = PesTimes();
    return PARSER_OK;
}
