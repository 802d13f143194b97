/*
 * Reads frames whose header states the length of the whole frame, filling the record first from
 * the header and then from the tagged records behind it. ParseHeader waits until the frame and the
 * next four bytes are held, takes the type from the kind byte and lets ApplyRecords add to it or
 * replace it. Validate then looks for another signature behind the frame and compares video
 * numbers with m_lastVideoSequence, where a jump shows only in the frame's status.
 */
#include "parse/recorder/qr_prefix_parser.h"

#include <new>

#include "media/byte_reader.h"
#include "media/frame_status.h"
#include "parse/recorder/recorder_fields.h"
#include "platform/platform.h"

namespace {

constexpr uint32_t kHeaderSize = 24;

// Only the upper two bytes are compared, because the kind byte and the one after it vary:
// 0x51522001 and 0x51521000 both match.
bool IsQrWindow(uint32_t window)
{
    return (window >> 16) == 0x5152;
}

// Record bytes read through this view; a byte beyond the extension bytes is 0.
class RecordView {
public:
    RecordView(const uint8_t* ext, uint32_t length, uint32_t start) : m_ext(ext), m_length(length), m_start(start) {}
    uint32_t U8(uint32_t offset) const
    {
        // The 64-bit sum keeps start plus offset from wrapping back into range. If 5 bytes are
        // left from the tag on, U8(4) is the last real one and U8(5) gives 0.
        const uint64_t at = uint64_t{m_start} + offset;
        return at < m_length ? m_ext[at] : 0;
    }
    // Low byte first: 0x60 0x01 gives 0x0160, which is 352.
    uint32_t U16(uint32_t offset) const { return U8(offset) | U8(offset + 1) << 8; }

private:
    const uint8_t* m_ext;
    uint32_t m_length;
    uint32_t m_start;
};

void ApplyAudioRecord(const RecordView& r, FrameInfo* record)
{
    static const uint32_t kEncodings[17] = {7, 7, 8, 9, 22, 11, 12, 13, 14, 15, 16, 25, 26, 27, 28, 29, 30};
    const uint32_t encodingIndex = r.U8(4);
    const uint32_t rateIndex = r.U8(6);
    // Entry 0 serves bytes outside 1 to 16, so the index stays inside the table: byte 4 gives 22,
    // byte 17 gives 7.
    record->encoding = kEncodings[encodingIndex >= 1 && encodingIndex <= 16 ? encodingIndex : 0];
    record->channels = r.U8(5);
    record->sampleRate = RecorderSampleRate(rateIndex >= 1 && rateIndex <= 9 ? rateIndex : 0);
}

void ApplyVideoRecord(const RecordView& r, FrameInfo* record)
{
    switch (r.U8(4)) {
    case 1:
        record->encoding = ENC_MPEG4;
        break;
    case 2:
        record->encoding = ENC_H264;
        break;
    case 4:
    case 5:
        record->encoding = ENC_RECORDER_JPEG;
        break;
    // An unlisted code leaves the encoding as it was.
    default:
        break;
    }
    switch (r.U8(5)) {
    case 1:
        record->subType = VIDEO_INTRA;
        break;
    case 2:
        record->subType = VIDEO_PREDICTED;
        break;
    case 3:
        record->subType = VIDEO_BIDIRECTIONAL;
        break;
    // A picture kind outside 1 to 3 turns the frame into data, even where the header's kind byte
    // said video. A record cut off before this byte reads as 0 and lands here too.
    default:
        record->type = FRAME_TYPE_DATA;
        break;
    }
    record->width = r.U16(6);
    record->height = r.U16(8);
    record->frameRate = r.U8(11);
}

}  // namespace

bool CQrPrefixParser::AcceptMagic(uint32_t window)
{
    if (!IsQrWindow(window))
        return false;
    m_magic = window;
    return true;
}

bool CQrPrefixParser::IsMagic(uint32_t window)
{
    return IsQrWindow(window);
}

bool CQrPrefixParser::ParseHeader(CInputBuffer* input, int32_t pos, FrameInfo* record)
{
    const int64_t available = static_cast<int64_t>(input->Size()) - pos;
    if (available < kHeaderSize)
        return false;
    const uint8_t* h = input->Range(pos, kHeaderSize);
    if (!h)
        return false;
    const uint32_t length = Le32(h + 4);
    const uint32_t extLength = Le16(h + 10);
    // A length shorter than its own header and records, or one whose frame and
    // following signature could never be held, marks a broken frame.
    if (length < kHeaderSize + extLength || uint64_t{length} + 4 > input->Capacity()) {
        record->status = FRAME_STATUS_BROKEN;
        return true;
    }
    // The extra four bytes are the window in which Validate expects the next signature.
    if (available < static_cast<int64_t>(length) + 4)
        return false;
    const uint8_t* frame = input->Range(pos, length);
    if (!frame)
        return false;
    record->sequence = Le32(frame + 12);
    vt::CalendarTime date;
    // If the conversion fails, the date fields keep what they had.
    if (vt::ToUtcTime(Le32(frame + 16), &date)) {
        record->year = static_cast<uint32_t>(date.year);
        record->month = static_cast<uint32_t>(date.month);
        record->day = static_cast<uint32_t>(date.day);
        record->hour = static_cast<uint32_t>(date.hour);
        record->minute = static_cast<uint32_t>(date.minute);
        record->second = static_cast<uint32_t>(date.second);
    }
    record->streamType = STREAM_QR_PREFIX;
    record->timeStamp = Le16(frame + 20);
    record->frameLength = length;
    // The length test above keeps this from wrapping. A length of 1000 with 24 record bytes leaves
    // 952 payload bytes, starting at offset 48.
    record->payloadLength = length - extLength - kHeaderSize;
    record->frameData = frame;
    record->payload = frame + kHeaderSize + extLength;
    if (frame[2] == 0x20)
        record->type = FRAME_TYPE_VIDEO;
    else if (frame[2] == 0x10)
        record->type = FRAME_TYPE_AUDIO;
    // Must follow the type assignment, since a video record may change the type to data.
    ApplyRecords(frame + kHeaderSize, extLength, record);
    return true;
}

// Walks the records by tag. A step beyond the end simply stops the loop, and a record cut off
// there is still applied, with zeros for its missing bytes.
void CQrPrefixParser::ApplyRecords(const uint8_t* ext, uint32_t length, FrameInfo* record)
{
    uint32_t k = 0;
    while (k < length) {
        const RecordView r(ext, length, k);
        switch (ext[k]) {
        case 0x11:
            ApplyAudioRecord(r, record);
            k += 8;
            break;
        case 0x21:
            ApplyVideoRecord(r, record);
            k += 16;
            break;
        case 0x22:
        case 0x23:
        case 0x31: {
            // A length shorter than the record's own head still steps over the head.
            const uint32_t skip = r.U16(1);
            k += skip > 3 ? skip : 3;
            break;
        }
        default:
            // An unknown byte is skipped alone, so a known tag behind it is still found.
            ++k;
            break;
        }
    }
}

int32_t CQrPrefixParser::Validate(CInputBuffer* input, int32_t pos, FrameInfo* record)
{
    const int64_t next = static_cast<int64_t>(pos) + record->frameLength;
    uint32_t window = 0;
    for (int k = 0; k < 4; ++k)
        window = window << 8 | input->ByteAt(next + k);
    if (next + 4 > static_cast<int64_t>(input->Size()) || !IsMagic(window)) {
        record->status = FRAME_STATUS_BROKEN;
        return record->status;
    }
    if (record->type == FRAME_TYPE_VIDEO) {
        const uint32_t sequence = record->sequence;
        // 0xFFFFFFFF stands for no number yet. After 5, both 5 and 6 pass, while 8 gets the gap
        // status.
        if (m_lastVideoSequence != 0xFFFFFFFFu && sequence != m_lastVideoSequence + 1 &&
            sequence != m_lastVideoSequence)
            record->status = FRAME_STATUS_GAP;
        // Updated after a gap as well, so 5, 8, 9 marks only 8. Broken frames have returned above
        // and leave the number alone.
        m_lastVideoSequence = sequence;
    }
    return record->status;
}

void CQrPrefixParser::ResyncLength(int32_t pos, uint32_t window, int32_t windowEnd, FrameInfo* record)
{
    CFormatParser::ResyncLength(pos, window, windowEnd, record);
    // The broken stretch is delivered whole, so its payload is that stretch.
    record->payloadLength = record->frameLength;
}

CParserBase* CreateQrPrefixParser(uint32_t mode, uint32_t bufferSize)
{
    (void)bufferSize;
    // Null here and null from a failed allocation look the same to the caller.
    if (mode != kCreateStreamParser)
        return nullptr;
    return new (std::nothrow) CQrPrefixParser();
}
