/*
 * Cuts a bare MPEG-4 video stream, with audio frames mixed in, into frame records. The start code
 * accepted last selects the path: pictures without headers, audio frames, or key frames that open
 * with sequence or object headers. Video frames have no length of their own and run to the next
 * accepted start code, while audio frames state theirs and are checked against what follows. A
 * parse step returns false while bytes are missing, and reaching the end of input relaxes those
 * waits. Headerless pictures inherit fields from the latest key frame, and all records pass
 * through a queue to the sink.
 */
#include "parse/es/mpeg4_es_parser.h"

#include <algorithm>
#include <new>

#include "media/frame_status.h"
#include "parse/core/key_frame_carry.h"
#include "parse/processors/mpeg4_header_rules.h"

namespace {

// Key frames and pictures are judged once this much follows their start.
constexpr int64_t kLookAhead = 100;
constexpr uint32_t kShortAudioHeader = 8;
constexpr uint32_t kLongAudioHeader = 16;

bool IsStartCode(uint32_t window)
{
    return window == kMpeg4VideoObject0 || window == kMpeg4VideoObject1 || window == kMpeg4VisualObjectSequence ||
           window == kMpeg4Vop || window == kEsAudioFrame;
}

int64_t Available(CInputBuffer* input, int32_t pos)
{
    return static_cast<int64_t>(input->Size()) - pos;
}

}  // namespace

bool CMpeg4EsParser::AcceptMagic(uint32_t window)
{
    if (!IsStartCode(window))
        return false;
    // Header parsing, validation and emission all branch on this code. IsMagic makes the same test
    // without storing it, so it can look for a following frame while this one is still in work.
    m_magic = window;
    return true;
}

bool CMpeg4EsParser::IsMagic(uint32_t window)
{
    return IsStartCode(window);
}

bool CMpeg4EsParser::ParseHeader(CInputBuffer* input, int32_t pos, FrameInfo* record)
{
    if (m_magic == kEsAudioFrame)
        return ParseAudioHeader(input, pos, record);
    if (m_magic == kMpeg4Vop)
        return ParsePicture(input, pos, record);
    return ParseKeyFrame(input, pos, record);
}

int64_t CMpeg4EsParser::FindPictureEnd(CInputBuffer* input, int64_t from)
{
    const int64_t total = input->Size();
    for (int64_t code = input->FindStartCode(from); code >= 0; code = input->FindStartCode(code + 1)) {
        // Other start codes, such as those of layer headers, belong to the frame and do not end
        // it.
        if (IsMagic(0x00000100u | input->ByteAt(code + 3)))
            return code;
    }
    // A start code whose last bytes have not arrived may still end the frame.
    return m_endOfInput ? total : -1;
}

void CMpeg4EsParser::Cover(CInputBuffer* input, int32_t pos, int64_t end, FrameInfo* record)
{
    const int64_t length = end - pos;
    const uint8_t* frame = input->Range(pos, length);
    record->streamType = STREAM_MPEG4_ES;
    record->frameLength = static_cast<uint32_t>(length);
    record->payloadLength = static_cast<uint32_t>(length);
    record->frameData = frame;
    record->payload = frame;
}

// A key frame: the sequence, object or layer headers and the picture after
// them.
bool CMpeg4EsParser::ParseKeyFrame(CInputBuffer* input, int32_t pos, FrameInfo* record)
{
    const int64_t available = Available(input, pos);
    // Near the end of input a shorter rest is accepted, since no more bytes will come.
    if (available < kLookAhead && !m_endOfInput)
        return false;
    record->type = FRAME_TYPE_VIDEO;
    record->subType = VIDEO_INTRA;
    record->encoding = ENC_MPEG4;
    const int64_t infoBytes = available < kLookAhead ? available : kLookAhead;
    const uint8_t* head = input->Range(pos, infoBytes);
    if (!head || m_processor.GetPictureInfo(head, static_cast<uint32_t>(infoBytes), record) != 0) {
        // Headers that cannot be read give this size instead of dropping the frame.
        record->width = 352;
        record->height = 288;
    }
    // Header phase: the rate and time rules, up to the first picture or the
    // look-ahead's end.
    const int64_t total = input->Size();
    CMpeg4HeaderRules rules(input, total);
    // No start code equals all ones. Together with fresh, the first byte a window may use, this
    // keeps stale bytes out of a match: with pos 0 the first window tested covers bytes 4 to 7, at
    // i = 7.
    uint32_t window = 0xFFFFFFFFu;
    int64_t fresh = pos + 4;
    int64_t i = pos + 4;
    int64_t keyVop = -1;
    for (; i < total && i - pos < kLookAhead; ++i) {
        window = window << 8 | input->ByteAt(i);
        if (i - fresh < 3)
            continue;
        if (window == kMpeg4Vop) {
            // For a picture code at bytes 40 to 43, i is 43 and keyVop 40; i and fresh then become
            // 46, where the search for the frame's end begins.
            keyVop = i - 3;
            // The two bytes after the picture's start code are passed over.
            i += 3;
            fresh = i;
            break;
        }
        if (!CMpeg4HeaderRules::IsRuleCode(window))
            continue;
        int64_t next = i + 1;
        // A rule that lacks bytes makes the whole key frame wait and be read again later; at the
        // end of input the scan goes on without it.
        if (rules.Apply(window, i, record, &next) == HeaderRule::kShort) {
            if (!m_endOfInput)
                return false;
            continue;
        }
        // The loop's own increment brings i to next. Starting the window afresh there keeps bytes
        // the rule consumed from forming a false start code.
        i = next - 1;
        fresh = next;
        window = 0xFFFFFFFFu;
    }
    // Picture phase: the next start code that begins after the windows the
    // header phase examined ends the frame.
    const int64_t end = FindPictureEnd(input, std::max(fresh, i - 3));
    // Without a picture in the look-ahead and with fresh at or below 97, a frame at 0 leaves the
    // loop at i = 100. The search then starts at 97, one past the last window tested, so a code
    // across the boundary is still found.
    if (end < 0)
        return false;
    const Mpeg4VolClock& clock = m_processor.VolClock();
    // Picture times are consulted only when neither the header rules nor the layer's clock gives a
    // rate. Settle comes after the short check, so it sees only a completed reading.
    if (!rules.RateStated() && !clock.fixedRate) {
        if (RateFromVopTimes(*input, keyVop, end, clock.resolution, clock.bidirectional, m_endOfInput, record) ==
            HeaderRule::kShort)
            return false;
        m_vopRate.Settle(clock.resolution, record);
    }
    record->fieldMode = 2;
    Cover(input, pos, end, record);
    return true;
}

// A picture without headers; vop_coding_type in the top bits of byte 4.
bool CMpeg4EsParser::ParsePicture(CInputBuffer* input, int32_t pos, FrameInfo* record)
{
    if (Available(input, pos) < kLookAhead && !m_endOfInput)
        return false;
    static const uint32_t kSubTypes[4] = {VIDEO_INTRA, VIDEO_PREDICTED, VIDEO_BIDIRECTIONAL, VIDEO_PREDICTED};
    record->type = FRAME_TYPE_VIDEO;
    record->encoding = ENC_MPEG4;
    // The top two bits index the table: 0x56 >> 6 is 1, a predicted picture. Value 3 also counts
    // as predicted.
    record->subType = kSubTypes[input->ByteAt(pos + 4) >> 6];
    // Starts behind the picture's own start code, which would otherwise end it at length zero.
    const int64_t end = FindPictureEnd(input, pos + 4);
    if (end < 0)
        return false;
    Cover(input, pos, end, record);
    return true;
}

bool CMpeg4EsParser::ParseAudioHeader(CInputBuffer* input, int32_t pos, FrameInfo* record)
{
    if (Available(input, pos) < kShortAudioHeader)
        return false;
    const int64_t frameLength = int64_t{EsAudioPayloadLength(*input, pos)} + kShortAudioHeader;
    // The four extra bytes are the next start code, which CheckAudioEnd reads: a payload of 160
    // makes a frame of 168 and waits for 172 bytes, or just 168 at the end of input.
    if (Available(input, pos) < frameLength + (m_endOfInput ? 0 : 4))
        return false;
    if (!ReadEsAudioFrame(input, pos, kShortAudioHeader, record))
        return false;
    record->streamType = STREAM_ES_AUDIO;
    return true;
}

bool CMpeg4EsParser::CheckAudioEnd(CInputBuffer* input, int32_t pos, uint32_t length)
{
    const int64_t next = static_cast<int64_t>(pos) + length;
    // A frame that ends exactly with the input has no start code after it to confirm its length.
    if (m_endOfInput && next == static_cast<int64_t>(input->Size()))
        return true;
    uint32_t window = 0;
    return input->WindowAt(next, &window) && IsMagic(window);
}

// Pictures end where the next start code begins; only audio frames have a
// length to check.
int32_t CMpeg4EsParser::Validate(CInputBuffer* input, int32_t pos, FrameInfo* record)
{
    if (m_magic == kEsAudioFrame && !CheckAudioEnd(input, pos, record->frameLength)) {
        record->status = FRAME_STATUS_BROKEN;
        // Reduces the frame to its start code, so that a wrong length does not claim the bytes
        // behind it.
        record->frameLength = 4;
    }
    return record->status;
}

void CMpeg4EsParser::EmitFrame(FrameInfo* record)
{
    if (record->type == FRAME_TYPE_VIDEO) {
        record->sequence = m_videoSequence++;
        // Each frame with headers becomes the source for the headerless pictures after it. Video
        // and audio are numbered separately.
        if (m_magic != kMpeg4Vop) {
            m_keyFrame = *record;
        } else {
            // Encoding stays MPEG-4 before the first key frame too.
            const uint32_t encoding = record->encoding;
            CarryKeyFrameFields(m_keyFrame, record);
            record->encoding = encoding;
        }
    } else if (record->type == FRAME_TYPE_AUDIO) {
        record->sequence = m_audioSequence++;
    }
    // The stream carries no presentation times: B-VOPs come in decoding
    // order.
    m_queue.Push(*record, m_sink);
}

void CMpeg4EsParser::BeginParse()
{
    m_queue.ReleaseDelivered();
}

int32_t CMpeg4EsParser::EndOfStream(CInputBuffer* input, CFrameSink* sink)
{
    // The remainder is parsed before the queue is finished, so that its last frames are flushed
    // too.
    const int32_t code = ParseRemainder(input, sink, &m_endOfInput);
    if (sink)
        m_queue.Finish(sink);
    return code;
}

bool CEmbeddedEsParser::ParseAudioHeader(CInputBuffer* input, int32_t pos, FrameInfo* record)
{
    // Embedded audio has the longer header, and only that header is waited for here, not the next
    // start code.
    if (Available(input, pos) < kLongAudioHeader)
        return false;
    if (!ReadEsAudioFrame(input, pos, kLongAudioHeader, record))
        return false;
    record->streamType = STREAM_ES_AUDIO;
    return true;
}

bool CEmbeddedEsParser::CheckAudioEnd(CInputBuffer* input, int32_t pos, uint32_t length)
{
    (void)input;
    (void)pos;
    (void)length;
    // With no check on what follows, Validate does not mark embedded audio as broken over its
    // length.
    return true;
}

CParserBase* CreateMpeg4EsParser(uint32_t mode, uint32_t bufferSize)
{
    (void)bufferSize;
    if (mode != kCreateStreamParser)
        return nullptr;
    return new (std::nothrow) CMpeg4EsParser();
}
