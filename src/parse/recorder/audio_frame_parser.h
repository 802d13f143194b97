// Streams that begin with 0x1F0 audio frames before any video: the audio
// frames are cut out until the start code of a recorder video format
// appears, and from there on the parser of that format reads the stream.
#ifndef VINTREL_PARSE_AUDIO_FRAME_PARSER_H
#define VINTREL_PARSE_AUDIO_FRAME_PARSER_H

#include <cstdint>
#include <memory>
#include <vector>

#include "parse/core/parser_base.h"

class CAudioFrameParser : public CParserBase {
public:
    explicit CAudioFrameParser(uint32_t bufferSize) : m_bufferSize(bufferSize) {}

    int32_t Parse(CInputBuffer* input, CFrameSink* sink) override;
    // The parser handed over to; none while the stream holds only audio.
    uint32_t GetStreamType() override { return m_inner ? m_inner->GetStreamType() : 0; }
    int32_t EndOfStream(CInputBuffer* input, CFrameSink* sink) override;

    // The header forms: not decided yet, 8 bytes, 16 bytes.
    static constexpr int32_t kFormUndecided = -1;
    static constexpr int32_t kFormShort = 0;
    static constexpr int32_t kFormLong = 1;

private:
    enum class Read { kComplete, kIncomplete };

    // The frame at s in the decided form, or both forms while undecided.
    Read ReadFrame(CInputBuffer* input, int64_t s, FrameInfo* record);
    Read ReadForm(CInputBuffer* input, int64_t s, uint32_t headerSize, FrameInfo* record);
    // Creates the parser for the video start code at s and lets it parse
    // from there; the code to return, or 1 when the start code has no parser.
    int32_t HandOver(uint32_t window, CInputBuffer* input, int64_t s, CFrameSink* sink, bool* handedOver);
    void DeliverPending(CFrameSink* sink);

    uint32_t m_bufferSize;
    std::unique_ptr<CParserBase> m_inner;
    uint32_t m_sequence = 1;
    int32_t m_headerForm = kFormUndecided;
    std::vector<FrameInfo> m_pending;
    bool m_endOfInput = false;
};

CParserBase* CreateAudioFrameParser(uint32_t mode, uint32_t bufferSize);

#endif
