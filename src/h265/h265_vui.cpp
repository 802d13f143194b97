/*
 * Walks the VUI of an SPS as far as its timing. The fields before it are optional or vary in
 * length, so each has to be read or skipped in order for the later bits to line up.
 */
#include "h265/h265_parameter_sets.h"

namespace {

constexpr uint32_t kExtendedSar = 255;

}  // namespace

const char* ReadH265VuiTiming(CRbspBitReader& reader, H265VuiTiming* timing)
{
    // The code is read only when its flag is set, and the two 16-bit sizes follow only for code
    // 255.
    if (reader.ReadFlag() && reader.ReadBits(8) == kExtendedSar)
        reader.SkipBits(32);  // sar_width, sar_height
    if (reader.ReadFlag())
        reader.SkipBits(1);  // overscan_appropriate_flag
    if (reader.ReadFlag()) {
        reader.SkipBits(4);  // video_format, video_full_range_flag
        if (reader.ReadFlag())
            reader.SkipBits(24);  // colour primaries, transfer, matrix
    }
    if (reader.ReadFlag()) {
        reader.ReadUe();
        reader.ReadUe();
    }
    reader.SkipBits(3);  // neutral_chroma, field_seq, frame_field_info_present
    if (reader.ReadFlag()) {
        for (int i = 0; i < 4; ++i)
            reader.ReadUe();  // default display window
    }
    timing->present = reader.ReadFlag();
    if (timing->present) {
        timing->numUnitsInTick = reader.ReadBits(32);
        timing->timeScale = reader.ReadBits(32);
    }
    // The caller's struct is already written by now, so its values count only when null is
    // returned.
    if (reader.Failed())
        return "SPS ends inside its VUI";
    // No frame rate follows from a zero in either value, so the timing counts as absent and the
    // SPS is still accepted.
    if (timing->present && (timing->numUnitsInTick == 0 || timing->timeScale == 0))
        timing->present = false;
    return nullptr;
}
