// Bare H.264 elementary streams: access units described by the H.264
// analysis over the whole stream.
#ifndef VINTREL_PARSE_H264_ES_PARSER_H
#define VINTREL_PARSE_H264_ES_PARSER_H

#include <cstdint>
#include <vector>

#include "media/stream_types.h"
#include "parse/es/nal_es_parser.h"

struct H264Stream;

class CH264EsParser : public CNalEsParser {
public:
    CH264EsParser();
    ~CH264EsParser() override;

    uint32_t GetStreamType() override { return STREAM_H264_ES; }

private:
    void Describe(const std::vector<uint8_t>& bytes, FrameInfo* record, CPresentationOrder::Picture* picture,
                  FieldPicture* field) override;

    H264Stream* m_stream = nullptr;
    FrameInfo m_lastDescribed{};
};

CParserBase* CreateH264EsParser(uint32_t mode, uint32_t bufferSize);

#endif
