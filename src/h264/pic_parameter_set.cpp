/*
 * Reads a picture parameter set from the stream's reader into the table slot of its id and decides
 * whether it becomes valid. The sequence set it names must have been decoded before, since its
 * chroma format shapes the extension and its profile selects the checks. The slot is marked
 * invalid before its first field is written and valid only after the last check. A return of -1
 * means that the data could not be read or used, whereas a set that reads well but fails the final
 * check is cleared and still returns 0.
 */
#include "h264/h264_stream.h"
#include "h264/scaling_list.h"

namespace {

constexpr uint32_t kMaxSliceGroupsMinus1 = 7;
constexpr uint32_t kMaxRefIdxActive = 32;

// Gives 0 for 1, 2 for 3 and 3 for 8. The only caller passes at most 8, which keeps the shift far
// from the width of the type.
uint32_t CeilLog2(uint32_t value)
{
    uint32_t bits = 0;
    while ((uint32_t{1} << bits) < value)
        ++bits;
    return bits;
}

// Only the map type is kept; the rest is read past so that the fields after it are found at the
// right bit. The caller has already limited the group count.
bool SkipSliceGroups(H264BitReader* br, PicParamSet* pps)
{
    uint32_t groups = pps->num_slice_groups_minus1;
    pps->slice_group_map_type = br_read_ue(br);
    switch (pps->slice_group_map_type) {
    case 0:
        // One run length for each of the groups + 1 slice groups, hence the inclusive bound.
        for (uint32_t i = 0; i <= groups && !br->error; ++i)
            br_skip_ue(br);
        break;
    case 2:
        // Two corners for each group but the last, which takes whatever the rectangles leave over.
        for (uint32_t i = 0; i < groups && !br->error; ++i) {
            br_skip_ue(br);
            br_skip_ue(br);
        }
        break;
    case 3: case 4: case 5:
        br_skip_bits(br, 1);
        br_skip_ue(br);
        break;
    case 6: {
        uint32_t units = br_read_ue(br) + 1;
        uint32_t bits = CeilLog2(groups + 1);
        // The number of units comes straight from the data, so the error test is what ends the
        // loop once the reader runs out. Three groups take 2 bits a unit.
        for (uint32_t i = 0; i < units && !br->error; ++i)
            br_skip_bits(br, bits);
        break;
    }
    // Type 1 has no further fields to skip.
    default:
        break;
    }
    return !br->error;
}

void ReadExtension(H264BitReader* br, PicParamSet* pps, const SeqParamSet* sps)
{
    pps->transform_8x8_mode_flag = static_cast<int32_t>(br_read_flag(br));
    pps->pic_scaling_matrix_present_flag = br_read_flag(br);
    if (pps->pic_scaling_matrix_present_flag) {
        // The 8x8 lists are present only with the 8x8 transform: 6 lists without it, 8 with it,
        // and 12 when the chroma format is 4:4:4.
        uint32_t count = 6 + (sps->chroma_format_idc != 3 ? 2 : 6) * static_cast<uint32_t>(pps->transform_8x8_mode_flag);
        ScalingMatrix matrix{pps->pic_scaling_list_present_flag, pps->scaling_list_4x4, pps->scaling_list_8x8};
        ScalingFallback seqLists{sps->scaling_list_4x4, sps->scaling_list_8x8};
        // Lists missing here come from the sequence set if it sent a matrix; a null fallback
        // selects the default lists instead.
        read_scaling_matrix(br, matrix, count, sps->seq_scaling_matrix_present_flag ? &seqLists : nullptr);
    }
    pps->second_chroma_qp_index_offset = br_read_se(br);
}

bool IsExtendedSyntaxUsed(const PicParamSet* pps)
{
    // Comparing with 1 keeps the -1 of an absent extension from counting as use of the 8x8
    // transform.
    return pps->transform_8x8_mode_flag == 1 || pps->second_chroma_qp_index_offset != 0 ||
           pps->pic_scaling_matrix_present_flag == 1;
}

}  // namespace

int32_t decode_pic_parameter_set(H264Stream* stream, uint64_t sizeBits)
{
    H264BitReader* br = &stream->reader;
    uint32_t id = br_read_ue(br);
    if (br->error)
        return -1;
    if (id >= kH264PpsCount) {
        Diagnose(DIAGNOSTIC_WARNING, "INvalid pps_id");
        return -1;
    }
    // The write accessor trusts its id, so the range check above has to stay ahead of it.
    PicParamSet* pps = h264_pps_record_for_write(stream, id);
    pps->valid = 0;
    pps->pic_parameter_set_id = id;
    pps->seq_parameter_set_id = br_read_ue(br);
    if (br->error)
        return -1;
    if (pps->seq_parameter_set_id >= kH264SpsCount) {
        Diagnose(DIAGNOSTIC_WARNING, "Invalid sps_id(%d) referenced in pps",
                 static_cast<int>(pps->seq_parameter_set_id));
        return -1;
    }
    // An id that was never written yields the empty record, whose valid is 0, so unknown and
    // rejected sequence sets fail alike.
    const SeqParamSet* sps = h264_sps_record(stream, pps->seq_parameter_set_id);
    if (!sps->valid) {
        Diagnose(DIAGNOSTIC_WARNING, "Sps referenced in pps is invalid");
        return -1;
    }
    pps->entropy_coding_mode_flag = br_read_flag(br);
    pps->bottom_field_pic_order_in_frame_present_flag = br_read_flag(br);
    pps->num_slice_groups_minus1 = br_read_ue(br);
    // Checked before SkipSliceGroups, which loops over this count.
    if (br->error || pps->num_slice_groups_minus1 > kMaxSliceGroupsMinus1)
        return -1;
    if (pps->num_slice_groups_minus1 > 0 && !SkipSliceGroups(br, pps))
        return -1;
    pps->num_ref_idx_l0_default_active = br_read_ue(br) + 1;
    pps->num_ref_idx_l1_default_active = br_read_ue(br) + 1;
    pps->weighted_pred_flag = br_read_flag(br);
    pps->weighted_bipred_idc = br_read_bits(br, 2);
    pps->pic_init_qp = br_read_se(br) + 26;
    pps->pic_init_qs = br_read_se(br) + 26;
    pps->chroma_qp_index_offset = br_read_se(br);
    pps->deblocking_filter_control_present_flag = br_read_flag(br);
    pps->constrained_intra_pred_flag = br_read_flag(br);
    pps->redundant_pic_cnt_present_flag = br_read_flag(br);
    if (br->error)
        return -1;
    // No flag announces the extension; bits left before sizeBits are the only sign of it. A
    // sizeBits that included the trailing bits would make them be read as an extension.
    if (br->bitIndex < sizeBits)
        ReadExtension(br, pps, sps);
    else
        pps->transform_8x8_mode_flag = -1;
    if (br->error)
        return -1;
    if (check_pic_parameter_set(pps, sps) != 0) {
        *pps = PicParamSet{};
        // The cleared slot has valid 0, so the rejection shows there and not in the return value.
        return 0;
    }
    pps->valid = 1;
    return 0;
}

int32_t check_pic_parameter_set(const PicParamSet* pps, const SeqParamSet* sps)
{
    // Applies to all profiles; the tests after it depend on the profile of the sequence set.
    if (pps->num_ref_idx_l0_default_active > kMaxRefIdxActive || pps->num_ref_idx_l1_default_active > kMaxRefIdxActive) {
        Diagnose(DIAGNOSTIC_WARNING, "Invalid reference count(%d, %d)",
                 static_cast<int>(pps->num_ref_idx_l0_default_active),
                 static_cast<int>(pps->num_ref_idx_l1_default_active));
        return -1;
    }
    if (sps->profile_idc == 66) {
        if (pps->entropy_coding_mode_flag) {
            Diagnose(DIAGNOSTIC_WARNING, "CABAC is not valid for BASELINE");
            return -1;
        }
        if (pps->weighted_pred_flag || pps->weighted_bipred_idc) {
            Diagnose(DIAGNOSTIC_WARNING, "Weighted predition is invalid for BASELINE");
            return -1;
        }
        if (IsExtendedSyntaxUsed(pps)) {
            Diagnose(DIAGNOSTIC_WARNING, "Invalid syntax for BASELINE");
            return -1;
        }
    } else if (sps->profile_idc == 77 || sps->profile_idc == 100) {
        // Both profiles forbid slice groups and redundant pictures, but only 77 also forbids the
        // extension, which 100 needs for its 8x8 transform.
        const char* name = sps->profile_idc == 77 ? "MAIN" : "HP";
        if (pps->num_slice_groups_minus1 != 0) {
            Diagnose(DIAGNOSTIC_WARNING, "Invalid num_slice_groups_minus1(%d) for %s",
                     static_cast<int>(pps->num_slice_groups_minus1), name);
            return -1;
        }
        if (pps->redundant_pic_cnt_present_flag != 0) {
            Diagnose(DIAGNOSTIC_WARNING, "Invalid redundant_pic_cnt_present(%d) for %s",
                     static_cast<int>(pps->redundant_pic_cnt_present_flag), name);
            return -1;
        }
        if (sps->profile_idc == 77 && IsExtendedSyntaxUsed(pps)) {
            Diagnose(DIAGNOSTIC_WARNING, "Invalid syntax for MAIN");
            return -1;
        }
    }
    // Profiles other than 66, 77 and 100 arrive here with only their reference counts checked.
    return 0;
}
