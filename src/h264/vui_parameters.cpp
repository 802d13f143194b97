/*
 * Reads the H.264 video usability information of an SPS, keeping the sample aspect ratio, timing
 * and reorder depth and skipping the rest by its exact length. decode_vui_parameters takes the
 * sections in stream order, each behind its own presence flag. Timing also sets the frame rate in
 * the H264Stream, and a failure returns -1 with the values read so far left in place.
 */
#include "h264/h264_stream.h"

namespace {

constexpr uint32_t kMaxCpbCount = 32;
constexpr uint32_t kExtendedSar = 255;

uint32_t Read32(H264BitReader* br)
{
    // Read in a statement of its own because the operands of | have no fixed evaluation order, and
    // the high half comes first.
    uint32_t high = br_read_bits(br, 16);
    return (high << 16) | br_read_bits(br, 16);
}

void SkipVideoDescription(H264BitReader* br)
{
    if (br_read_flag(br))
        br_skip_bits(br, 1);
    if (br_read_flag(br)) {
        br_skip_bits(br, 4);
        if (br_read_flag(br))
            br_skip_bits(br, 24);
    }
    if (br_read_flag(br)) {
        br_skip_ue(br);
        br_skip_ue(br);
    }
}

int32_t ReadTiming(H264Stream* stream, SeqParamSet* sps)
{
    H264BitReader* br = &stream->reader;
    sps->num_units_in_tick = Read32(br);
    if (br->error)
        return -1;
    if (sps->num_units_in_tick == 0) {
        Diagnose(DIAGNOSTIC_WARNING, "sps->num_units_in_tick: %d", static_cast<int>(sps->num_units_in_tick));
        return -1;
    }
    sps->time_scale = Read32(br);
    sps->fixed_frame_rate_flag = br_read_flag(br);
    if (br->error)
        return -1;
    // Two ticks per frame; in 64 bits so that a tick count of 2^31 or more
    // gives a frame rate of 0 instead of dividing by a wrapped divisor.
    uint64_t divisor = 2 * static_cast<uint64_t>(sps->num_units_in_tick);
    // A time_scale of 60000 with 1001 units gives a divisor of 2002 and a whole rate of 29; the
    // unrounded ratio is kept beside it.
    stream->frameRate = static_cast<int32_t>(sps->time_scale / divisor);
    stream->frameRateNum = sps->time_scale;
    stream->frameRateDen = divisor;
    return 0;
}

void SkipBitstreamRestriction(H264BitReader* br, SeqParamSet* sps)
{
    br_skip_bits(br, 1);
    br_skip_ue(br);
    br_skip_ue(br);
    br_skip_ue(br);
    br_skip_ue(br);
    sps->max_num_reorder_frames = br_read_ue(br);
    br_skip_ue(br);
}

}  // namespace

int32_t skip_hrd_parameters(H264BitReader* br)
{
    // The count is coded less one, so a coded 0 means one entry.
    uint32_t cpbCount = br_read_ue(br) + 1;
    if (br->error || cpbCount > kMaxCpbCount)
        return -1;
    br_skip_bits(br, 8);
    for (uint32_t i = 0; i < cpbCount && !br->error; ++i) {
        br_skip_ue(br);
        br_skip_ue(br);
        br_skip_bits(br, 1);
    }
    // Four length fields of five bits each.
    br_skip_bits(br, 20);
    return br->error ? -1 : 0;
}

int32_t decode_vui_parameters(H264Stream* stream, SeqParamSet* sps)
{
    H264BitReader* br = &stream->reader;
    sps->aspect_ratio_info_present_flag = br_read_flag(br);
    if (sps->aspect_ratio_info_present_flag) {
        sps->aspect_ratio_idc = br_read_bits(br, 8);
        // Only this code is followed by an explicit width and height; for others sar_width and
        // sar_height are left untouched.
        if (sps->aspect_ratio_idc == kExtendedSar) {
            sps->sar_width = br_read_bits(br, 16);
            sps->sar_height = br_read_bits(br, 16);
        }
    }
    SkipVideoDescription(br);
    sps->timing_info_present_flag = br_read_flag(br);
    if (br->error)
        return -1;
    if (sps->timing_info_present_flag && ReadTiming(stream, sps) != 0)
        return -1;
    uint32_t nalHrd = br_read_flag(br);
    if (nalHrd && skip_hrd_parameters(br) != 0)
        return -1;
    uint32_t vclHrd = br_read_flag(br);
    if (vclHrd && skip_hrd_parameters(br) != 0)
        return -1;
    // The low-delay flag is coded once, whether one or both HRD sets are present.
    if (nalHrd || vclHrd)
        br_skip_bits(br, 1);
    br_skip_bits(br, 1);
    sps->bitstream_restriction_flag = br_read_flag(br);
    if (sps->bitstream_restriction_flag)
        SkipBitstreamRestriction(br, sps);
    return br->error ? -1 : 0;
}
