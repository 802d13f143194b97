#include <algorithm>
#include <cstring>

#include "parse/parser_base.h"

namespace {

constexpr uint32_t kEmptyWindow = 0xFFFFFFFFu;

}  // namespace

int32_t CFormatParser::Parse(CInputBuffer* input, CFrameSink* sink)
{
    if (input == nullptr || sink == nullptr)
        return 6;
    const int64_t total = input->Size();
    m_sink = sink;
    m_input = input;
    BeginParse();
    // The window holds the bytes from windowStart to i; it starts afresh after
    // every frame, so the scan at any position depends only on the bytes since
    // the last frame and never on where a block ended.
    int64_t windowStart = 0;
    uint32_t window = kEmptyWindow;
    FrameInfo record;
    for (int64_t i = 0; i < total; ++i) {
        window = (window << 8) | input->ByteAt(i);
        if (i - windowStart < 3 || !AcceptMagic(window))
            continue;
        const int64_t start = i - 3;
        std::memset(&record, 0, sizeof record);
        bool ready = ParseHeader(input, static_cast<int32_t>(start), &record);
        if (ready && record.status == 0)
            Validate(input, static_cast<int32_t>(start), &record);
        if (ready && record.status == 2) {
            ready = Resync(input, static_cast<int32_t>(start), &record) &&
                    record.frameLength <= total - start;
            if (ready) {
                const uint8_t* bytes = input->Range(start, std::max<int64_t>(record.frameLength, 1));
                record.payload = bytes;
                record.frameData = bytes;
            }
        }
        if (!ready || record.frameLength > total - start) {
            EndParse();
            m_input = nullptr;
            return input->Commit(start);
        }
        const int64_t length = std::max<int64_t>(record.frameLength, 1);
        input->RecordFrame(start, start + length);
        EmitFrame(&record);
        i = start + length - 1;
        windowStart = start + length;
        window = kEmptyWindow;
    }
    EndParse();
    m_input = nullptr;
    // The last three bytes may begin a signature that the next block completes.
    return input->Commit(std::max(windowStart, std::max<int64_t>(total - 3, 0)));
}

bool CFormatParser::Resync(CInputBuffer* input, int32_t pos, FrameInfo* record)
{
    const int64_t total = input->Size();
    const int64_t from = static_cast<int64_t>(pos) + 4;
    uint32_t window = kEmptyWindow;
    for (int64_t j = from; j < total; ++j) {
        window = (window << 8) | input->ByteAt(j);
        if (j - from >= 3 && IsMagic(window)) {
            ResyncLength(pos, window, static_cast<int32_t>(j), record);
            return true;
        }
    }
    return false;
}
