// The object behind a stream-parser handle: blocks in, frame records out.
#ifndef VINTREL_PARSE_STREAM_PARSER_H
#define VINTREL_PARSE_STREAM_PARSER_H

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "media/frame_info.h"
#include "media/stream_types.h"
#include "parse/core/handle_table.h"
#include "parse/core/input_buffer.h"
#include "parse/core/parser_base.h"
#include "parse/core/parser_stream.h"
#include "parse/core/signature_registry.h"

class CStreamParser : public CFrameSink, public CParserStatus {
public:
    // STREAM_NONE (or any type without a direct parser) probes the format.
    explicit CStreamParser(uint32_t bufferSize, uint32_t streamType = STREAM_NONE);
    ~CStreamParser() override;
    CStreamParser(const CStreamParser&) = delete;
    CStreamParser& operator=(const CStreamParser&) = delete;

    // Allocates the carry buffer; 13 when it cannot.
    int32_t Allocate();

    void PushFrame(const FrameInfo* record) override;
    void DeclareStream(uint32_t type, uint32_t encoding) override;
    // The streams declared so far, each once, in the order first declared.
    const std::vector<ParserStream>& DeclaredStreams() const { return m_declared; }
    int32_t GetLastError() override { return static_cast<int32_t>(m_lastError); }

    // Installs a format parser made elsewhere in place of the one set-up
    // would choose, for a parser that runs inner parsers, and for tests.
    void UseFormatParser(std::unique_ptr<CParserBase> parser);

    int32_t InputData(const uint8_t* data, uint32_t length);
    int32_t GetFrame(FrameInfo* out);
    int32_t EndInput();
    int32_t GetRemainder(const uint8_t** data, uint32_t* length) const;
    void Clear();

    // 0 while no format parser exists.
    uint32_t GetStreamType() const;
    // False while the format is not recognised; the signature is 0 for a
    // parser made for an explicit stream type.
    bool GetFormat(uint32_t* streamType, uint32_t* signature) const;
    size_t QueuedFrames() const { return m_queue.size(); }
    // The program of a multiplex to read; kept for a format parser made later.
    void SelectProgram(uint32_t programNumber);
    uint32_t ListPrograms(ParserProgram* programs, uint32_t capacity) const;
    ParserStreamLayout StreamLayout() const
    {
        return m_formatParser ? m_formatParser->StreamLayout() : ParserStreamLayout{};
    }

private:
    int32_t ParseBlock();
    int32_t SetUpParser();
    int32_t Fail(int32_t code);

    uint32_t m_bufferSize;
    uint32_t m_streamType;
    uint32_t m_parserReady = 0;
    uint32_t m_lastError = 0;
    uint32_t m_signature = 0;
    uint32_t m_program = kFirstProgram;
    CInputBuffer m_input;
    CFormatProbe m_probe;
    std::unique_ptr<CParserBase> m_formatParser;
    std::deque<FrameInfo> m_queue;
    std::vector<ParserStream> m_declared;
};

#endif
