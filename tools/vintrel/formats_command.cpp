#include <cstdio>

#include "commands.h"
#include "parse/core/input_formats.h"

namespace {

void PrintFormats(bool converted)
{
    size_t count = 0;
    const InputFormat* formats = InputFormats(&count);
    for (size_t i = 0; i < count; ++i) {
        const InputFormat& f = formats[i];
        if (f.converted != converted)
            continue;
        if (f.streamType == STREAM_NONE)
            std::printf("      %s\n", f.name);
        else
            std::printf("  %2u  %s\n", f.streamType, f.name);
    }
}

}  // namespace

int RunFormats()
{
    std::printf("Input formats converted (stream type, name):\n");
    PrintFormats(true);
    std::printf("Recognised, not yet converted:\n");
    PrintFormats(false);
    std::printf("Output containers:\n");
    std::printf("  mp4  MP4 file (H.264 or MPEG-4 Part 2 video, AAC or MPEG audio)\n");
    std::printf("  fmp4 fragmented MP4 file or stream (as MP4, in fragments a browser can play live)\n");
    std::printf("  flv  FLV file or stream (H.264 video, 16-bit PCM audio)\n");
    std::printf("  asf  ASF file or stream (video, 16-bit PCM audio at 16000 Hz)\n");
    return EXIT_DONE;
}
