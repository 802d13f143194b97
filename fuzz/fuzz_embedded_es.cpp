// Bytes → the elementary stream parser of the fixed-block format (16-byte
// audio headers), in block sizes taken from the input.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "parse/es/mpeg4_es_parser.h"
#include "recorder_feed.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    vtfuzz::FeedParser([] { return std::unique_ptr<CParserBase>(new CEmbeddedEsParser()); }, data, size);
    return 0;
}
