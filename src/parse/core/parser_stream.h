// A stream the input names in its own tables (a program map, a stream
// header), as Parser_GetStreams reports it.
#ifndef VINTREL_PARSE_PARSER_STREAM_H
#define VINTREL_PARSE_PARSER_STREAM_H

#include <cstdint>

struct ParserStream {
    uint32_t type;      // FrameType: video or audio
    uint32_t encoding;  // FrameEncoding
};

#endif
