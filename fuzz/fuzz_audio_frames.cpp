// Bytes → the 0x1F0 audio frame parser and whatever parser it hands the
// stream over to, in block sizes taken from the input.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "parse/recorder/audio_frame_parser.h"
#include "recorder_feed.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    vtfuzz::FeedParser([] { return std::unique_ptr<CParserBase>(new CAudioFrameParser(0x100000)); }, data, size);
    return 0;
}
