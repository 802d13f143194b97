/*
 * Reads frames that are closed by a trailer repeating their length, so each can be checked without
 * looking at the next. ParseHeader takes the header fields, and ApplyRecords adds those of the
 * tagged records, keeping pointers to some of them in m_records. Validate uses these pointers and
 * the record's frameData, so it depends on ParseHeader having run for the same frame. EmitFrame
 * reports a jump in the video numbers before passing the frame on. Intra frames are kept in
 * m_keyFrame to complete predicted and bidirectional ones.
 */
#include "parse/recorder/qrav_parser.h"

#include <cstring>
#include <new>

#include "media/byte_reader.h"
#include "media/frame_status.h"
#include "parse/recorder/checksums.h"
#include "parse/core/key_frame_carry.h"
#include "parse/recorder/recorder_fields.h"

namespace {

constexpr uint32_t kFrameMagic = 0x51524156;    // 'QRAV'
constexpr uint32_t kTrailerMagic = 0x71726176;  // 'qrav'
constexpr uint32_t kHeaderSize = 24;
// Four bytes of end mark, then the frame length in four more.
constexpr uint32_t kTrailerSize = 8;
// A header is only read once this much follows it, as the recorders' readers do.
constexpr int64_t kMinimumAvailable = 48;

// 0 for a byte that is no record tag.
uint32_t RecordLength(uint8_t tag)
{
    // The lengths count the tag byte itself, so a 4-byte record has three bytes of content.
    switch (tag) {
    case 0x80:
    case 0x81:
    case 0x83:
    case 0x84:
    case 0x85:
    case 0x89:
    case 0x94:
    case 0x96:
        return 4;
    case 0x82:
    case 0x88:
    case 0x92:
    case 0x93:
    case 0x95:
        return 8;
    default:
        return 0;
    }
}

// Renumbers the recorded value: 1 stays 1, 2 becomes 0, and anything else becomes 2.
uint32_t FieldModeOf(uint8_t structure)
{
    switch (structure) {
    case 1:
        return 1;
    case 2:
        return 0;
    default:
        return 2;
    }
}

void SetVideoEncoding(uint8_t value, FrameInfo* record)
{
    switch (value) {
    case 1:
        record->encoding = ENC_MPEG4;
        record->encodingDetail = 0;
        break;
    case 2:
        record->encoding = ENC_RECORDER_H264;
        record->encodingDetail = 2;
        break;
    case 5:
        record->encoding = ENC_RECORDER_JPEG;
        record->encodingDetail = 5;
        break;
    case 8:
        record->encoding = ENC_H264;
        record->encodingDetail = 1;
        break;
    // This case alone leaves encodingDetail as it was.
    case 11:
        record->encoding = ENC_VIDEO_11;
        break;
    default:
        record->encoding = ENC_VIDEO_OTHER;
        record->encodingDetail = 15;
        break;
    }
}

void SetKind(uint8_t kind, uint8_t subKind, FrameInfo* record)
{
    static const uint32_t kDataKinds[14] = {15, 0, 0, 0, 0, 7, 0, 0, 13, 12, 10, 9, 12, 14};
    switch (kind) {
    case 0xFD:
        record->type = FRAME_TYPE_VIDEO;
        record->subType = VIDEO_INTRA;
        break;
    case 0xFC:
        record->type = FRAME_TYPE_VIDEO;
        record->subType = VIDEO_PREDICTED;
        break;
    case 0xFE:
        record->type = FRAME_TYPE_VIDEO;
        record->subType = VIDEO_BIDIRECTIONAL;
        break;
    case 0xFB:
        record->type = FRAME_TYPE_VIDEO;
        record->subType = VIDEO_INTRA_FB;
        break;
    case 0xF0:
        record->type = FRAME_TYPE_AUDIO;
        break;
    case 0xF1:
        record->type = FRAME_TYPE_DATA;
        // Sub-kind 8 gives 13, and those from 14 up lie outside the table and give 0. Sub-kind 6
        // also gives 0 here; CheckPictureHeader may set its subType later.
        record->subType = subKind < 14 ? kDataKinds[subKind] : 0;
        break;
    case 0x55:
        record->type = FRAME_TYPE_DATA;
        // Zero becomes 256, which no byte can hold, so it stays distinct from the other sub-kinds.
        record->subType = subKind ? subKind : 256;
        break;
    default:
        break;
    }
}

// Maps 0, 1 and 2 to 1, 2 and 3, and larger values to 0, so 0 means no usable index.
uint32_t ExtIndexOf(uint8_t value)
{
    return value + 1u <= 3 ? value + 1u : 0;
}

}  // namespace

CQravParser::CQravParser() = default;

// A trailer is accepted as a start too. Those of whole frames are consumed with their frames, so
// one that turns up here stands alone and ParseHeader reports it as such.
bool CQravParser::AcceptMagic(uint32_t window)
{
    if (window != kFrameMagic && window != kTrailerMagic)
        return false;
    m_magic = window;
    return true;
}

bool CQravParser::IsMagic(uint32_t window)
{
    return window == kFrameMagic || window == kTrailerMagic;
}

bool CQravParser::ParseHeader(CInputBuffer* input, int32_t pos, FrameInfo* record)
{
    // Cleared first, so that a return before Validate cannot leave the previous frame's flag for
    // EmitFrame.
    m_sequenceChecked = false;
    if (m_magic == kTrailerMagic) {
        record->status = FRAME_STATUS_LONE_TRAILER;
        record->frameLength = 4;
        return true;
    }
    const int64_t available = static_cast<int64_t>(input->Size()) - pos;
    if (available < kMinimumAvailable)
        return false;
    const uint8_t* h = input->Range(pos, kHeaderSize);
    if (!h)
        return false;
    const uint32_t length = Le32(h + 12);
    const uint32_t extLength = h[22];
    // A length that cannot hold header and trailer is as bad as one beyond the buffer.
    if (length < kHeaderSize + kTrailerSize || length > 0x7FFFFFFFu || length > input->Capacity()) {
        record->status = FRAME_STATUS_BROKEN;
        record->frameLength = 4;
        return true;
    }
    // Nothing behind the frame is waited for, because Validate finds the end mark inside it.
    if (available < length)
        return false;
    // Done before the record length is tested, so a frame refused there still carries its type.
    SetKind(h[4], h[5], record);
    // The right side cannot wrap, as length is at least 32 by now. A length of 100 allows up to 68
    // record bytes.
    if (extLength > length - kHeaderSize - kTrailerSize) {
        record->status = FRAME_STATUS_BROKEN;
        record->frameLength = 4;
        return true;
    }
    const uint8_t* frame = input->Range(pos, length);
    if (!frame)
        return false;
    ApplyRecords(frame + kHeaderSize, extLength, record);
    record->streamType = m_records.rec94 ? STREAM_QRAV_EXT94 : STREAM_QRAV;
    record->frameLength = length;
    record->frameData = frame;
    record->payload = frame + kHeaderSize + extLength;
    // A length of 1000 with 20 record bytes leaves 948 payload bytes, from offset 44 up to the
    // trailer at 992.
    record->payloadLength = length - extLength - kHeaderSize - kTrailerSize;
    record->sequence = Le32(h + 8);
    record->timeStamp = Le16(h + 20);
    UnpackRecorderDate(Le32(h + 16), record);
    // Follows the records and the date so that the saved key frame is complete. VIDEO_INTRA_FB
    // frames are neither saved nor completed.
    if (record->type == FRAME_TYPE_VIDEO) {
        if (record->subType == VIDEO_INTRA) {
            m_keyFrame = *record;
        } else if (record->subType == VIDEO_PREDICTED || record->subType == VIDEO_BIDIRECTIONAL) {
            CarryKeyFrameFields(m_keyFrame, record);
        }
    }
    // Placed after the records, so the payload length replaces an extLength that a 0x95 record
    // gave.
    if (m_records.rec89)
        record->extLength = record->payloadLength;
    return true;
}

void CQravParser::ApplyRecords(const uint8_t* ext, uint32_t length, FrameInfo* record)
{
    // The pointers lead into a single frame's bytes and a null one means the record is absent, so
    // those of the previous frame must not survive.
    m_records = Records{};
    uint32_t k = 0;
    while (k < length) {
        const uint32_t size = RecordLength(ext[k]);
        if (size == 0) {
            ++k;
            continue;
        }
        // A record cut off by the end of the extension bytes is not applied.
        if (size > length - k)
            break;
        ApplyRecord(ext + k, record);
        k += size;
    }
    // Waits for the end of the loop so that it overrides the modes from 0x80 and 0x82 in whatever
    // order the records came.
    if (record->encoding == ENC_MPEG4 || record->encoding == ENC_RECORDER_H264)
        record->fieldMode = 2;
}

// Reads without bounds tests, because ApplyRecords passes only records that are wholly present.
// Where two records set the same field, the later one wins.
void CQravParser::ApplyRecord(const uint8_t* r, FrameInfo* record)
{
    switch (r[0]) {
    case 0x80:
        m_records.rec80 = r;
        record->fieldMode = FieldModeOf(r[1]);
        // This record counts in units of 8 pixels, so 44 gives 352 and 2040 is the limit; 0x82 has
        // 16-bit sizes in single pixels.
        record->width = r[2] * 8u;
        record->height = r[3] * 8u;
        break;
    case 0x81:
        m_records.rec81 = r;
        SetVideoEncoding(r[2], record);
        record->frameRate = r[3];
        break;
    case 0x82:
        m_records.rec82 = r;
        record->fieldMode = FieldModeOf(r[1]);
        record->width = Le16(r + 4);
        record->height = Le16(r + 6);
        break;
    case 0x83:
        m_records.rec83 = r;
        record->channels = r[1];
        // Code 10 alone is translated, and other codes are stored as they stand. The bit depth is
        // looked up with the untranslated code.
        record->encoding = r[2] == 10 ? static_cast<uint32_t>(ENC_G711_ULAW) : r[2];
        record->bitsPerSample = RecorderBitsPerSample(r[2]);
        record->sampleRate = RecorderSampleRate(r[3]);
        break;
    case 0x84:
        m_records.rec84 = r;
        break;
    case 0x85:
        std::memcpy(record->rec85Bytes, r + 1, 3);
        break;
    case 0x88:
        // Kept for PayloadCheckPasses, which reads the expected value from bytes 1 to 4 and the
        // method from byte 7.
        m_records.rec88 = r;
        break;
    case 0x89:
        m_records.rec89 = r;
        record->extIndex = ExtIndexOf(r[1]);
        break;
    case 0x92:
        m_records.rec92 = r;
        record->rec92Word1 = static_cast<uint16_t>(Le16(r + 2));
        record->rec92Word2 = static_cast<uint16_t>(Le16(r + 4));
        break;
    case 0x93:
        record->rec93Present = 1;
        for (int i = 0; i < 4; ++i)
            record->rec93Bytes[i] = r[1 + i];
        break;
    case 0x94:
        m_records.rec94 = r;
        std::memcpy(record->rec94Bytes, r + 1, 2);
        break;
    case 0x95:
        record->extIndex = ExtIndexOf(r[1]);
        record->extLength = Le32(r + 4);
        break;
    case 0x96:
        m_records.rec96 = r;
        std::memcpy(record->rec96Bytes, r + 1, 2);
        break;
    default:
        break;
    }
}

// Checks run in a fixed order and the first failure returns, so the status names that one only.
// The trailer comes first, as it shows whether the stated length really led to the frame's end.
int32_t CQravParser::Validate(CInputBuffer* input, int32_t pos, FrameInfo* record)
{
    (void)input;
    (void)pos;
    // Set ahead of the checks, so a video frame that fails one keeps its place in the number
    // sequence.
    m_sequenceChecked = record->type == FRAME_TYPE_VIDEO;
    const uint8_t* frame = record->frameData;
    const uint32_t length = record->frameLength;
    // Stays within the frame because ParseHeader refuses lengths under 32.
    const uint8_t* trailer = frame + length - kTrailerSize;
    if (std::memcmp(trailer, "qrav", 4) != 0) {
        record->status = FRAME_STATUS_BROKEN;
        return record->status;
    }
    // Byte 23 closes the header and covers the 23 bytes before it, not the records or the payload.
    if (ByteSum8(frame, 23) != frame[23]) {
        record->status = FRAME_STATUS_HEADER_CHECKSUM;
        return record->status;
    }
    if (Le32(trailer + 4) != length) {
        record->status = FRAME_STATUS_TRAILER_MISMATCH;
        return record->status;
    }
    if (m_records.rec88 && !PayloadCheckPasses(record)) {
        record->status = FRAME_STATUS_PAYLOAD_CHECK;
        return record->status;
    }
    if (frame[5] == 6 && !CheckPictureHeader(record))
        record->status = FRAME_STATUS_PICTURE_HEADER;
    return record->status;
}

// Numbers are compared at delivery, which puts the gap notice directly ahead of the frame that
// revealed it. Clearing the flag keeps a later record from being compared without its own
// Validate.
void CQravParser::EmitFrame(FrameInfo* record)
{
    if (m_sequenceChecked)
        CheckSequence(record);
    m_sequenceChecked = false;
    CFormatParser::EmitFrame(record);
}

void CQravParser::CheckSequence(const FrameInfo* record)
{
    const uint32_t sequence = record->sequence;
    if (m_lastVideoSequence != 0xFFFFFFFFu && sequence != m_lastVideoSequence + 1 && sequence != m_lastVideoSequence) {
        // Numbers 5 and then 9 give one gap record numbered 8, however many frames are absent. It
        // goes straight to the sink, not through EmitFrame.
        FrameInfo gap{};
        gap.type = FRAME_TYPE_VIDEO;
        gap.sequence = sequence - 1;
        gap.status = FRAME_STATUS_GAP;
        m_sink->PushFrame(&gap);
    }
    m_lastVideoSequence = sequence;
}

bool CQravParser::PayloadCheckPasses(const FrameInfo* record) const
{
    // Used without a null test, so callers must first see that rec88 is set, as Validate does.
    const uint8_t* r = m_records.rec88;
    const uint32_t expected = Le32(r + 1);
    switch (r[7]) {
    case 0:
        return WordSum32(record->payload, record->payloadLength) == expected;
    case 1:
        return ByteXor8(record->payload, record->payloadLength) == expected;
    case 2:
        return Crc32(record->payload, record->payloadLength) == expected;
    default:
        // An unknown method cannot be computed, so it passes only when the stored value is zero.
        return expected == 0;
    }
}

// Checks the payload's own 12-byte header of tag, CRC and length, and on success leaves only the
// picture in the record. An unknown tag keeps the subType and is not a failure by itself.
bool CQravParser::CheckPictureHeader(FrameInfo* record)
{
    if (record->payloadLength < 12)
        return false;
    const uint8_t* p = record->payload;
    if (std::memcmp(p, "BMP ", 4) == 0)
        record->subType = DATA_BMP_PICTURE;
    else if (std::memcmp(p, "JPEG", 4) == 0)
        record->subType = DATA_JPEG_PICTURE;
    else if (std::memcmp(p, "TEXT", 4) == 0)
        record->subType = DATA_TEXT;
    const uint32_t crc = Le32(p + 4);
    const uint32_t pictureLength = Le32(p + 8);
    // The payload is narrowed to the picture only once its length is proven.
    if (pictureLength != record->payloadLength - 12)
        return false;
    // The length now equals the rest of the payload, so the mark compared is the frame's own
    // trailer and the reads stay inside the frame. A payload of 1012 bytes has to state 1000.
    if (std::memcmp(p + 12 + pictureLength, "qrav", 4) != 0 || Crc32(p + 12, pictureLength) != crc)
        return false;
    record->payload = p + 12;
    record->payloadLength = pictureLength;
    return true;
}

void CQravParser::ResyncLength(int32_t pos, uint32_t window, int32_t windowEnd, FrameInfo* record)
{
    // A trailer belongs to the broken stretch it closes, so its four length bytes are taken in as
    // well: pos 0 and windowEnd 103 give 108.
    if (window == kTrailerMagic)
        record->frameLength = static_cast<uint32_t>(windowEnd - pos + 5);
    else
        CFormatParser::ResyncLength(pos, window, windowEnd, record);
    // The broken stretch is delivered whole, so its payload is that stretch.
    record->payloadLength = record->frameLength;
}

// Null stands for an unsupported mode or a failed allocation.
CParserBase* CreateQravParser(uint32_t mode, uint32_t bufferSize)
{
    (void)bufferSize;
    if (mode != kCreateStreamParser)
        return nullptr;
    return new (std::nothrow) CQravParser();
}
