// Sequence and picture parameter set records as the analysis keeps them.
#ifndef VINTREL_H264_PARAMETER_SETS_H
#define VINTREL_H264_PARAMETER_SETS_H

#include <cstdint>

// Has no member initialisers, so SeqParamSet{} gives the all-zero empty record while the stream's
// tables can be constructed without being written.
struct SeqParamSet {
    uint8_t profile_idc;
    uint8_t level_idc;
    uint8_t constraint_set0_flag;
    uint8_t constraint_set1_flag;
    uint8_t constraint_set2_flag;
    uint8_t constraint_set3_flag;
    uint8_t constraint_flags_rest;  // the four bits after constraint_set3_flag
    uint32_t seq_parameter_set_id;

    uint32_t chroma_format_idc;
    uint32_t separate_colour_plane_flag;
    uint32_t bit_depth_luma_minus8;
    uint32_t bit_depth_chroma_minus8;
    uint32_t qpprime_y_zero_transform_bypass_flag;
    uint32_t seq_scaling_matrix_present_flag;
    // Six 4x4 lists followed by up to six 8x8 ones; only the first 8 entries are read unless
    // chroma_format_idc is 3.
    uint8_t seq_scaling_list_present_flag[12];
    uint8_t scaling_list_4x4[6][16];
    uint8_t scaling_list_8x8[6][64];

    // The coded value plus 4, hence 4 to 16; frame_num wraps at 1 << this.
    uint32_t log2_max_frame_num;
    uint32_t pic_order_cnt_type;
    // Read only when pic_order_cnt_type is 0, also with the 4 already added.
    uint32_t log2_max_pic_order_cnt_lsb;
    uint32_t delta_pic_order_always_zero_flag;
    int32_t offset_for_non_ref_pic;
    int32_t offset_for_top_to_bottom_field;
    uint32_t num_ref_frames_in_pic_order_cnt_cycle;
    // Sized to the largest cycle ReadPicOrderCount accepts; entries past the cycle count carry no
    // meaning.
    int32_t offset_for_ref_frame[255];

    uint32_t max_num_ref_frames;
    uint32_t gaps_in_frame_num_value_allowed_flag;
    // The coded value plus 1: 120 stands for 1920 luma samples.
    uint16_t pic_width_in_mbs;
    // A map unit is one macroblock row when frame_mbs_only_flag is 1 and two otherwise, so 34
    // units without the flag make 68 rows.
    uint16_t pic_height_in_map_units;
    uint16_t frame_mbs_only_flag;
    uint16_t mb_adaptive_frame_field_flag;
    uint16_t direct_8x8_inference_flag;
    uint32_t frame_cropping_flag;
    // Crop offsets count crop units, not samples: in a 4:2:0 progressive picture a bottom offset
    // of 4 removes 8 luma rows.
    uint32_t frame_crop_left_offset;
    uint32_t frame_crop_right_offset;
    uint32_t frame_crop_top_offset;
    uint32_t frame_crop_bottom_offset;

    uint32_t vui_parameters_present_flag;
    uint32_t aspect_ratio_info_present_flag;
    uint32_t aspect_ratio_idc;
    uint32_t sar_width;
    uint32_t sar_height;
    uint32_t timing_info_present_flag;
    uint32_t num_units_in_tick;
    uint32_t time_scale;
    uint32_t fixed_frame_rate_flag;
    uint32_t bitstream_restriction_flag;
    uint32_t max_num_reorder_frames;

    // Set to 1 last, after all reads and checks have passed; the PPS decoder refuses a set without
    // it.
    uint32_t valid;
};

struct PicParamSet {
    uint32_t pic_parameter_set_id;
    uint32_t seq_parameter_set_id;
    uint32_t entropy_coding_mode_flag;
    uint32_t bottom_field_pic_order_in_frame_present_flag;
    uint32_t num_slice_groups_minus1;
    uint32_t slice_group_map_type;
    // Kept wider than the standard's range so that an out-of-range count
    // reaches the reference-count check instead of wrapping past it.
    uint32_t num_ref_idx_l0_default_active;
    uint32_t num_ref_idx_l1_default_active;
    uint32_t weighted_pred_flag;
    uint32_t weighted_bipred_idc;
    // Stored with the base of 26 added, so a coded -3 becomes 23.
    int32_t pic_init_qp;
    int32_t pic_init_qs;
    int32_t chroma_qp_index_offset;
    uint32_t deblocking_filter_control_present_flag;
    uint32_t constrained_intra_pred_flag;
    uint32_t redundant_pic_cnt_present_flag;
    int32_t transform_8x8_mode_flag;  // -1 when the PPS ends before it
    uint32_t pic_scaling_matrix_present_flag;
    uint8_t pic_scaling_list_present_flag[12];
    uint8_t scaling_list_4x4[6][16];
    uint8_t scaling_list_8x8[6][64];
    int32_t second_chroma_qp_index_offset;
    // Follows the same rule as in SeqParamSet: cleared before decoding, set once the record is
    // complete and accepted.
    uint32_t valid;
};

#endif
