#include <algorithm>
#include <cstring>

#include "media/frame_status.h"
#include "media/parser_codes.h"
#include "parse/core/parser_base.h"

namespace {

constexpr uint32_t kEmptyWindow = 0xFFFFFFFFu;

}  // namespace

int32_t CFormatParser::ParseRemainder(CInputBuffer* input, CFrameSink* sink, bool* endOfInput)
{
    if (!input || !sink)
        return PARSER_NULL;
    if (input->Size() == 0)
        return PARSER_OK;
    *endOfInput = true;
    const int32_t code = Parse(input, sink);
    *endOfInput = false;
    return code;
}

int32_t CFormatParser::Parse(CInputBuffer* input, CFrameSink* sink)
{
    if (input == nullptr || sink == nullptr)
        return PARSER_NULL;
    const int64_t total = input->Size();
    m_sink = sink;
    m_input = input;
    BeginParse();
    // The window holds the bytes from windowStart to i; it starts afresh after
    // every frame, so the scan at any position depends only on the bytes since
    // the last frame and never on where a block ended.
    int64_t windowStart = 0;
    uint32_t window = kEmptyWindow;
    int64_t i = 0;
    while (i < total) {
        int64_t count = 0;
        const uint8_t* bytes = input->Span(i, &count);
        if (bytes == nullptr)
            break;
        int64_t start = -1;
        for (int64_t k = 0; k < count; ++k, ++i) {
            window = (window << 8) | bytes[k];
            if (i - windowStart >= 3 && AcceptMagic(window)) {
                start = i - 3;
                break;
            }
        }
        if (start < 0)
            continue;
        FrameInfo record;
        if (!ReadFrame(input, start, &record)) {
            if (input->CanKeepFrom(start)) {
                EndParse();
                m_input = nullptr;
                return input->Commit(start);
            }
            // A frame that cannot complete within the carry buffer would stall
            // the stream for good: pass over its signature and scan on.
            i = start + 1;
            windowStart = i;
            window = kEmptyWindow;
            continue;
        }
        const int64_t length = std::max<int64_t>(record.frameLength, 1);
        input->RecordFrame(start, start + length);
        EmitFrame(&record);
        i = start + length;
        windowStart = i;
        window = kEmptyWindow;
    }
    EndParse();
    m_input = nullptr;
    // The last three bytes may begin a signature that the next block completes.
    return input->Commit(std::max(windowStart, std::max<int64_t>(total - 3, 0)));
}

bool CFormatParser::ReadFrame(CInputBuffer* input, int64_t start, FrameInfo* record)
{
    const int64_t total = input->Size();
    const int32_t pos = static_cast<int32_t>(start);
    ClearRecord(record);
    if (!ParseHeader(input, pos, record))
        return false;
    if (record->status == FRAME_STATUS_OK)
        Validate(input, pos, record);
    if (record->status == FRAME_STATUS_BROKEN) {
        if (!Resync(input, pos, record) || record->frameLength > total - start)
            return false;
        const uint8_t* bytes = input->Range(start, std::max<uint32_t>(record->frameLength, 1));
        record->payload = bytes;
        record->frameData = bytes;
    }
    return record->frameLength <= total - start;
}

void CFormatParser::ClearRecord(FrameInfo* record)
{
    std::memset(record, 0, sizeof *record);
}

bool CFormatParser::Resync(CInputBuffer* input, int32_t pos, FrameInfo* record)
{
    const int64_t total = input->Size();
    const int64_t from = static_cast<int64_t>(pos) + 4;
    uint32_t window = kEmptyWindow;
    for (int64_t j = from; j < total;) {
        int64_t count = 0;
        const uint8_t* bytes = input->Span(j, &count);
        if (bytes == nullptr)
            break;
        for (int64_t k = 0; k < count; ++k, ++j) {
            window = (window << 8) | bytes[k];
            if (j - from >= 3 && IsMagic(window)) {
                ResyncLength(pos, window, static_cast<int32_t>(j), record);
                return true;
            }
        }
    }
    return false;
}
