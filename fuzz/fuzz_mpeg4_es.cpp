// Bytes → the MPEG-4 elementary stream parser, in block sizes taken from the
// input.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "parse/es/mpeg4_es_parser.h"
#include "recorder_feed.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    vtfuzz::FeedParser([] { return std::unique_ptr<CParserBase>(new CMpeg4EsParser()); }, data, size);
    return 0;
}
