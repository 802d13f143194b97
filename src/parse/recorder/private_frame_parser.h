// Frames opened by private start codes: 00 00 01 FD/FB intra video (H.264 /
// MPEG-4 Part 2), FC/FA predicted video, F0 audio, F1 data.
#ifndef VINTREL_PARSE_PRIVATE_FRAME_PARSER_H
#define VINTREL_PARSE_PRIVATE_FRAME_PARSER_H

#include <cstdint>

#include "media/stream_types.h"
#include "parse/core/parser_base.h"

class CPrivateFrameParser : public CFormatParser {
public:
    uint32_t GetStreamType() override { return STREAM_PRIVATE_FRAMES; }
    void ContinueAudioNumbering(uint32_t next) override { m_audioSequence = next; }

protected:
    bool AcceptMagic(uint32_t window) override;
    bool ParseHeader(CInputBuffer* input, int32_t pos, FrameInfo* record) override;
    int32_t Validate(CInputBuffer* input, int32_t pos, FrameInfo* record) override;
    bool IsMagic(uint32_t window) override;
    void ResyncLength(int32_t pos, uint32_t window, int32_t windowEnd, FrameInfo* record) override;
    // Frame numbers are taken here, once per delivered frame.
    void EmitFrame(FrameInfo* record) override;

private:
    bool ParseIntra(CInputBuffer* input, int32_t pos, FrameInfo* record);
    bool ParsePredicted(CInputBuffer* input, int32_t pos, FrameInfo* record);
    bool ParseAudio(CInputBuffer* input, int32_t pos, FrameInfo* record);
    bool ParseData(CInputBuffer* input, int32_t pos, FrameInfo* record);
    // Start of the first window at or after from that IsMagic accepts, or -1.
    static int64_t FindMagic(CInputBuffer* input, int64_t from);

    uint32_t m_videoSequence = 1;
    uint32_t m_audioSequence = 1;
    uint32_t m_dataSequence = 1;
    FrameInfo m_keyFrame{};
};

CParserBase* CreatePrivateFrameParser(uint32_t mode, uint32_t bufferSize);

#endif
