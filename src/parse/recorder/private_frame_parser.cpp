/*
 * Cuts a recorder stream into video, audio and data frames, each opened by a four-byte code that
 * AcceptMagic keeps in m_magic and ParseHeader uses to choose a reader. Intra, predicted and audio
 * frames state their length, while a data frame runs to the next code or padding. A reader returns
 * false while bytes are lacking, and the two video readers report a length that could not be held
 * as broken. Validate wants a known code or padding right behind the frame, and EmitFrame numbers
 * it. Intra frames leave their fields in m_keyFrame for the predicted frames that follow.
 */
#include "parse/recorder/private_frame_parser.h"

#include <new>

#include "media/byte_reader.h"
#include "media/frame_status.h"
#include "parse/core/key_frame_carry.h"
#include "parse/recorder/recorder_fields.h"
#include "platform/platform.h"

namespace {

constexpr uint32_t kIntraH264 = 0x000001FD;
constexpr uint32_t kIntraMpeg4 = 0x000001FB;
constexpr uint32_t kPredictedH264 = 0x000001FC;
constexpr uint32_t kPredictedMpeg4 = 0x000001FA;
constexpr uint32_t kAudio = 0x000001F0;
constexpr uint32_t kData = 0x000001F1;

bool IsStartCode(uint32_t window)
{
    switch (window) {
    case kIntraH264:
    case kIntraMpeg4:
    case kPredictedH264:
    case kPredictedMpeg4:
    case kAudio:
    case kData:
        return true;
    default:
        return false;
    }
}

// Bytes in front of a data frame's payload, start code included. Kinds 0, 3 and those from 8 up
// give 0, so ParseData then delivers the whole frame, code and all, as payload.
uint32_t DataHeaderLength(uint8_t kind)
{
    static const uint32_t kLengths[8] = {0, 12, 12, 0, 17, 16, 17, 12};
    return kind < 8 ? kLengths[kind] : 0;
}

// Sizes at which a frame-coded picture keeps field mode 0.
bool KeepsFrameMode(uint32_t width, uint32_t height)
{
    return (width == 704 || width == 352) && (height == 576 || height == 480);
}

int64_t Available(CInputBuffer* input, int32_t pos)
{
    return static_cast<int64_t>(input->Size()) - pos;
}

// Whether a payload of this length, its header and the next start code can
// ever be held; a frame that cannot would wait for ever.
bool FitsBuffer(CInputBuffer* input, uint64_t length, uint64_t headerSize)
{
    // The sum is made in 64 bits: a length field of 0xFFFFFFFF plus 16 would wrap to 15 in 32 bits
    // and pass for a tiny frame.
    return length + headerSize + 4 <= input->Capacity();
}

// Start of the first four 0xFF bytes that begin in [from, limit), or -1.
int64_t FindPadding(CInputBuffer* input, int64_t from, int64_t limit)
{
    int64_t run = 0;
    // The scan goes three bytes further than limit because a run that begins at limit - 1 ends at
    // limit + 2. With from 100 and limit 101 it reads bytes 100 to 103 and can only return 100.
    for (int64_t p = from; p < limit + 3; ++p) {
        run = input->ByteAt(p) == 0xFF ? run + 1 : 0;
        if (run == 4)
            return p - 3;
    }
    return -1;
}

}  // namespace

bool CPrivateFrameParser::AcceptMagic(uint32_t window)
{
    if (!IsStartCode(window))
        return false;
    m_magic = window;
    return true;
}

// Wider than AcceptMagic: four 0xFF bytes may end a frame, but they do not open one.
bool CPrivateFrameParser::IsMagic(uint32_t window)
{
    return IsStartCode(window) || window == 0xFFFFFFFFu;
}

bool CPrivateFrameParser::ParseHeader(CInputBuffer* input, int32_t pos, FrameInfo* record)
{
    switch (m_magic) {
    case kIntraH264:
    case kIntraMpeg4:
        return ParseIntra(input, pos, record);
    case kPredictedH264:
    case kPredictedMpeg4:
        return ParsePredicted(input, pos, record);
    case kAudio:
        return ParseAudio(input, pos, record);
    // Only kData is left here, since AcceptMagic lets no other code into m_magic.
    default:
        return ParseData(input, pos, record);
    }
}

bool CPrivateFrameParser::ParseIntra(CInputBuffer* input, int32_t pos, FrameInfo* record)
{
    if (Available(input, pos) < 16)
        return false;
    const uint8_t* h = input->Range(pos, 16);
    if (!h)
        return false;
    const uint32_t length = Le32(h + 12);
    if (!FitsBuffer(input, length, 16)) {
        record->status = FRAME_STATUS_BROKEN;
        return true;
    }
    // Twenty is the 16-byte header plus the four bytes behind the frame that Validate reads. A
    // payload of 1000 bytes waits for 1020 bytes, though the frame itself has 1016.
    if (Available(input, pos) < static_cast<int64_t>(length) + 20)
        return false;
    const uint8_t* frame = input->Range(pos, static_cast<int64_t>(length) + 16);
    if (!frame)
        return false;
    record->type = FRAME_TYPE_VIDEO;
    record->subType = VIDEO_INTRA;
    record->streamType = STREAM_PRIVATE_FRAMES;
    record->encodingDetail = frame[4] & 15u;
    record->frameLength = length + 16;
    record->payloadLength = length;
    record->frameData = frame;
    record->payload = frame + 16;
    record->height = frame[7] * 8u;
    record->width = frame[6] * 8u;
    // Byte 5 is shared: the low five bits are the rate and the top three the field mode, so 0x59
    // gives 25 and 2.
    record->frameRate = frame[5] & 31u;
    record->fieldMode = frame[5] >> 5;
    // Size bytes 88 and 72 give 704x576, which keeps mode 0, while 44 and 36 give 352x288, which
    // changes to 2.
    if (record->fieldMode == 0 && !KeepsFrameMode(record->width, record->height))
        record->fieldMode = 2;
    record->encoding = m_magic == kIntraH264 ? ENC_H264 : ENC_MPEG4;
    // Comes after the size rule so that it wins: an H.264 frame with detail 2 has field mode 1
    // whatever the header bits and size say.
    if (record->encoding == ENC_H264 && record->encodingDetail == 2)
        record->fieldMode = 1;
    UnpackRecorderDate(Le32(frame + 8), record);
    // The year is moved before it is copied into date, so record and time stamp agree: 2022 is
    // both stored and stamped as 2006.
    if (record->year >= 2020)
        record->year -= 16;
    vt::CalendarTime date;
    date.year = static_cast<int>(record->year);
    date.month = static_cast<int>(record->month);
    date.day = static_cast<int>(record->day);
    date.hour = static_cast<int>(record->hour);
    date.minute = static_cast<int>(record->minute);
    date.second = static_cast<int>(record->second);
    record->timeStamp = static_cast<uint32_t>(vt::FromLocalTime(date));
    // Copied last, once the fields are final, because ParsePredicted takes its date from here.
    m_keyFrame = *record;
    return true;
}

// The 8-byte header is read for its length only. The date comes from the latest intra frame, and
// CarryKeyFrameFields is handed that frame for the rest; until one has been read, m_keyFrame holds
// its initial values.
bool CPrivateFrameParser::ParsePredicted(CInputBuffer* input, int32_t pos, FrameInfo* record)
{
    if (Available(input, pos) < 8)
        return false;
    const uint8_t* h = input->Range(pos, 8);
    if (!h)
        return false;
    const uint32_t length = Le32(h + 4);
    if (!FitsBuffer(input, length, 8)) {
        record->status = FRAME_STATUS_BROKEN;
        return true;
    }
    if (Available(input, pos) < static_cast<int64_t>(length) + 12)
        return false;
    const uint8_t* frame = input->Range(pos, static_cast<int64_t>(length) + 8);
    if (!frame)
        return false;
    record->type = FRAME_TYPE_VIDEO;
    record->subType = VIDEO_PREDICTED;
    record->streamType = STREAM_PRIVATE_FRAMES;
    record->frameLength = length + 8;
    record->payloadLength = length;
    record->frameData = frame;
    record->payload = frame + 8;
    record->year = m_keyFrame.year;
    record->month = m_keyFrame.month;
    record->day = m_keyFrame.day;
    record->hour = m_keyFrame.hour;
    record->minute = m_keyFrame.minute;
    record->second = m_keyFrame.second;
    record->millisecond = m_keyFrame.millisecond;
    CarryKeyFrameFields(m_keyFrame, record);
    return true;
}

bool CPrivateFrameParser::ParseAudio(CInputBuffer* input, int32_t pos, FrameInfo* record)
{
    if (Available(input, pos) < 8)
        return false;
    const uint8_t* h = input->Range(pos, 8);
    if (!h)
        return false;
    // This length field has 16 bits, so an audio frame is at most 65535 + 8 = 65543 bytes long.
    const uint32_t length = Le16(h + 6);
    if (Available(input, pos) < static_cast<int64_t>(length) + 12)
        return false;
    const uint8_t* frame = input->Range(pos, static_cast<int64_t>(length) + 8);
    if (!frame)
        return false;
    record->type = FRAME_TYPE_AUDIO;
    record->streamType = STREAM_PRIVATE_FRAMES;
    record->payloadLength = length;
    record->frameLength = length + 8;
    record->frameData = frame;
    record->payload = frame + 8;
    record->sampleRate = RecorderSampleRate(frame[5]);
    record->encoding = frame[4];
    record->channels = 1;
    record->bitsPerSample = RecorderBitsPerSample(frame[4]);
    return true;
}

bool CPrivateFrameParser::ParseData(CInputBuffer* input, int32_t pos, FrameInfo* record)
{
    if (Available(input, pos) < 17)
        return false;
    const uint32_t headerLength = DataHeaderLength(input->ByteAt(pos + 4));
    // The data begins after the kind's header, so the end is looked for there.
    const int64_t end = FindMagic(input, pos + (headerLength > 4 ? headerLength : 4));
    // No end is visible yet, so the frame stays unread until a code or padding comes in.
    if (end < 0)
        return false;
    const int64_t length = end - pos;
    const uint8_t* frame = input->Range(pos, length);
    if (!frame)
        return false;
    record->type = FRAME_TYPE_DATA;
    record->streamType = STREAM_PRIVATE_FRAMES;
    record->frameLength = static_cast<uint32_t>(length);
    // Cannot wrap, because the search for the end began at least headerLength bytes after pos.
    // Kind 4 has a 17-byte header, so an end at pos + 117 leaves 100 bytes.
    record->payloadLength = static_cast<uint32_t>(length) - headerLength;
    record->frameData = frame;
    record->payload = frame + headerLength;
    return true;
}

int64_t CPrivateFrameParser::FindMagic(CInputBuffer* input, int64_t from)
{
    // A start code whose fourth byte is not one of the six belongs to the data and is passed over.
    int64_t code = input->FindStartCode(from);
    while (code >= 0 && !IsStartCode(0x00000100u | input->ByteAt(code + 3)))
        code = input->FindStartCode(code + 1);
    // Four 0xFF bytes end a frame as well; only those before the start code
    // can come first.
    const int64_t limit = code >= 0 ? code : static_cast<int64_t>(input->Size()) - 3;
    // Without a code the limit is Size() - 3, so the last run tried starts at Size() - 4 and ends
    // on the last byte held.
    const int64_t padding = FindPadding(input, from, limit);
    return padding >= 0 ? padding : code;
}

int32_t CPrivateFrameParser::Validate(CInputBuffer* input, int32_t pos, FrameInfo* record)
{
    const int64_t next = static_cast<int64_t>(pos) + record->frameLength;
    if (next + 4 > static_cast<int64_t>(input->Size())) {
        record->status = FRAME_STATUS_BROKEN;
        return record->status;
    }
    // The first byte ends up highest, so 00 00 01 F0 becomes 0x000001F0, the form IsMagic
    // compares.
    uint32_t window = 0;
    for (int k = 0; k < 4; ++k)
        window = window << 8 | input->ByteAt(next + k);
    if (!IsMagic(window))
        record->status = FRAME_STATUS_BROKEN;
    return record->status;
}

// Each type has its own counter, so audio frames do not disturb the video numbers. A record of
// another type keeps the sequence it came with. The number must be set before the base class gets
// the record.
void CPrivateFrameParser::EmitFrame(FrameInfo* record)
{
    uint32_t* counter = nullptr;
    if (record->type == FRAME_TYPE_VIDEO)
        counter = &m_videoSequence;
    else if (record->type == FRAME_TYPE_AUDIO)
        counter = &m_audioSequence;
    else if (record->type == FRAME_TYPE_DATA)
        counter = &m_dataSequence;
    if (counter)
        record->sequence = (*counter)++;
    CFormatParser::EmitFrame(record);
}

void CPrivateFrameParser::ResyncLength(int32_t pos, uint32_t window, int32_t windowEnd, FrameInfo* record)
{
    // Has to run first, since the copy below takes over the frameLength it leaves.
    CFormatParser::ResyncLength(pos, window, windowEnd, record);
    // The broken stretch is delivered whole, so its payload is that stretch.
    record->payloadLength = record->frameLength;
}

// Returns null for a mode other than kCreateStreamParser and also when the allocation fails, so
// the caller has to test the result.
CParserBase* CreatePrivateFrameParser(uint32_t mode, uint32_t bufferSize)
{
    (void)bufferSize;
    if (mode != kCreateStreamParser)
        return nullptr;
    return new (std::nothrow) CPrivateFrameParser();
}
