// The interface every format parser offers, and the shared frame-scanning base.
#ifndef VINTREL_PARSE_PARSER_BASE_H
#define VINTREL_PARSE_PARSER_BASE_H

#include <cstdint>

#include "media/frame_info.h"
#include "media/parser_codes.h"
#include "parse/core/input_buffer.h"
#include "parse/core/programs.h"

class CFrameSink {
public:
    virtual ~CFrameSink() = default;
    // Takes a copy; the caller may reuse the record at once.
    virtual void PushFrame(const FrameInfo* record) = 0;
    // Names a stream (FrameType, FrameEncoding) that the input's own tables
    // list, whether or not its frames are delivered, so that a stream no
    // parser reads is still reported.
    virtual void DeclareStream(uint32_t type, uint32_t encoding)
    {
        (void)type;
        (void)encoding;
    }
};

// A parser's Parse must leave what it has not finished in the input buffer
// (one Commit at the start of the unfinished data) so that the frames it
// delivers do not depend on where the host's blocks begin and end.
class CParserBase {
public:
    virtual ~CParserBase() = default;
    virtual int32_t Parse(CInputBuffer* input, CFrameSink* sink) = 0;
    virtual uint32_t GetStreamType() = 0;
    virtual int32_t Reset() { return PARSER_OK; }
    virtual int32_t Init() { return PARSER_OK; }
    virtual int32_t EndOfStream(CInputBuffer* input, CFrameSink* sink)
    {
        (void)input;
        (void)sink;
        return PARSER_OK;
    }
    // Formats that multiplex several programs read the one chosen here
    // (a program number, or kFirstProgram) and list those they have seen.
    virtual void SelectProgram(uint32_t programNumber) { (void)programNumber; }
    virtual uint32_t ListPrograms(ParserProgram* programs, uint32_t capacity) const
    {
        (void)programs;
        (void)capacity;
        return 0;
    }
    // What the format's headers declared so far; all 0 for formats without.
    virtual ParserStreamLayout StreamLayout() const { return ParserStreamLayout{}; }
    // A parser that takes a stream over after audio frames another parser
    // numbered gives its own audio frames the numbers from next on, as if it
    // had read the stream from the start.
    virtual void ContinueAudioNumbering(uint32_t next) { (void)next; }
};

// The creator mode that asks for a stream parser (other modes are the file
// parser's).
constexpr uint32_t kCreateStreamParser = 1;

// Makes a format parser for a mode; a new parser, or null.
using FormatCreator = CParserBase* (*)(uint32_t mode, uint32_t bufferSize);

// Slides a 4-byte window over the buffered input and lets the concrete parser
// read, check and, for a broken frame, resynchronise each frame it finds.
//
// Rules for concrete parsers, which keep the delivered frames the same for
// every block schedule:
// - AcceptMagic is only offered windows of four real bytes; the window starts
//   afresh after every frame, so a signature is never looked for across the
//   end of a delivered frame.
// - ParseHeader and Validate may run more than once for the same frame: when
//   the frame needs bytes that have not arrived, the loop keeps the frame from
//   its first byte and parses it again with the next block. Give frame
//   numbers and advance any other per-frame state in EmitFrame, which runs
//   exactly once per delivered frame (an override ends by calling
//   CFormatParser::EmitFrame). Input()->StreamPosition(pos) tells a frame met
//   again from a new one where that is needed.
// - A frame whose frameLength (from ParseHeader, or from ResyncLength after a
//   resynchronisation) reaches beyond the buffered data is not delivered: the
//   loop keeps it and waits for more data. ResyncLength may set such a length
//   on purpose, for a stretch that ends after bytes not yet received.
// - frameLength 0 is treated as 1, so that the scan always moves on.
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
    // Empties the record before ParseHeader; a parser whose records never
    // leave it may reset only the fields it reads.
    virtual void ClearRecord(FrameInfo* record);

    // Looks from pos + 4 for the next window IsMagic accepts and lets
    // ResyncLength set the broken frame's length; false at the end of the data.
    bool Resync(CInputBuffer* input, int32_t pos, FrameInfo* record);
    // EndOfStream for a parser whose frames are closed by the signature of
    // the next: parses what is left with *endOfInput set for the call, so
    // that the end of the data closes the last frame.
    int32_t ParseRemainder(CInputBuffer* input, CFrameSink* sink, bool* endOfInput);
    // The input of the Parse call under way; null outside Parse.
    CInputBuffer* Input() const { return m_input; }

    CFrameSink* m_sink = nullptr;
    uint32_t m_magic = 0;

private:
    // ParseHeader, Validate and, for a broken frame, Resync; false when the
    // frame needs data that has not arrived.
    bool ReadFrame(CInputBuffer* input, int64_t start, FrameInfo* record);

    CInputBuffer* m_input = nullptr;
};

#endif
