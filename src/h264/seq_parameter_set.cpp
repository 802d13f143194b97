/*
 * Parses a sequence parameter set from the stream's reader into the table slot of its id, checks
 * it and copies an accepted one to activeSps. The fields have to be read strictly in bitstream
 * order, because variable-length codes fix where the next field begins. Values that drive loops or
 * shifts are bounded as soon as they are read, while limits on profile, format and size wait for
 * check_seq_parameter_set. A set refused by that check is cleared and returns 0 like an accepted
 * one, so valid is what tells the two apart.
 */
#include <cstring>

#include "h264/h264_stream.h"
#include "h264/scaling_list.h"

namespace {

// The standard's limits for loops and shifts whose size comes from the data.
constexpr uint32_t kMaxRefFramesInPocCycle = 255;
// Allows exponents of 4 to 16 once the 4 is added, which keeps later shifts small.
constexpr uint32_t kMaxLog2Minus4 = 12;

// Lists the profiles whose sets carry the chroma fields, which is more than the final check
// accepts: 118, for one, is parsed correctly and then refused as an invalid profile.
bool HasChromaInfo(uint32_t profile)
{
    switch (profile) {
    case 100: case 110: case 122: case 244: case 44: case 83: case 86: case 118: case 128: case 138: case 139:
    case 134: case 135:
        return true;
    default:
        return false;
    }
}

void ReadChromaInfo(H264BitReader* br, SeqParamSet* sps)
{
    sps->chroma_format_idc = br_read_ue(br);
    // Inferred 0 when absent, so a record reused for a new SPS keeps no old value.
    sps->separate_colour_plane_flag = sps->chroma_format_idc == 3 ? br_read_flag(br) : 0;
    sps->bit_depth_luma_minus8 = br_read_ue(br);
    sps->bit_depth_chroma_minus8 = br_read_ue(br);
    sps->qpprime_y_zero_transform_bypass_flag = br_read_flag(br);
    sps->seq_scaling_matrix_present_flag = br_read_flag(br);
    if (sps->seq_scaling_matrix_present_flag) {
        // The matrix only points into the record, so the lists are written straight into sps.
        ScalingMatrix matrix{sps->seq_scaling_list_present_flag, sps->scaling_list_4x4, sps->scaling_list_8x8};
        // Six 4x4 lists plus two 8x8 ones, or six 8x8 ones for 4:4:4. A sequence set has no
        // earlier matrix to fall back on, hence the null.
        read_scaling_matrix(br, matrix, sps->chroma_format_idc != 3 ? 8 : 12, nullptr);
    }
}

bool ReadPicOrderCount(H264BitReader* br, SeqParamSet* sps)
{
    // Type 2 has no fields of its own. Values above 2 also pass through here without reading more
    // and are refused later by check_seq_parameter_set.
    sps->pic_order_cnt_type = br_read_ue(br);
    if (sps->pic_order_cnt_type == 0) {
        uint32_t minus4 = br_read_ue(br);
        if (minus4 > kMaxLog2Minus4)
            return false;
        // A coded 4 becomes 8, so the low bits of the order count wrap at 256.
        sps->log2_max_pic_order_cnt_lsb = minus4 + 4;
    } else if (sps->pic_order_cnt_type == 1) {
        sps->delta_pic_order_always_zero_flag = br_read_flag(br);
        sps->offset_for_non_ref_pic = br_read_se(br);
        sps->offset_for_top_to_bottom_field = br_read_se(br);
        sps->num_ref_frames_in_pic_order_cnt_cycle = br_read_ue(br);
        // This bound protects offset_for_ref_frame, which has exactly 255 entries.
        if (sps->num_ref_frames_in_pic_order_cnt_cycle > kMaxRefFramesInPocCycle)
            return false;
        for (uint32_t i = 0; i < sps->num_ref_frames_in_pic_order_cnt_cycle && !br->error; ++i)
            sps->offset_for_ref_frame[i] = br_read_se(br);
    }
    return !br->error;
}

bool ReadGeometry(H264BitReader* br, SeqParamSet* sps)
{
    sps->max_num_ref_frames = br_read_ue(br);
    sps->gaps_in_frame_num_value_allowed_flag = br_read_flag(br);
    sps->pic_width_in_mbs = static_cast<uint16_t>(br_read_ue(br) + 1);
    sps->pic_height_in_map_units = static_cast<uint16_t>(br_read_ue(br) + 1);
    sps->frame_mbs_only_flag = static_cast<uint16_t>(br_read_flag(br));
    // The bit is present only when field coding is possible; reading it regardless would shift all
    // the fields after it.
    sps->mb_adaptive_frame_field_flag = sps->frame_mbs_only_flag ? 0 : static_cast<uint16_t>(br_read_flag(br));
    sps->direct_8x8_inference_flag = static_cast<uint16_t>(br_read_flag(br));
    sps->frame_cropping_flag = br_read_flag(br);
    if (sps->frame_cropping_flag) {
        sps->frame_crop_left_offset = br_read_ue(br);
        sps->frame_crop_right_offset = br_read_ue(br);
        sps->frame_crop_top_offset = br_read_ue(br);
        sps->frame_crop_bottom_offset = br_read_ue(br);
    } else {
        // Written out because the slot may still hold the crop of an earlier set with the same id.
        sps->frame_crop_left_offset = 0;
        sps->frame_crop_right_offset = 0;
        sps->frame_crop_top_offset = 0;
        sps->frame_crop_bottom_offset = 0;
    }
    return !br->error;
}

}  // namespace

int32_t decode_seq_parameter_set(H264Stream* stream)
{
    H264BitReader* br = &stream->reader;
    // These values wait in locals because the slot is not known until the id after them has been
    // read. The bytes 42 C0 1E give profile 66, flags C0 and level 30.
    uint32_t profile = br_read_bits(br, 8);
    uint32_t flags = br_read_bits(br, 8);
    uint32_t level = br_read_bits(br, 8);
    uint32_t id = br_read_ue(br);
    if (br->error)
        return -1;
    if (id >= kH264SpsCount) {
        Diagnose(DIAGNOSTIC_WARNING, "Invalid sps id: %d", static_cast<int>(id));
        return -1;
    }
    // The id has been checked against the table size above, as the write accessor requires.
    SeqParamSet* sps = h264_sps_record_for_write(stream, id);
    // A record half overwritten by a unit that fails must not be used later.
    sps->valid = 0;
    sps->profile_idc = static_cast<uint8_t>(profile);
    // The flags sit at the top of the byte, first flag highest: C0 sets constraint_set0_flag and
    // constraint_set1_flag and leaves the rest 0.
    sps->constraint_set0_flag = static_cast<uint8_t>(flags >> 7);
    sps->constraint_set1_flag = static_cast<uint8_t>((flags >> 6) & 1);
    sps->constraint_set2_flag = static_cast<uint8_t>((flags >> 5) & 1);
    sps->constraint_set3_flag = static_cast<uint8_t>((flags >> 4) & 1);
    sps->constraint_flags_rest = static_cast<uint8_t>(flags & 0x0F);
    sps->level_idc = static_cast<uint8_t>(level);
    sps->seq_parameter_set_id = id;
    if (HasChromaInfo(profile)) {
        ReadChromaInfo(br, sps);
    } else {
        // Profiles without these fields imply 4:2:0 with 8-bit samples, and setting them
        // explicitly lets the checks and the PPS decoder read the record the same way for all
        // profiles.
        sps->chroma_format_idc = 1;
        sps->separate_colour_plane_flag = 0;
        sps->bit_depth_luma_minus8 = 0;
        sps->bit_depth_chroma_minus8 = 0;
        sps->qpprime_y_zero_transform_bypass_flag = 0;
        sps->seq_scaling_matrix_present_flag = 0;
    }
    uint32_t frameNumMinus4 = br_read_ue(br);
    // Like the failures after it, this leaves a partly filled slot behind with valid still 0.
    if (br->error || frameNumMinus4 > kMaxLog2Minus4)
        return -1;
    sps->log2_max_frame_num = frameNumMinus4 + 4;
    if (!ReadPicOrderCount(br, sps) || !ReadGeometry(br, sps))
        return -1;
    sps->vui_parameters_present_flag = br_read_flag(br);
    if (br->error)
        return -1;
    if (sps->vui_parameters_present_flag && decode_vui_parameters(stream, sps) != 0) {
        Diagnose(DIAGNOSTIC_WARNING, "decode_vui_parameters fail");
        return -1;
    }
    if (check_seq_parameter_set(sps, stream->anyFormat) != 0) {
        *sps = SeqParamSet{};
        // activeSps is not touched, so the last accepted set stays active after a rejection.
        return 0;
    }
    sps->valid = 1;
    // A full copy, so that decoding into this slot again does not disturb the active set until the
    // new one is accepted.
    stream->activeSps = *sps;
    return 0;
}

// Judges a filled record without changing it. Each test returns at the first violation, so only
// one warning is given for a set.
int32_t check_seq_parameter_set(const SeqParamSet* sps, bool anyFormat)
{
    switch (sps->profile_idc) {
    case 66: case 77: case 88: case 100: case 110: case 122: case 244: case 44:
        break;
    default:
        Diagnose(DIAGNOSTIC_WARNING, "Invalid profile: %d", sps->profile_idc);
        return -1;
    }
    // anyFormat lifts this restriction alone; the range test after it holds in both cases.
    if (sps->profile_idc >= 100 && !anyFormat &&
        (sps->chroma_format_idc > 1 || sps->bit_depth_luma_minus8 != 0 || sps->bit_depth_chroma_minus8 != 0 ||
         sps->qpprime_y_zero_transform_bypass_flag != 0)) {
        Diagnose(DIAGNOSTIC_WARNING, "Only support 8-bit 4:2:0 format");
        return -1;
    }
    // Beyond 4:4:4 and 14 bits the values name no format at all.
    if (sps->chroma_format_idc > 3 || sps->bit_depth_luma_minus8 > 6 || sps->bit_depth_chroma_minus8 > 6) {
        Diagnose(DIAGNOSTIC_WARNING, "Invalid format: chroma_format_idc(%d), bit depth %d/%d",
                 static_cast<int>(sps->chroma_format_idc), static_cast<int>(sps->bit_depth_luma_minus8 + 8),
                 static_cast<int>(sps->bit_depth_chroma_minus8 + 8));
        return -1;
    }
    // Types above 2 have no counting method, and h264_picture_order_count would treat them as type
    // 2.
    if (sps->pic_order_cnt_type > 2) {
        Diagnose(DIAGNOSTIC_WARNING, "Invalid poc type(%d)", static_cast<int>(sps->pic_order_cnt_type));
        return -1;
    }
    // 511 macroblocks are 8176 samples, and 511 map units of two rows each are 16352, so both
    // dimensions fit the 16-bit width and height of the stream.
    if (sps->pic_width_in_mbs < 1 || sps->pic_width_in_mbs > 511 || sps->pic_height_in_map_units < 1 ||
        sps->pic_height_in_map_units > 511) {
        Diagnose(DIAGNOSTIC_WARNING, "Invalid Dimension(%dx%d)", sps->pic_width_in_mbs, sps->pic_height_in_map_units);
        return -1;
    }
    // Profile 66 has no field or macroblock-adaptive coding, so its sets must be frame-only.
    if (sps->profile_idc == 66 && sps->frame_mbs_only_flag != 1) {
        Diagnose(DIAGNOSTIC_WARNING, "Interlace is not support for BASELINE");
        return -1;
    }
    return 0;
}
