/*
 * Tells key frames from predicted ones by their start codes, and finds picture size, frame rate
 * and clock in the header of an MPEG-4 Part 2 video object layer. GetPictureInfo drives one bit
 * reader from start code to start code; WalkStep decides how many bits each header takes, and
 * VideoObjectLayer fills the record and the clock. A Step value carries the outcome back up: go on
 * with the next code, size found, or give up. GetFrameKind does its own byte scan and shares no
 * state with that walk.
 */
#include "parse/processors/mpeg4_processor.h"

#include "media/frame_rate.h"
#include "h264/bit_reader.h"
#include "media/byte_reader.h"

namespace {

constexpr uint32_t kVisualObjectSequence = 0x000001B0;
constexpr uint32_t kUserData = 0x000001B2;
constexpr uint32_t kGroupOfVop = 0x000001B3;
constexpr uint32_t kVisualObject = 0x000001B5;
constexpr uint32_t kVop = 0x000001B6;
constexpr uint32_t kVideoObjectFirst = 0x00000100;
constexpr uint32_t kVideoObjectLayerFirst = 0x00000120;
constexpr uint32_t kVideoObjectLayerLast = 0x0000012F;

constexpr uint32_t kShapeRectangular = 0;
constexpr uint32_t kShapeBinaryOnly = 2;
constexpr uint32_t kSimpleObject = 1;
constexpr uint32_t kShapeGrayscale = 3;

enum class Step { kGoOn, kSucceed, kFail };

}  // namespace

uint32_t Mpeg4IncrementWidth(uint32_t resolution)
{
    // The loop counts the bits of resolution - 1: 30 gives 29, which takes 5 bits, and 30000 gives
    // 29999, which takes 15. Resolutions 0 and 1 skip the loop and get the minimum.
    uint32_t bits = 0;
    for (uint32_t v = resolution ? resolution - 1 : 0; v; v >>= 1)
        ++bits;
    return bits ? bits : 1;
}

namespace {

bool VisualObject(H264BitReader* br)
{
    br_skip_bits(br, 32);
    if (br_read_flag(br))
        br_skip_bits(br, 7);  // visual_object_verid, visual_object_priority
    if (br_read_bits(br, 4) != 1 || br->error)
        return false;  // only video objects have a layer to read
    if (br_read_flag(br)) {
        br_skip_bits(br, 4);  // video_format, video_range
        if (br_read_flag(br))
            br_skip_bits(br, 24);
    }
    return !br->error;
}

Step VideoObjectLayer(H264BitReader* br, FrameInfo* record, Mpeg4VolClock* clock)
{
    br_skip_bits(br, 32 + 1);
    const uint32_t objectType = br_read_bits(br, 8);
    // A layer that states no version counts as version 1, which decides further down whether the
    // optional shape fields are read.
    uint32_t verid = 1;
    if (br_read_flag(br)) {
        verid = br_read_bits(br, 4);
        br_skip_bits(br, 3);
    }
    if (br_read_bits(br, 4) == 15)
        br_skip_bits(br, 16);  // par_width, par_height
    // The Simple object has no B-VOPs; other layers say so by low_delay.
    bool bidirectional = objectType != kSimpleObject;
    bool delayStated = !bidirectional;
    if (br_read_flag(br)) {
        br_skip_bits(br, 2);  // chroma_format
        bidirectional = br_read_flag(br) == 0;
        delayStated = true;
        if (br_read_flag(br))
            br_skip_bits(br, 79);
    }
    const uint32_t shape = br_read_bits(br, 2);
    if (shape == kShapeGrayscale && verid != 1)
        br_skip_bits(br, 4);
    br_skip_bits(br, 1);
    const uint32_t resolution = br_read_bits(br, 16);
    br_skip_bits(br, 1);
    const bool fixedRate = br_read_flag(br) != 0;
    // The width of this field depends on the resolution just read; a wrong width would shift every
    // field after it, the picture size included.
    const uint32_t increment = fixedRate ? br_read_bits(br, Mpeg4IncrementWidth(resolution)) : 0;
    if (br->error)
        return Step::kFail;
    // An increment of 0 states no rate; it gets the default like a
    // variable rate does.
    record->frameRate = fixedRate && increment ? resolution / increment : kDefaultFrameRate;
    // The whole-number rate above is rounded down: 30000 / 1001 gives 29, while this pair keeps
    // the fraction. Rate and clock are stored before the shape is judged, so a later failure can
    // leave them set without a size.
    const FrameRate exact = fixedRate && increment ? ReducedFrameRate(resolution, increment) : FrameRate{};
    record->frameRateNum = exact.num;
    record->frameRateDen = exact.den;
    clock->resolution = resolution;
    clock->fixedRate = fixedRate && increment != 0;
    clock->bidirectional = bidirectional;
    clock->delayStated = delayStated;
    if (shape == kShapeRectangular) {
        br_skip_bits(br, 1);
        const uint32_t width = br_read_bits(br, 13);
        br_skip_bits(br, 1);
        const uint32_t height = br_read_bits(br, 13);
        if (br->error)
            return Step::kFail;
        record->width = width;
        record->height = height;
        return Step::kSucceed;
    }
    // Binary and grayscale layers end the walk. No size is read from a binary-only layer, so the
    // walk goes on behind it.
    if (shape != kShapeBinaryOnly)
        return Step::kFail;
    if (verid != 1 && br_read_flag(br))
        return Step::kFail;
    br_skip_bits(br, 1);
    return br->error ? Step::kFail : Step::kGoOn;
}

Step WalkStep(H264BitReader* br, uint32_t code, FrameInfo* record, Mpeg4VolClock* clock)
{
    if (code == kVisualObjectSequence) {
        br_skip_bits(br, 40);
    } else if (code == kVisualObject) {
        if (!VisualObject(br))
            return Step::kFail;
    } else if (code >= kVideoObjectLayerFirst && code <= kVideoObjectLayerLast) {
        return VideoObjectLayer(br, record, clock);
    } else if (code == kGroupOfVop) {
        // The start code and 20 more bits; the walk then rounds the position up to the next whole
        // byte.
        br_skip_bits(br, 52);
    } else if (code == kVop) {
        // A picture came before any layer header gave the size, so the walk gives up.
        return Step::kFail;
    } else if (code == kUserData) {
        br_skip_bits(br, 48);
    } else {
        // Video object start codes, the sequence end code and anything else.
        br_skip_bits(br, 32);
    }
    return br->error ? Step::kFail : Step::kGoOn;
}

}  // namespace

int32_t CMpeg4Processor::GetFrameKind(const uint8_t* bytes, uint32_t length)
{
    // Starting from all ones, nothing can match before four real bytes are in. The first matching
    // code decides; the picture's own coding type is not read.
    uint32_t window = 0xFFFFFFFFu;
    for (uint32_t i = 0; bytes && i < length; ++i) {
        window = window << 8 | bytes[i];
        if (window == kVideoObjectFirst || window == kVideoObjectFirst + 1 || window == kVisualObjectSequence)
            return FRAME_KIND_KEY;
        if (window == kVop)
            return FRAME_KIND_PREDICTED;
    }
    return FRAME_KIND_UNKNOWN;
}

// The walk lands on start codes only where its steps end: after other data
// it moves on in 32-bit strides. Every read stays inside the frame bytes.
int32_t CMpeg4Processor::GetPictureInfo(const uint8_t* bytes, uint32_t length, FrameInfo* record)
{
    // Cleared before the null check, so a call that reaches no layer header leaves resolution 0
    // and not the clock of an earlier frame.
    m_clock = Mpeg4VolClock();
    if (!bytes || !record)
        return -1;
    H264BitReader br;
    br_init(&br, bytes, length, uint64_t{length} * 8);
    for (;;) {
        // A header may end inside a byte, but start codes are byte aligned. A 40-bit sequence
        // header and a 38-bit visual object end at bit 78, which rounds up to 80, so the next code
        // is read at byte 10.
        br.bitIndex = (br.bitIndex + 7) & ~uint64_t{7};
        const uint64_t at = br.bitIndex / 8;
        // Fewer than four bytes hold no start code the walk could act on.
        if (at + 4 > length)
            return -1;
        const uint32_t code = Be32(bytes + at);
        const Step step = WalkStep(&br, code, record, &m_clock);
        if (step == Step::kSucceed)
            return 0;
        if (step == Step::kFail || br.bitIndex / 8 >= length)
            return -1;
    }
}
