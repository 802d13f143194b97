#include "parse/mpeg/es_frame_assembler.h"

#include <cstring>
#include <new>

#include "media/clock.h"
#include "media/parser_codes.h"
#include "media/start_code.h"
#include "parse/processors/detect_video_encoding.h"
#include "parse/processors/encoding11_processor.h"
#include "parse/processors/h264_processor.h"
#include "parse/processors/h265_processor.h"
#include "parse/processors/mpeg2_video_processor.h"
#include "parse/processors/mpeg4_processor.h"

namespace {

constexpr uint32_t kFieldModeDefault = 2;
// Payloads that could still be waiting for an earlier access unit's start.
constexpr size_t kMaxPendingTimes = 16;

}  // namespace

bool CEsFrameAssembler::ChooseProcessor(const uint8_t* bytes, uint32_t length, int32_t* result)
{
    *result = PARSER_OK;
    if (m_unreadEncoding != 0)
        return false;
    uint32_t encoding = m_encoding;
    // A stream that begins with a sequence header is MPEG video: its slice
    // start codes would pass for H.264 units.
    if (encoding == 0 && length >= 4 && bytes[0] == 0 && bytes[1] == 0 && bytes[2] == 1 &&
        bytes[3] == MPEG_VIDEO_SEQUENCE)
        encoding = ENC_MPEG2_VIDEO;
    if (encoding == 0) {
        const int32_t detected = DetectVideoEncoding(bytes, length);
        if (detected == DETECTED_MPEG4)
            encoding = ENC_MPEG4;
        else if (detected == DETECTED_H264)
            encoding = ENC_H264;
        else if (detected == DETECTED_H265)
            encoding = ENC_H265;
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
    case ENC_H265:
        m_processor.reset(new (std::nothrow) CH265Processor());
        break;
    case ENC_VIDEO_11:
        m_processor.reset(new (std::nothrow) CEncoding11Processor());
        break;
    case ENC_MPEG2_VIDEO:
    case ENC_MPEG1_VIDEO:
        // One rule and one processor for both; the sequence headers tell
        // which of the two the stream is.
        m_mpegVideo = new (std::nothrow) CMpeg2VideoProcessor(encoding);
        m_processor.reset(m_mpegVideo);
        break;
    default:
        return false;  // these bytes are dropped; the next payload is tried again
    }
    if (m_processor)
        m_rule = CreateAccessUnitRule(static_cast<uint32_t>(m_processor->GetEncoding()));
    if (!m_processor || !m_rule) {
        m_processor.reset();
        m_mpegVideo = nullptr;
        *result = PARSER_NO_MEMORY;
        return false;
    }
    return true;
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
    const bool scans = m_rule->ScansUnits();
    const bool begins = m_buffer.Length() == 0;
    // A packet boundary is no frame boundary of its own (a packet without a
    // time stamp, or with the same one, may hold the next slice of a
    // picture): the codec's syntax tells where the next frame begins, for
    // encoding 11 only at the start of a payload.
    if (!begins && !scans && m_buffer.Length() > 8 && m_rule->PayloadStartsFrame(bytes, length)) {
        NoteTimes(times);
        EmitFrame(m_buffer.Length());
        m_buffer.Reset();
        m_scanPos = 0;
        m_pending.clear();
        m_frameTimes = times;
    }
    const uint32_t from = m_buffer.Length();
    if (m_buffer.AppendGrowing(bytes, length) != PARSER_OK)
        return PARSER_NO_MEMORY;
    if (begins) {
        NoteTimes(times);
        m_frameTimes = times;
    } else if (scans && times.flags && from > 0) {
        if (m_pending.size() == kMaxPendingTimes)
            m_pending.pop_front();
        m_pending.push_back({from, times});
    }
    if (scans)
        CutAtFrameStarts();
    return PARSER_OK;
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
        const bool starts = m_rule->StartsAccessUnit(data + header, length - header, &needMore);
        if (needMore) {
            m_scanPos = static_cast<uint32_t>(at);
            return;
        }
        const uint32_t begin =
            m_rule->ZeroBeforeStartCodeEndsFrame() ? static_cast<uint32_t>(at) : static_cast<uint32_t>(StartCodeBegin(data, at, 0));
        if (starts && begin > 0) {
            // The new frame's time stamps count for the rate before the
            // frame before it leaves, as they would with one packet per frame.
            const PesTimes times = TakeTimes(static_cast<uint32_t>(at), begin);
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

// The newest time stamps of a payload that began at or before the frame's
// start code prefix (00 00 01): a packet whose payload begins inside the
// prefix, or just after it, stamps the frame after (ffmpeg's program streams
// split them so). A zero byte before the prefix does not count, since the
// frame before may end in zeros of its own. shift is how far the buffer is
// about to move to the front.
PesTimes CEsFrameAssembler::TakeTimes(uint32_t framePosition, uint32_t shift)
{
    PesTimes times;
    while (!m_pending.empty() && m_pending.front().from <= framePosition) {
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
    if (m_mpegVideo)
        m_mpegVideo->Hold(record.payload, length);
    if (m_processor) {
        record.subType = static_cast<uint32_t>(m_processor->GetFrameKind(record.payload, length));
        record.encoding = static_cast<uint32_t>(m_processor->GetEncoding());
        m_processor->GetPictureInfo(record.payload, length, &record);
        record.status = m_processor->GetFrameStatus(record.payload, length);
    }
    m_carry.Apply(&record);
    PesTimes times = m_frameTimes;
    if (record.encoding == ENC_H264) {
        m_h264Stamps.Take(record, times, FrameTicks(record), &m_released);
        DeliverReleased();
        return;
    }
    if (IsMpegVideoEncoding(record.encoding)) {
        MpegVideoFrameFacts facts;
        if (m_mpegVideo)
            m_mpegVideo->Read(record.payload, length, &facts, nullptr);
        else
            ReadMpegVideoFrame(record.payload, length, &facts);
        m_mpegStamps.Take(facts, &times);
    } else if (m_processor && m_processor->GetEncoding() == ENC_MPEG4) {
        const auto* mpeg4 = static_cast<const CMpeg4Processor*>(m_processor.get());
        m_mpeg4Stamps.Take(record.payload, length, mpeg4->VolClock().resolution, FrameTicks(record), &times);
    }
    if (m_mpegVideo)
        m_mpegVideo->Release();
    SetFrameTimes(&record, times);
    if (m_sink)
        m_sink->PushFrame(&record);
}

uint64_t CEsFrameAssembler::FrameTicks(const FrameInfo& record) const
{
    FrameRate rate = m_rate.Exact();
    if (!rate.Known())
        rate = FrameRate{record.frameRateNum, record.frameRateDen};
    if (!rate.Known() && record.frameRate != 0)
        rate = FrameRate{record.frameRate, 1};
    return rate.Known() ? (uint64_t{kClockRate} * rate.den + rate.num / 2) / rate.num : 0;
}

void CEsFrameAssembler::DeliverReleased()
{
    while (!m_released.empty()) {
        CH264VideoStamps::Released& picture = m_released.front();
        SetFrameTimes(&picture.record, picture.times);
        if (m_sink)
            m_sink->PushFrame(&picture.record);
        m_released.pop_front();
    }
}

int32_t CEsFrameAssembler::Flush()
{
    if (m_buffer.Length() > 0)
        EmitFrame(m_buffer.Length());
    m_h264Stamps.Finish(&m_released);
    DeliverReleased();
    m_buffer.Reset();
    m_scanPos = 0;
    if (m_rule)
        m_rule->Restart();
    m_pending.clear();
    m_frameTimes = PesTimes();
    return PARSER_OK;
}
