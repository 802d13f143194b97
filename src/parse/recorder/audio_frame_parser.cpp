/*
 * Cuts the leading audio frames out of a stream and, at the first video start code with a
 * registered format, leaves the rest to that format's parser for good. Parse scans with a sliding
 * four-byte window, ReadFrame measures each audio frame, and the records wait in m_pending until
 * the scan ends or HandOver runs. Once m_inner is set, Parse and EndOfStream pass their calls on
 * to it. Until then, an unfinished frame stays in the input for the next call.
 */
#include "parse/recorder/audio_frame_parser.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "media/frame_status.h"
#include "media/parser_codes.h"
#include "media/stream_types.h"
#include "parse/core/input_formats.h"
#include "parse/processors/mpeg4_header_rules.h"
#include "parse/core/signature_registry.h"

namespace {

constexpr uint32_t kShortHeader = 8;
constexpr uint32_t kLongHeader = 16;

// The start codes of the video formats the stream may go on with.
bool IsVideoStartCode(uint32_t window)
{
    switch (window) {
    case kKeyPrivateFA:
    case kKeyPrivateFB:
    case kKeyPrivateFC:
    case kKeyPrivateFD:
    case kKeyFixedBlock:
    case kKeyMpeg4Vop:
    case kMpeg4VisualObjectSequence:
    case kKeyQrpt:
        return true;
    default:
        return false;
    }
}

// An audio frame ends where the next audio frame or the video begins.
bool EndsAudioFrame(uint32_t window)
{
    return window == kEsAudioFrame || IsVideoStartCode(window);
}

}  // namespace

CAudioFrameParser::Read CAudioFrameParser::ReadForm(CInputBuffer* input, int64_t s, uint32_t headerSize,
                                                    FrameInfo* record)
{
    std::memset(record, 0, sizeof *record);
    const int64_t available = static_cast<int64_t>(input->Size()) - s;
    if (available < headerSize)
        return Read::kIncomplete;
    // A short header with a 320-byte payload makes 328 bytes, so 332 must be present in
    // mid-stream: the start code behind the frame confirms its length.
    const int64_t frameLength = int64_t{EsAudioPayloadLength(*input, s)} + headerSize;
    // The frame and the next start code; at the end of the input the frame
    // alone.
    if (available < frameLength + (m_endOfInput ? 0 : 4))
        return Read::kIncomplete;
    if (!ReadEsAudioFrame(input, s, headerSize, record))
        return Read::kIncomplete;
    record->streamType = headerSize == kShortHeader ? STREAM_PRIVATE_FRAMES : STREAM_FIXED_BLOCKS;
    uint32_t window = 0;
    const bool atEnd = m_endOfInput && available == frameLength;
    // Without a start code right behind the frame, or the exact end of the input, the length is
    // not believed. The broken record covers just the 4 bytes of the start code, so the scan
    // resumes behind them and can still find a frame inside the supposed payload.
    if (!atEnd && !(input->WindowAt(s + frameLength, &window) && EndsAudioFrame(window))) {
        record->status = FRAME_STATUS_BROKEN;
        record->frameLength = 4;
    }
    return Read::kComplete;
}

CAudioFrameParser::Read CAudioFrameParser::ReadFrame(CInputBuffer* input, int64_t s, FrameInfo* record)
{
    if (m_headerForm == kFormShort)
        return ReadForm(input, s, kShortHeader, record);
    if (m_headerForm == kFormLong)
        return ReadForm(input, s, kLongHeader, record);
    // While the form is undecided, both are measured, and the one that ends at a start code wins:
    // 320 payload bytes end at s + 328 or s + 336. Both must be complete before either is chosen.
    // If both fit, the short form wins; if neither does, the short form's broken record is
    // returned and the next frame tries again. A decision holds for all later frames of this
    // parser.
    FrameInfo longForm;
    if (ReadForm(input, s, kShortHeader, record) == Read::kIncomplete ||
        ReadForm(input, s, kLongHeader, &longForm) == Read::kIncomplete)
        return Read::kIncomplete;
    if (record->status == FRAME_STATUS_OK) {
        m_headerForm = kFormShort;
    } else if (longForm.status == FRAME_STATUS_OK) {
        m_headerForm = kFormLong;
        *record = longForm;
    }
    return Read::kComplete;
}

void CAudioFrameParser::DeliverPending(CFrameSink* sink)
{
    for (const FrameInfo& frame : m_pending)
        sink->PushFrame(&frame);
    m_pending.clear();
}

// The audio frames before the video start code are delivered here, and the
// new parser begins at the start code: every frame is delivered once, by one
// parser, wherever the blocks end.
int32_t CAudioFrameParser::HandOver(uint32_t window, CInputBuffer* input, int64_t s, CFrameSink* sink,
                                    bool* handedOver)
{
    *handedOver = false;
    // A visual object sequence begins an MPEG-4 elementary stream as its
    // pictures do.
    const uint32_t key = window == kMpeg4VisualObjectSequence ? kKeyMpeg4Vop : window;
    CSignatureRegistry& registry = CSignatureRegistry::Instance();
    registry.EnsureFilled();
    FormatCreator creator = nullptr;
    // Nothing has been delivered or moved yet, so the caller can scan on past this code.
    if (!registry.Find(key, &creator) || creator == nullptr)
        return 1;
    *handedOver = true;
    DeliverPending(sink);
    std::unique_ptr<CParserBase> inner(creator(kCreateStreamParser, m_bufferSize));
    if (!inner || inner->Init() != PARSER_OK) {
        // The next block tries again from the start code.
        input->Commit(s);
        return PARSER_NO_MEMORY;
    }
    // Passes on the number the next audio frame would have had here, so the count need not start
    // over.
    inner->ContinueAudioNumbering(m_sequence);
    m_inner = std::move(inner);
    input->Skip(s);
    return m_inner->Parse(input, sink);
}

int32_t CAudioFrameParser::Parse(CInputBuffer* input, CFrameSink* sink)
{
    if (input == nullptr || sink == nullptr)
        return PARSER_NULL;
    if (m_inner)
        return m_inner->Parse(input, sink);
    m_pending.clear();
    const int64_t total = input->Size();
    uint32_t window = 0xFFFFFFFFu;
    int64_t windowStart = 0;
    int64_t keepFrom = -1;
    for (int64_t i = 0; i < total; ++i) {
        window = window << 8 | input->ByteAt(i);
        // After a frame the window needs four fresh bytes from windowStart, so no start code is
        // pieced together across the frame's end.
        if (i - windowStart < 3)
            continue;
        const int64_t s = i - 3;
        if (window == kEsAudioFrame) {
            FrameInfo record;
            if (ReadFrame(input, s, &record) == Read::kIncomplete) {
                keepFrom = s;
                break;
            }
            // Broken records use up a number too.
            record.sequence = m_sequence++;
            m_pending.push_back(record);
            // Jumps behind the frame; the loop's ++i then lands on windowStart. The minimum of 1
            // keeps the scan moving if the frame length is 0.
            windowStart = s + std::max<uint32_t>(record.frameLength, 1);
            i = windowStart - 1;
            window = 0xFFFFFFFFu;
        } else if (IsVideoStartCode(window)) {
            bool handedOver = false;
            const int32_t code = HandOver(window, input, s, sink, &handedOver);
            if (handedOver)
                return code;
        }
    }
    // Delivery comes before the commit, while the input still holds the frames' bytes.
    DeliverPending(sink);
    // The last three bytes may begin a start code: of 1000 bytes without an unfinished frame,
    // those from 997 on are kept, or fewer if the last frame ended later.
    if (keepFrom < 0)
        keepFrom = std::max(windowStart, std::max<int64_t>(total - 3, 0));
    return input->Commit(std::min(keepFrom, total));
}

int32_t CAudioFrameParser::EndOfStream(CInputBuffer* input, CFrameSink* sink)
{
    if (input == nullptr || sink == nullptr)
        return PARSER_NULL;
    if (!m_inner) {
        if (input->Size() == 0)
            return PARSER_OK;
        // A second pass over what is left, now accepting a last frame that ends with the input. If
        // this pass hands over to a video parser, that parser must be told of the end as well, and
        // its code is the one returned.
        m_endOfInput = true;
        const int32_t code = Parse(input, sink);
        m_endOfInput = false;
        if (!m_inner)
            return code;
    }
    return m_inner->EndOfStream(input, sink);
}

CParserBase* CreateAudioFrameParser(uint32_t mode, uint32_t bufferSize)
{
    if (mode != kCreateStreamParser)
        return nullptr;
    return new (std::nothrow) CAudioFrameParser(bufferSize);
}
