#include <cstdio>

#include "commands.h"
#include "parse/format_names.h"

int RunFormats()
{
    uint32_t count = 0;
    const FormatName* formats = KnownFormats(&count);
    std::printf("Input formats converted (stream type, name):\n");
    for (uint32_t i = 0; i < count; ++i) {
        if (formats[i].converted)
            std::printf("  %2u  %s\n", formats[i].streamType, formats[i].name);
    }
    std::printf("Recognised, not yet converted:\n");
    for (uint32_t i = 0; i < count; ++i) {
        if (!formats[i].converted)
            std::printf("  %2u  %s\n", formats[i].streamType, formats[i].name);
    }
    std::printf("      MP4 files, ASF files\n");
    std::printf("Output containers:\n");
    std::printf("  mp4  MP4 file (H.264 or MPEG-4 Part 2 video, AAC or MPEG audio)\n");
    std::printf("  flv  FLV file or stream (H.264 video, 16-bit PCM audio)\n");
    std::printf("  asf  ASF file or stream (video, 16-bit PCM audio at 16000 Hz)\n");
    return EXIT_DONE;
}
