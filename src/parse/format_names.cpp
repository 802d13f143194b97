/*
 * Keeps one constant table that gives each listed stream type its name and a converted flag, and
 * names two file signatures apart from it. Unknown numbers yield null or false.
 */
#include "parse/format_names.h"

namespace {

const FormatName kFormats[] = {
    {3, "QRPT stream", false},
    {4, "private start-code frames (0x1FA-0x1FD)", true},
    {5, "fixed 0x1F2 blocks", false},
    {6, "0x1F0 audio frames", false},
    {7, "MPEG-2 program stream", true},
    {8, "QRAV stream", true},
    {11, "MPEG-4 Part 2 elementary stream", false},
    {12, "MPEG-2 transport stream", true},
    {13, "QRAV stream (0x94 frames)", true},
    {14, "AVI stream", false},
    {16, "QR-prefixed frames", true},
    {17, "WAVE stream", true},
};

}  // namespace

const FormatName* KnownFormats(uint32_t* count)
{
    *count = static_cast<uint32_t>(sizeof kFormats / sizeof kFormats[0]);
    // Points at the static table, so it stays valid and is not to be freed.
    return kFormats;
}

const char* StreamTypeName(uint32_t streamType)
{
    for (const FormatName& f : kFormats) {
        if (f.streamType == streamType)
            return f.name;
    }
    return nullptr;
}

bool IsConvertedFormat(uint32_t streamType)
{
    for (const FormatName& f : kFormats) {
        if (f.streamType == streamType)
            return f.converted;
    }
    // False also stands for an unknown type; StreamTypeName tells the two apart.
    return false;
}

const char* SignatureOnlyName(uint32_t signature)
{
    switch (signature) {
    // The first character is the highest byte: 0x66 is 'f'.
    case 0x66747970:  // 'ftyp'
        return "MP4 file (no stream parser)";
    case 0xA1DCAB8C:
        return "ASF file (no stream parser)";
    default:
        return nullptr;
    }
}
