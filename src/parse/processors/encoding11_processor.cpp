/*
 * Tells key frames from predicted ones by the first unit header and reads the picture size from a
 * sequence header. Only the first start code counts, so a sequence header must lead the frame to
 * be noticed.
 */
#include "parse/processors/encoding11_processor.h"

#include "h264/bit_reader.h"
#include "media/start_code.h"

namespace {

// The mask ignores the top two and lowest two bits, so 0x1C and 0x5D both match.
bool IsSequenceHeader(uint8_t unitHeader)
{
    return (unitHeader & 0x3C) == 0x1C;
}

// The first unit header byte behind a start code at positions 0 to
// length - 5, or null.
const uint8_t* FirstUnit(const uint8_t* bytes, uint32_t length)
{
    if (length < 5)
        return nullptr;
    const size_t end = length - 2;
    const size_t at = FindStartCode(bytes, end, 0);
    return at < end ? bytes + at + 3 : nullptr;
}

struct MacroblockSize {
    uint32_t width;
    uint32_t height;
};

// Coded sizes that stand for the usual display sizes.
const MacroblockSize kDisplayCorrections[][2] = {
    {{1920, 1088}, {1920, 1080}},
    {{1280, 736}, {1280, 720}},
};

}  // namespace

int32_t CEncoding11Processor::GetFrameKind(const uint8_t* bytes, uint32_t length)
{
    const uint8_t* unit = bytes ? FirstUnit(bytes, length) : nullptr;
    return unit && IsSequenceHeader(*unit) ? FRAME_KIND_KEY : FRAME_KIND_PREDICTED;
}

int32_t CEncoding11Processor::GetPictureInfo(const uint8_t* bytes, uint32_t length, FrameInfo* record)
{
    if (bytes && length > 0) {
        const uint8_t* unit = FirstUnit(bytes, length);
        // Without a leading sequence header, reading starts at the first byte, as if a bare header
        // without start code were passed.
        const uint8_t* start = unit && IsSequenceHeader(*unit) ? unit : bytes;
        // The lowest bit of the first byte marks a two-byte unit header.
        const uint32_t headerLength = (*start & 1) ? 2 : 1;
        const uint64_t remaining = static_cast<uint64_t>(bytes + length - start);
        H264BitReader br;
        br_init(&br, start, remaining, remaining * 8);
        br_skip_bits(&br, 8 * headerLength);
        br_skip_bits(&br, 16);
        br_read_ue(&br);
        br_skip_bits(&br, 2);
        br_read_ue(&br);
        br_read_ue(&br);
        const uint32_t w = br_read_ue(&br);
        const uint32_t h = br_read_ue(&br);
        // After a read error the record keeps the size it came with.
        if (!br.error) {
            // Sizes are coded in macroblocks less one: 119 and 67 give 1920 by 1088, which the
            // table turns into 1920 by 1080.
            uint32_t width = 16 * (w + 1);
            uint32_t height = 16 * (h + 1);
            for (const auto& c : kDisplayCorrections) {
                if (width == c[0].width && height == c[0].height)
                    height = c[1].height;
            }
            record->width = width;
            record->height = height;
        }
    }
    // This also runs for null or empty input; a rate already in the record is kept.
    if (record->frameRate == 0)
        SetAssumedFrameRate(record, kDefaultFrameRate);
    return 0;
}
