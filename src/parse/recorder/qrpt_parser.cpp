/*
 * Splits a stream of enveloped MPEG-4 pictures and audio frames into frame records. AcceptMagic
 * stores the matched signature in m_magic, and ParseHeader picks the video or audio reader by it,
 * so the signature must be accepted first. Validate checks what stands right behind the frame, and
 * EmitFrame numbers the record and lets predicted frames inherit from the last intra frame.
 * Numbering waits until then because a reader that returns false for lack of data may see the same
 * frame again.
 */
#include "parse/recorder/qrpt_parser.h"

#include <new>

#include "media/byte_reader.h"
#include "media/frame_status.h"
#include "parse/core/key_frame_carry.h"
#include "parse/processors/mpeg4_header_rules.h"

namespace {

constexpr uint32_t kVideo = 0x51525054u;  // "QRPT"
constexpr uint32_t kHeaderSize = 8;
// Picture size and rate are read from the first bytes of an intra frame.
constexpr uint32_t kPictureInfoBytes = 100;

int64_t Available(CInputBuffer* input, int32_t pos)
{
    // Widened to signed 64 bits before subtracting, so a position past the end gives a negative
    // count instead of a huge one.
    return static_cast<int64_t>(input->Size()) - pos;
}

}  // namespace

bool CQrptParser::AcceptMagic(uint32_t window)
{
    if (window != kVideo && window != kEsAudioFrame)
        return false;
    m_magic = window;
    return true;
}

bool CQrptParser::IsMagic(uint32_t window)
{
    // Four 0xFF bytes may follow a frame too, although AcceptMagic never starts a frame on them.
    return window == kVideo || window == kEsAudioFrame || window == 0xFFFFFFFFu;
}

bool CQrptParser::ParseHeader(CInputBuffer* input, int32_t pos, FrameInfo* record)
{
    return m_magic == kVideo ? ParseVideo(input, pos, record) : ParseAudio(input, pos, record);
}

bool CQrptParser::ParseVideo(CInputBuffer* input, int32_t pos, FrameInfo* record)
{
    if (Available(input, pos) < kHeaderSize)
        return false;
    // Little-endian and without the envelope: bytes 10 02 00 00 give 528, so the whole frame takes
    // 536 bytes.
    const uint32_t length = input->ByteAt(pos + 4) | uint32_t{input->ByteAt(pos + 5)} << 8 |
                            uint32_t{input->ByteAt(pos + 6)} << 16 | uint32_t{input->ByteAt(pos + 7)} << 24;
    // A payload larger than the buffer could never arrive whole; returning false here would wait
    // for it for ever.
    if (length > input->Capacity()) {
        record->status = FRAME_STATUS_BROKEN;
        return true;
    }
    if (Available(input, pos) < Needed(int64_t{length} + kHeaderSize))
        return false;
    const uint8_t* frame = input->Range(pos, int64_t{length} + kHeaderSize);
    if (!frame)
        return false;
    record->type = FRAME_TYPE_VIDEO;
    record->encoding = ENC_MPEG4;
    record->streamType = STREAM_QRPT;
    record->fieldMode = 2;
    record->frameLength = length + kHeaderSize;
    record->payloadLength = length;
    record->frameData = frame;
    record->payload = frame + kHeaderSize;
    // Predicted frames leave without size or rate; EmitFrame supplies the carried fields.
    if (m_processor.GetFrameKind(record->payload, length) != FRAME_KIND_KEY) {
        record->subType = VIDEO_PREDICTED;
        return true;
    }
    record->subType = VIDEO_INTRA;
    const uint32_t infoBytes = length < kPictureInfoBytes ? length : kPictureInfoBytes;
    if (m_processor.GetPictureInfo(record->payload, infoBytes, record) != 0) {
        record->width = 352;
        record->height = 288;
    }
    const int64_t end = pos + kHeaderSize + int64_t{length};
    const int64_t keyVop = ReadIntraHeaders(input, pos + kHeaderSize, end, record);
    const Mpeg4VolClock& clock = m_processor.VolClock();
    // keyVop may be -1 here, meaning no VOP start code was found; that differs from kNoRate (-2),
    // which skips the VOP times.
    if (keyVop != kNoRate && !clock.fixedRate) {
        // kShort abandons this pass, so Settle runs only when the VOP times could be judged.
        if (RateFromVopTimes(*input, keyVop, end, clock.resolution, clock.bidirectional, m_endOfInput, record) ==
            HeaderRule::kShort)
            return false;
        m_vopRate.Settle(clock.resolution, record);
    }
    return true;
}

// The rate and time rules read only bytes of the payload; a start code too
// close to its end is passed over. The position of the picture's VOP start
// code, for its time, or kNoRate when a header stated the rate.
int64_t CQrptParser::ReadIntraHeaders(CInputBuffer* input, int64_t payload, int64_t end, FrameInfo* record)
{
    CMpeg4HeaderRules rules(input, end);
    uint32_t window = 0xFFFFFFFFu;
    int64_t fresh = payload;
    int64_t keyVop = -1;
    for (int64_t i = payload; i < end; ++i) {
        window = window << 8 | input->ByteAt(i);
        // The first VOP wins. The distance from fresh ensures that all four window bytes were read
        // since the last jump: with the payload at 100 and a code at 118, the match comes at i =
        // 121 and keyVop becomes 118.
        if (i - fresh >= 3 && window == kMpeg4Vop && keyVop < 0)
            keyVop = i - 3;
        if (i - fresh < 3 || !CMpeg4HeaderRules::IsRuleCode(window))
            continue;
        int64_t next = i + 1;
        if (rules.Apply(window, i, record, &next) == HeaderRule::kRead && next > i + 1) {
            // Continues behind the bytes the rule consumed; the loop's increment lands on next.
            // Resetting window and fresh keeps a start code from being pieced together across the
            // jump.
            i = next - 1;
            fresh = next;
            window = 0xFFFFFFFFu;
        }
    }
    // A stated rate leaves nothing for the VOP times to tell.
    return rules.RateStated() ? kNoRate : keyVop;
}

bool CQrptParser::ParseAudio(CInputBuffer* input, int32_t pos, FrameInfo* record)
{
    if (Available(input, pos) < kHeaderSize)
        return false;
    const int64_t frameLength = int64_t{EsAudioPayloadLength(*input, pos)} + kHeaderSize;
    if (Available(input, pos) < Needed(frameLength))
        return false;
    if (!ReadEsAudioFrame(input, pos, kHeaderSize, record))
        return false;
    record->streamType = STREAM_ES_AUDIO;
    return true;
}

int32_t CQrptParser::Validate(CInputBuffer* input, int32_t pos, FrameInfo* record)
{
    const int64_t next = static_cast<int64_t>(pos) + record->frameLength;
    uint32_t window = 0;
    if (m_endOfInput && next == static_cast<int64_t>(input->Size()))
        return record->status;
    // No known signature right behind the frame means its stated length cannot be relied on.
    if (!input->WindowAt(next, &window) || !IsMagic(window))
        record->status = FRAME_STATUS_BROKEN;
    return record->status;
}

void CQrptParser::EmitFrame(FrameInfo* record)
{
    if (record->type == FRAME_TYPE_VIDEO) {
        record->sequence = m_videoSequence++;
        // Predicted frames that come before any intra frame draw on the initial, empty m_keyFrame.
        if (record->subType == VIDEO_INTRA)
            m_keyFrame = *record;
        else
            CarryKeyFrameFields(m_keyFrame, record);
    } else if (record->type == FRAME_TYPE_AUDIO) {
        record->sequence = m_audioSequence++;
    }
    CFormatParser::EmitFrame(record);
}

// The last frame has no signature after it; at the end of the input the end
// of the data closes it.
int32_t CQrptParser::EndOfStream(CInputBuffer* input, CFrameSink* sink)
{
    // The flag goes by address so that ParseRemainder can change it; Needed and Validate read it
    // to drop the four-byte look-ahead.
    return ParseRemainder(input, sink, &m_endOfInput);
}

CParserBase* CreateQrptParser(uint32_t mode, uint32_t bufferSize)
{
    (void)bufferSize;
    if (mode != kCreateStreamParser)
        return nullptr;
    return new (std::nothrow) CQrptParser();
}
