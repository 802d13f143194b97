/*
 * Takes blocks of input, chooses a format parser on the first block that allows it, and queues the
 * frame records that the parser pushes back. The parser is either made directly for an explicit
 * stream type or found by probing, which is repeated with each block until a format shows.
 * Unconsumed bytes stay in the input buffer between blocks. Callers should fetch the queued frames
 * after each block, because the next block empties the queue.
 */
#include "parse/core/stream_parser.h"

#include <new>

#include "media/parser_codes.h"
#include "parse/core/signature_registry.h"

CStreamParser::CStreamParser(uint32_t bufferSize, uint32_t streamType)
    : m_bufferSize(bufferSize), m_streamType(streamType)
{
}

CStreamParser::~CStreamParser()
{
    Clear();
}

int32_t CStreamParser::Allocate()
{
    return m_input.Allocate(m_bufferSize);
}

void CStreamParser::PushFrame(const FrameInfo* record)
{
    if (record == nullptr)
        return;
    // Out of memory for the queue drops this one frame.
    try {
        m_queue.push_back(*record);
    } catch (const std::bad_alloc&) {
    }
}

// Parsers may declare the same stream repeatedly; a pair of type and encoding already listed is
// ignored. Without memory the declaration is dropped and can still be added by a later call.
void CStreamParser::DeclareStream(uint32_t type, uint32_t encoding)
{
    for (const ParserStream& stream : m_declared) {
        if (stream.type == type && stream.encoding == encoding)
            return;
    }
    try {
        m_declared.push_back(ParserStream{type, encoding});
    } catch (const std::bad_alloc&) {
    }
}

int32_t CStreamParser::Fail(int32_t code)
{
    // Success does not clear the stored code, so GetLastError keeps reporting the latest failure
    // after later blocks went well.
    if (code != PARSER_OK)
        m_lastError = static_cast<uint32_t>(code);
    return code;
}

// The length check adds in 64 bits so that the sum cannot wrap: a remainder of 0x7FFFFFF0 and a
// block of 0x10 give 0x80000000, which is refused.
int32_t CStreamParser::InputData(const uint8_t* data, uint32_t length)
{
    // This comes before the argument checks, so a refused call also discards the frames not yet
    // fetched.
    m_queue.clear();
    if (data == nullptr && length > 0)
        return Fail(PARSER_NULL);
    // Positions inside the parsers are signed 32-bit.
    if (static_cast<uint64_t>(m_input.RemainderLength()) + length > 0x7FFFFFFFu)
        return Fail(PARSER_OVERFLOW);
    int32_t code = m_input.Append(data, length);
    if (code != PARSER_OK)
        return Fail(code);
    code = ParseBlock();
    // The detach runs whatever the parse returned; an early return on failure must not skip it.
    m_input.DetachBlock();
    return Fail(code);
}

int32_t CStreamParser::ParseBlock()
{
    if (m_parserReady == 0) {
        const int32_t code = SetUpParser();
        if (code != PARSER_OK)
            return code;
        // Set only after a successful set-up, so an unrecognised block leads to another attempt
        // with the next one.
        m_parserReady = 1;
    }
    // A recognised format may have no stream parser; its blocks are then accepted without yielding
    // frames.
    return m_formatParser ? m_formatParser->Parse(&m_input, this) : PARSER_OK;
}

int32_t CStreamParser::SetUpParser()
{
    bool direct = false;
    std::unique_ptr<CParserBase> parser = CreateParserOfType(m_streamType, m_bufferSize, &direct);
    uint32_t signature = 0;
    if (!direct) {
        ProbeMatch match;
        if (!m_probe.Probe(m_input, m_bufferSize, &match)) {
            // Only what the next probe needs is kept, so that input of any
            // length that never shows a format stays within the buffer.
            if (m_input.Keep(m_probe.KeepFrom(m_input)) == PARSER_OK)
                return PARSER_NOT_RECOGNISED;
            m_input.Reset();
            // The probe's offset and its foreign-file mark describe the input just dropped, so
            // both are reset together.
            m_probe = CFormatProbe();
            return PARSER_OVERFLOW;
        }
        parser = std::move(match.parser);
        signature = match.key;
    } else if (!parser) {
        return PARSER_NO_MEMORY;
    }
    if (parser && parser->Init() != PARSER_OK)
        return PARSER_NO_MEMORY;
    // Hands over a program that was chosen before the parser existed.
    if (parser)
        parser->SelectProgram(m_program);
    m_formatParser = std::move(parser);
    m_signature = signature;
    return PARSER_OK;
}

void CStreamParser::SelectProgram(uint32_t programNumber)
{
    m_program = programNumber;
    if (m_formatParser)
        m_formatParser->SelectProgram(programNumber);
}

uint32_t CStreamParser::ListPrograms(ParserProgram* programs, uint32_t capacity) const
{
    return m_formatParser ? m_formatParser->ListPrograms(programs, capacity) : 0;
}

void CStreamParser::UseFormatParser(std::unique_ptr<CParserBase> parser)
{
    m_formatParser = std::move(parser);
    m_signature = 0;
    // Marks set-up as done, so neither the stream type nor the probe replaces this parser. Init is
    // not called here.
    m_parserReady = 1;
}

int32_t CStreamParser::GetFrame(FrameInfo* out)
{
    if (out == nullptr)
        return PARSER_NULL;
    if (m_queue.empty())
        return PARSER_EMPTY;
    *out = m_queue.front();
    m_queue.pop_front();
    return PARSER_OK;
}

// The queue is not emptied first: the last frames join those still waiting, and GetFrame delivers
// them all.
int32_t CStreamParser::EndInput()
{
    if (!m_formatParser)
        return PARSER_NOT_RECOGNISED;
    const int32_t code = m_formatParser->EndOfStream(&m_input, this);
    m_input.DetachBlock();
    return code;
}

int32_t CStreamParser::GetRemainder(const uint8_t** data, uint32_t* length) const
{
    if (data == nullptr || length == nullptr)
        return PARSER_NULL;
    *data = m_input.RemainderData();
    *length = m_input.RemainderLength();
    return PARSER_OK;
}

void CStreamParser::Clear()
{
    // The format parser, its signature and the chosen program stay, so input after a clear goes to
    // the same parser without a new probe.
    m_queue.clear();
    m_declared.clear();
    m_input.Reset();
    m_probe = CFormatProbe();
}

uint32_t CStreamParser::GetStreamType() const
{
    return m_formatParser ? m_formatParser->GetStreamType() : STREAM_NONE;
}

bool CStreamParser::GetFormat(uint32_t* streamType, uint32_t* signature) const
{
    if (m_parserReady == 0)
        return false;
    // A parser that has not yet met the stream's own frames (0x1F0 audio
    // ahead of the video) names no type; the signature that chose it does.
    const uint32_t type = m_formatParser ? GetStreamType() : STREAM_NONE;
    *streamType = type != STREAM_NONE ? type : SignatureStreamType(m_signature);
    *signature = m_signature;
    return true;
}
