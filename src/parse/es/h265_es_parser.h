// Bare H.265 elementary streams: access units described by the H.265
// analysis over the whole stream; key frames are random-access pictures.
#ifndef VINTREL_PARSE_H265_ES_PARSER_H
#define VINTREL_PARSE_H265_ES_PARSER_H

#include <cstdint>
#include <memory>
#include <vector>

#include "media/stream_types.h"
#include "parse/es/nal_es_parser.h"

class CH265Stream;

class CH265EsParser : public CNalEsParser {
public:
    CH265EsParser();
    ~CH265EsParser() override;

    uint32_t GetStreamType() override { return STREAM_H265_ES; }

private:
    void Describe(const std::vector<uint8_t>& bytes, FrameInfo* record, CPresentationOrder::Picture* picture,
                  FieldPicture* field) override;

    std::unique_ptr<CH265Stream> m_stream;
    FrameInfo m_lastDescribed{};
};

CParserBase* CreateH265EsParser(uint32_t mode, uint32_t bufferSize);

#endif
