// The interface every format parser offers, and the shared frame-scanning base.
#ifndef VINTREL_PARSE_PARSER_BASE_H
#define VINTREL_PARSE_PARSER_BASE_H

#include <cstdint>

#include "frame_info.h"
#include "input_buffer.h"

class CFrameSink {
public:
    virtual ~CFrameSink() = default;
    // Takes a copy; the caller may reuse the record at once.
    virtual void PushFrame(const FrameInfo* record) = 0;
};

class CParserBase {
public:
    virtual ~CParserBase() = default;
    virtual int32_t Parse(CInputBuffer* input, CFrameSink* sink) = 0;
    virtual uint32_t GetStreamType() = 0;
    virtual int32_t Reset() { return 0; }
    virtual int32_t Init() { return 0; }
    virtual int32_t EndOfStream(CInputBuffer* input, CFrameSink* sink)
    {
        (void)input;
        (void)sink;
        return 0;
    }
};

// Slides a 4-byte window over the buffered input and lets the concrete parser
// read, check and, for a broken frame, resynchronise each frame it finds.
class CFormatParser : public CParserBase {
public:
    int32_t Parse(CInputBuffer* input, CFrameSink* sink) override;

protected:
    virtual bool AcceptMagic(uint32_t window) = 0;
    // False when more data is needed to decide.
    virtual bool ParseHeader(CInputBuffer* input, int32_t pos, FrameInfo* record) = 0;
    virtual int32_t Validate(CInputBuffer* input, int32_t pos, FrameInfo* record) = 0;
    virtual bool IsMagic(uint32_t window) = 0;
    virtual void EmitFrame(FrameInfo* record) { m_sink->PushFrame(record); }
    virtual void BeginParse() {}
    virtual void ResyncLength(int32_t pos, uint32_t window, int32_t windowEnd, FrameInfo* record)
    {
        (void)window;
        record->frameLength = static_cast<uint32_t>(windowEnd - pos - 3);
    }
    virtual void EndParse() {}

    CFrameSink* m_sink = nullptr;
    uint32_t m_magic = 0;
};

#endif
