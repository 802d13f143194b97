// The recorder family's own frames: 'QRAV', a 24-byte header with checksum,
// extension records, payload, and a 'qrav' trailer with the frame length.
#ifndef VINTREL_PARSE_QRAV_PARSER_H
#define VINTREL_PARSE_QRAV_PARSER_H

#include <cstdint>

#include "media/stream_types.h"
#include "parse/core/parser_base.h"

class CQravParser : public CFormatParser {
public:
    CQravParser();
    uint32_t GetStreamType() override { return STREAM_QRAV; }

protected:
    bool AcceptMagic(uint32_t window) override;
    bool ParseHeader(CInputBuffer* input, int32_t pos, FrameInfo* record) override;
    int32_t Validate(CInputBuffer* input, int32_t pos, FrameInfo* record) override;
    bool IsMagic(uint32_t window) override;
    void ResyncLength(int32_t pos, uint32_t window, int32_t windowEnd, FrameInfo* record) override;
    // Delivers the gap marker, if any, just before its frame.
    void EmitFrame(FrameInfo* record) override;

private:
    // The current frame's records by tag; null when the frame has none.
    struct Records {
        const uint8_t* rec80;
        const uint8_t* rec81;
        const uint8_t* rec82;
        const uint8_t* rec83;
        const uint8_t* rec84;
        const uint8_t* rec88;
        const uint8_t* rec89;
        const uint8_t* rec92;
        const uint8_t* rec94;
        const uint8_t* rec96;
    };

    void ApplyRecords(const uint8_t* ext, uint32_t length, FrameInfo* record);
    void ApplyRecord(const uint8_t* rec, FrameInfo* record);
    void CheckSequence(const FrameInfo* record);
    bool PayloadCheckPasses(const FrameInfo* record) const;
    bool CheckPictureHeader(FrameInfo* record);

    uint32_t m_lastVideoSequence = 0xFFFFFFFFu;
    // Set when the frame being read went through the sequence check; the
    // check takes effect when the frame is delivered, since a frame that
    // waits for more data is read again.
    bool m_sequenceChecked = false;
    FrameInfo m_keyFrame{};
    Records m_records{};
};

CParserBase* CreateQravParser(uint32_t mode, uint32_t bufferSize);

#endif
