// The recorder family's "QR"-prefixed frames: 'Q' 'R', a kind byte, a 24-byte
// header with length, sequence number and UTC time, tagged records, payload.
#ifndef VINTREL_PARSE_QR_PREFIX_PARSER_H
#define VINTREL_PARSE_QR_PREFIX_PARSER_H

#include <cstdint>

#include "media/stream_types.h"
#include "parse/core/parser_base.h"

class CQrPrefixParser : public CFormatParser {
public:
    uint32_t GetStreamType() override { return STREAM_QR_PREFIX; }

protected:
    bool AcceptMagic(uint32_t window) override;
    bool ParseHeader(CInputBuffer* input, int32_t pos, FrameInfo* record) override;
    int32_t Validate(CInputBuffer* input, int32_t pos, FrameInfo* record) override;
    bool IsMagic(uint32_t window) override;
    void ResyncLength(int32_t pos, uint32_t window, int32_t windowEnd, FrameInfo* record) override;

private:
    void ApplyRecords(const uint8_t* ext, uint32_t length, FrameInfo* record);

    uint32_t m_lastVideoSequence = 0xFFFFFFFFu;
};

CParserBase* CreateQrPrefixParser(uint32_t mode, uint32_t bufferSize);

#endif
