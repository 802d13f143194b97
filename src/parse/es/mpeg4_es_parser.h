// Bare MPEG-4 Part 2 video elementary streams, cut into pictures at their
// start codes, with 0x1F0 audio frames that recorders interleave.
#ifndef VINTREL_PARSE_MPEG4_ES_PARSER_H
#define VINTREL_PARSE_MPEG4_ES_PARSER_H

#include <cstdint>

#include "media/stream_types.h"
#include "parse/processors/mpeg4_header_rules.h"
#include "parse/processors/mpeg4_processor.h"
#include "parse/core/parser_base.h"
#include "parse/es/presentation_queue.h"

class CMpeg4EsParser : public CFormatParser {
public:
    uint32_t GetStreamType() override { return STREAM_MPEG4_ES; }
    void ContinueAudioNumbering(uint32_t next) override { m_audioSequence = next; }
    // The last picture has no start code after it; at the end of the input
    // the end of the data closes it.
    int32_t EndOfStream(CInputBuffer* input, CFrameSink* sink) override;

protected:
    bool AcceptMagic(uint32_t window) override;
    bool ParseHeader(CInputBuffer* input, int32_t pos, FrameInfo* record) override;
    int32_t Validate(CInputBuffer* input, int32_t pos, FrameInfo* record) override;
    bool IsMagic(uint32_t window) override;
    // Frame numbers and the key-frame carry-over, once per delivered frame.
    void EmitFrame(FrameInfo* record) override;
    // The bytes of pictures that were held for their order live until the
    // next block.
    void BeginParse() override;

    // One 0x1F0 audio frame; false while it is not all buffered.
    virtual bool ParseAudioHeader(CInputBuffer* input, int32_t pos, FrameInfo* record);
    // Whether a signature follows the audio frame of this length at pos.
    virtual bool CheckAudioEnd(CInputBuffer* input, int32_t pos, uint32_t length);

    bool AtEndOfInput() const { return m_endOfInput; }
    uint32_t m_audioSequence = 1;

private:
    bool ParseKeyFrame(CInputBuffer* input, int32_t pos, FrameInfo* record);
    bool ParsePicture(CInputBuffer* input, int32_t pos, FrameInfo* record);
    // Start of the first window from `from` on that IsMagic accepts; the end
    // of the data at the end of the input; -1 when none is buffered yet.
    int64_t FindPictureEnd(CInputBuffer* input, int64_t from);
    void Cover(CInputBuffer* input, int32_t pos, int64_t end, FrameInfo* record);

    uint32_t m_videoSequence = 1;
    FrameInfo m_keyFrame{};
    CMpeg4Processor m_processor;
    CVopRateMemory m_vopRate;
    bool m_endOfInput = false;
    CPresentationQueue m_queue;
};

// The variant that the fixed-block parser runs over its joined blocks: its
// audio frames have 16-byte headers and are taken as they come, without the
// end check.
class CEmbeddedEsParser : public CMpeg4EsParser {
protected:
    bool ParseAudioHeader(CInputBuffer* input, int32_t pos, FrameInfo* record) override;
    bool CheckAudioEnd(CInputBuffer* input, int32_t pos, uint32_t length) override;
};

CParserBase* CreateMpeg4EsParser(uint32_t mode, uint32_t bufferSize);

#endif
