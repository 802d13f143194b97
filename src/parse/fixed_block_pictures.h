// Cuts the MPEG-4 Part 2 stream that the fixed-block format joins from its
// blocks into pictures: a picture preceded by sequence, object or layer
// headers is a key frame and carries them; 0x1F0 audio frames with 16-byte
// headers may stand between the pictures.
#ifndef VINTREL_PARSE_FIXED_BLOCK_PICTURES_H
#define VINTREL_PARSE_FIXED_BLOCK_PICTURES_H

#include <cstdint>

#include "media/stream_types.h"
#include "parse/mpeg4_processor.h"
#include "parse/parser_base.h"

class CFixedBlockPictures : public CFormatParser {
public:
    uint32_t GetStreamType() override { return STREAM_MPEG4_ES; }
    // The last picture has no start code after it; at the end of the input
    // the end of the data closes it.
    int32_t EndOfStream(CInputBuffer* input, CFrameSink* sink) override;

protected:
    bool AcceptMagic(uint32_t window) override;
    bool ParseHeader(CInputBuffer* input, int32_t pos, FrameInfo* record) override;
    int32_t Validate(CInputBuffer* input, int32_t pos, FrameInfo* record) override;
    bool IsMagic(uint32_t window) override;
    void EmitFrame(FrameInfo* record) override;

private:
    // Start of the first window at or after from that IsMagic accepts, or -1.
    int64_t FindMagic(CInputBuffer* input, int64_t from);

    uint32_t m_videoSequence = 1;
    uint32_t m_audioSequence = 1;
    FrameInfo m_keyFrame{};
    CMpeg4Processor m_processor;
    bool m_endOfInput = false;
};

// The parser the fixed-block parser runs over its joined blocks.
CFormatParser* CreateFixedBlockPictures();

#endif
