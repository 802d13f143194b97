// QRPT streams: MPEG-4 Part 2 pictures in an 8-byte envelope ("QRPT", payload
// length) and 0x1F0 audio frames. Picture size, rate and time of day come
// from the MPEG-4 headers of the intra frames.
#ifndef VINTREL_PARSE_QRPT_PARSER_H
#define VINTREL_PARSE_QRPT_PARSER_H

#include <cstdint>

#include "media/stream_types.h"
#include "parse/processors/mpeg4_header_rules.h"
#include "parse/processors/mpeg4_processor.h"
#include "parse/core/parser_base.h"

class CQrptParser : public CFormatParser {
public:
    uint32_t GetStreamType() override { return STREAM_QRPT; }
    void ContinueAudioNumbering(uint32_t next) override { m_audioSequence = next; }
    int32_t EndOfStream(CInputBuffer* input, CFrameSink* sink) override;

protected:
    bool AcceptMagic(uint32_t window) override;
    bool ParseHeader(CInputBuffer* input, int32_t pos, FrameInfo* record) override;
    int32_t Validate(CInputBuffer* input, int32_t pos, FrameInfo* record) override;
    bool IsMagic(uint32_t window) override;
    // Frame numbers and the key-frame carry-over, once per delivered frame.
    void EmitFrame(FrameInfo* record) override;

private:
    bool ParseVideo(CInputBuffer* input, int32_t pos, FrameInfo* record);
    bool ParseAudio(CInputBuffer* input, int32_t pos, FrameInfo* record);
    static constexpr int64_t kNoRate = -2;
    int64_t ReadIntraHeaders(CInputBuffer* input, int64_t payload, int64_t end, FrameInfo* record);
    // Bytes a frame of this length needs before it can be judged: the frame
    // and the next signature, or at the end of the input the frame alone.
    int64_t Needed(int64_t frameLength) const { return frameLength + (m_endOfInput ? 0 : 4); }

    uint32_t m_videoSequence = 1;
    uint32_t m_audioSequence = 1;
    FrameInfo m_keyFrame{};
    CMpeg4Processor m_processor;
    CVopRateMemory m_vopRate;
    bool m_endOfInput = false;
};

CParserBase* CreateQrptParser(uint32_t mode, uint32_t bufferSize);

#endif
