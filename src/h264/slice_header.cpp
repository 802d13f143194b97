/*
 * Walks an H.264 slice header field by field, keeping what identifies and orders the picture and
 * skipping the rest. decode_slice_header runs the helpers in bitstream order, and each must leave
 * the reader exactly at the next field, as nothing in the header allows resynchronising. Results
 * collect in the shared H264Stream, where the parameter sets activated first decide how later
 * fields are coded. A header that fails midway leaves the fields stored so far in place.
 */
#include "h264/h264_stream.h"

namespace {

// Indexed by slice_type modulo 5, so the order is the bitstream's numbering and must not change.
constexpr int32_t kSliceCodes[5] = {kSliceP, kSliceB, kSliceI, kSliceSP, kSliceSI};
constexpr int32_t kMaxQp = 51;
constexpr int32_t kMaxFilterOffset = 12;

// Active reference counts of list 0 and list 1; they set the number of entries in the weight
// table.
struct SliceCounts {
    uint32_t l0;
    uint32_t l1;
};

// Reordering commands run until the end marker 3; the RBSP bounds the loop.
bool SkipListModification(H264BitReader* br)
{
    if (!br_read_flag(br))
        return !br->error;
    for (;;) {
        uint32_t idc = br_read_ue(br);
        if (br->error)
            return false;
        if (idc == 3)
            return true;
        // Codes 0 to 2 carry one operand, which has to be consumed before the next code can be
        // read.
        if (idc <= 2)
            br_skip_ue(br);
    }
}

void SkipWeights(H264BitReader* br, uint32_t count, bool chroma)
{
    // The error test ends the loop early on a truncated table, since count can come from the slice
    // itself.
    for (uint32_t i = 0; i < count && !br->error; ++i) {
        if (br_read_flag(br)) {
            br_skip_ue(br);
            br_skip_ue(br);
        }
        if (chroma && br_read_flag(br)) {
            // Cb and Cr each have a weight and an offset, which makes four codes. They are signed,
            // but a signed Exp-Golomb code is as long as an unsigned one, so the same skip serves.
            for (int k = 0; k < 4; ++k)
                br_skip_ue(br);
        }
    }
}

bool SkipPredWeightTable(H264BitReader* br, const SeqParamSet& sps, int32_t type, const SliceCounts& counts)
{
    // Monochrome pictures and separately coded colour planes have no chroma weights; reading
    // chroma flags for them would shift every later field.
    bool chroma = sps.separate_colour_plane_flag == 0 && sps.chroma_format_idc != 0;
    br_skip_ue(br);
    if (chroma)
        br_skip_ue(br);
    SkipWeights(br, counts.l0, chroma);
    if (type == kSliceB)
        SkipWeights(br, counts.l1, chroma);
    return !br->error;
}

// Memory management operations run until the end marker 0; the RBSP bounds
// the loop.
bool SkipRefPicMarking(H264BitReader* br, bool idr, bool* memoryManagement5)
{
    *memoryManagement5 = false;
    // An IDR picture has two fixed flags here in place of the command list.
    if (idr) {
        br_skip_bits(br, 2);
        return !br->error;
    }
    if (!br_read_flag(br))
        return !br->error;
    for (;;) {
        uint32_t op = br_read_ue(br);
        if (br->error)
            return false;
        if (op == 0)
            return true;
        if (op == 5)
            *memoryManagement5 = true;
        // Operations 1, 2, 4 and 6 take one operand, 5 takes none, and 3 takes two because it
        // matches both this test and the one it shares with 6.
        if (op == 1 || op == 3)
            br_skip_ue(br);
        if (op == 2)
            br_skip_ue(br);
        if (op == 3 || op == 6)
            br_skip_ue(br);
        if (op == 4)
            br_skip_ue(br);
    }
}

void SetGeometry(H264Stream* stream, const SeqParamSet& sps)
{
    stream->mbWidth = sps.pic_width_in_mbs;
    // Map units are rows of a field when frame_mbs_only_flag is 0, hence the doubling: 34 units
    // then give 68 macroblock rows.
    stream->frameHeightInMbs = static_cast<uint32_t>(2 - sps.frame_mbs_only_flag) * sps.pic_height_in_map_units;
    // Cropping counts in chroma samples: two luma samples across for 4:2:0
    // and 4:2:2, two down for 4:2:0; one otherwise (ITU-T H.264 clause
    // 7.4.2.1.1), and twice that down for interlaced frames.
    const bool planes = sps.chroma_format_idc == 0 || sps.chroma_format_idc == 3 || sps.separate_colour_plane_flag;
    const int32_t unitX = planes ? 1 : 2;
    const int32_t unitY = (planes || sps.chroma_format_idc == 2 ? 1 : 2) * (sps.frame_mbs_only_flag ? 1 : 2);
    int32_t cropX = unitX * static_cast<int32_t>(sps.frame_crop_left_offset + sps.frame_crop_right_offset);
    int32_t cropY = unitY * static_cast<int32_t>(sps.frame_crop_top_offset + sps.frame_crop_bottom_offset);
    // For progressive 4:2:0, 120 by 68 macroblocks are 1920 by 1088 samples, and a bottom crop
    // offset of 4 removes 2 * 4 = 8 rows, leaving 1080.
    stream->width = static_cast<int16_t>(16 * static_cast<int32_t>(stream->mbWidth) - cropX);
    stream->height = static_cast<int16_t>(16 * static_cast<int32_t>(stream->frameHeightInMbs) - cropY);
}

bool FrameNumFollows(uint32_t frameNum, uint32_t prev, uint32_t max)
{
    // max is the largest frame_num, after which the count wraps: with 4 bits it is 15, and 15 may
    // be followed by 15 or 0.
    if (prev == max)
        return frameNum == 0 || frameNum == max;
    return frameNum == 0 || frameNum == prev || frameNum == prev + 1;
}

// Activates the slice's parameter sets and reads up to the picture structure.
int32_t ReadPictureId(H264Stream* stream, H264BitReader* br)
{
    uint32_t ppsId = br_read_ue(br);
    if (br->error)
        return -1;
    if (ppsId >= kH264PpsCount) {
        Diagnose(DIAGNOSTIC_WARNING, "pps_id out of range");
        return -1;
    }
    const PicParamSet* pps = h264_pps_record(stream, ppsId);
    if (!pps->valid) {
        Diagnose(DIAGNOSTIC_WARNING, "PPS referenced in slice header is invalid");
        return -1;
    }
    // Later helpers read these copies, not the stored records. They are made before the SPS is
    // checked, so a failure below still replaces the former active sets.
    stream->activePps = *pps;
    stream->activeSps = *h264_sps_record(stream, pps->seq_parameter_set_id);
    if (!stream->activeSps.valid) {
        Diagnose(DIAGNOSTIC_WARNING, "non existing SPS referenced\n");
        return -1;
    }
    SetGeometry(stream, stream->activeSps);
    return 0;
}

int32_t ReadFrameNum(H264Stream* stream, H264BitReader* br, uint32_t* fieldPic)
{
    const SeqParamSet& sps = stream->activeSps;
    if (sps.separate_colour_plane_flag)
        br_skip_bits(br, 2);  // colour_plane_id
    // The SPS gives the width of this field, which is why the parameter sets have to be activated
    // first.
    uint32_t frameNum = br_read_bits(br, sps.log2_max_frame_num);
    *fieldPic = 0;
    stream->pictureStructure = kStructureFrame;
    if (!sps.frame_mbs_only_flag) {
        *fieldPic = br_read_flag(br);
        if (*fieldPic)
            stream->pictureStructure = br_read_flag(br) ? kStructureBottom : kStructureTop;
    }
    if (br->error)
        return -1;
    // The old values are taken before they are overwritten. The update comes ahead of the check
    // below, so a slice rejected for a gap still becomes the reference for the next one.
    uint32_t prev = stream->prevFrameNum;
    const bool prevKnown = stream->prevFrameNumKnown;
    stream->frameNum = frameNum;
    stream->prevFrameNum = frameNum;
    stream->prevFrameNumKnown = true;
    uint32_t max = (uint32_t{1} << sps.log2_max_frame_num) - 1;
    // Decoding may begin, or begin again, at an intra picture that is no IDR
    // (a recovery point): its frame_num follows nothing this stream has seen.
    const bool randomAccess = !prevKnown || stream->sliceType == kSliceI;
    // Field pictures are exempt. After frame_num 3, a P slice numbered 5 is rejected, while 3, 4
    // and 0 pass.
    if (stream->pictureStructure == kStructureFrame && !sps.gaps_in_frame_num_value_allowed_flag && !randomAccess &&
        !FrameNumFollows(frameNum, prev, max)) {
        Diagnose(DIAGNOSTIC_WARNING, "ERROR: frame_num start from %d, prev_frame_num(%d)", static_cast<int>(frameNum),
                 static_cast<int>(prev));
        return -1;
    }
    return 0;
}

bool ReadPicOrderAndCounts(H264Stream* stream, H264BitReader* br, uint32_t fieldPic, SliceCounts* counts)
{
    const SeqParamSet& sps = stream->activeSps;
    const PicParamSet& pps = stream->activePps;
    H264OrderFields& order = stream->orderFields;
    // A fresh value clears what the previous slice left, as several fields below are set only when
    // they are coded.
    order = H264OrderFields{};
    order.frameNum = stream->frameNum;
    order.structure = stream->pictureStructure;
    order.idr = stream->nalUnitType == 5;
    order.reference = stream->isReference != 0;
    if (order.idr)
        br_skip_ue(br);
    // The bottom field's delta is coded only for a whole frame.
    bool bottomPoc = pps.bottom_field_pic_order_in_frame_present_flag && !fieldPic;
    if (sps.pic_order_cnt_type == 0) {
        order.picOrderCntLsb = br_read_bits(br, sps.log2_max_pic_order_cnt_lsb);
        if (bottomPoc)
            order.deltaPicOrderCntBottom = br_read_se(br);
    } else if (sps.pic_order_cnt_type == 1 && !sps.delta_pic_order_always_zero_flag) {
        // Order count type 2 codes nothing here, so its deltas stay at their cleared values.
        order.deltaPicOrderCnt[0] = br_read_se(br);
        if (bottomPoc)
            order.deltaPicOrderCnt[1] = br_read_se(br);
    }
    if (pps.redundant_pic_cnt_present_flag)
        br_skip_ue(br);
    int32_t type = stream->sliceType;
    if (type == kSliceB)
        br_skip_bits(br, 1);
    counts->l0 = pps.num_ref_idx_l0_default_active;
    counts->l1 = pps.num_ref_idx_l1_default_active;
    // The PPS counts hold unless the slice overrides them. The coded value is one less than the
    // count, so 0 means one reference.
    if ((type == kSliceP || type == kSliceB) && br_read_flag(br)) {
        counts->l0 = br_read_ue(br) + 1;
        if (type == kSliceB)
            counts->l1 = br_read_ue(br) + 1;
    }
    return !br->error;
}

bool SkipReferenceSyntax(H264Stream* stream, H264BitReader* br, const SliceCounts& counts)
{
    const PicParamSet& pps = stream->activePps;
    int32_t type = stream->sliceType;
    if (type != kSliceI && !SkipListModification(br))
        return false;
    if (type == kSliceB && !SkipListModification(br))
        return false;
    // Only explicit weighting has a table; with weighted_bipred_idc 2 the weights are derived and
    // nothing is coded.
    bool weighted = (pps.weighted_pred_flag && type == kSliceP) || (pps.weighted_bipred_idc == 1 && type == kSliceB);
    if (weighted && !SkipPredWeightTable(br, stream->activeSps, type, counts))
        return false;
    stream->orderFields.memoryManagement5 = false;
    if (stream->isReference && !SkipRefPicMarking(br, stream->nalUnitType == 5, &stream->orderFields.memoryManagement5))
        return false;
    if (pps.entropy_coding_mode_flag && type != kSliceI)
        br_skip_ue(br);
    return !br->error;
}

int32_t ReadQpAndFilter(H264Stream* stream, H264BitReader* br)
{
    const PicParamSet& pps = stream->activePps;
    int32_t qp = pps.pic_init_qp + br_read_se(br);
    if (br->error)
        return -1;
    // Wider samples extend the range below zero by six steps a bit.
    const int32_t minQp = -6 * static_cast<int32_t>(stream->activeSps.bit_depth_luma_minus8);
    // For 8-bit luma the range is 0 to 51; for 10-bit, bit_depth_luma_minus8 is 2 and the lower
    // limit is -12.
    if (qp < minQp || qp > kMaxQp) {
        Diagnose(DIAGNOSTIC_WARNING, "QP out of range");
        return -1;
    }
    if (!pps.deblocking_filter_control_present_flag)
        return 0;
    int32_t alpha = 0;
    int32_t beta = 0;
    // The value 1 turns the filter off and no offsets follow. Otherwise they are coded halved, so
    // a coded 6 becomes 12, the largest allowed.
    if (br_read_ue(br) != 1) {
        alpha = 2 * br_read_se(br);
        beta = 2 * br_read_se(br);
    }
    if (br->error)
        return -1;
    if (alpha < -kMaxFilterOffset || alpha > kMaxFilterOffset || beta < -kMaxFilterOffset || beta > kMaxFilterOffset) {
        Diagnose(DIAGNOSTIC_WARNING, "Invalid slice_alpha_c0_offset(%d), slice_beta_offset(%d)", alpha, beta);
        return -1;
    }
    return 0;
}

}  // namespace

// Returns the slice type, or -1 when the header is refused. The reader must stand at the first
// field after the NAL header, with nalRefIdc and nalUnitType already set for this unit.
int32_t decode_slice_header(H264Stream* stream)
{
    H264BitReader* br = &stream->reader;
    stream->isReference = stream->nalRefIdc != 0;
    br_skip_ue(br);
    uint32_t sliceType = br_read_ue(br);
    if (br->error)
        return -1;
    if (sliceType > 9) {
        Diagnose(DIAGNOSTIC_WARNING, "slice type too large");
        return -1;
    }
    // Values 5 to 9 name the same types as 0 to 4, so 7 and 2 both give kSliceI. The type is
    // stored before the helpers run because they depend on it.
    stream->sliceType = kSliceCodes[sliceType % 5];
    if (stream->nalUnitType == 5 && stream->sliceType != kSliceI) {
        Diagnose(DIAGNOSTIC_WARNING, "IDR Nal containing Non-IDR slice");
        return -1;
    }
    if (stream->sliceType == kSliceSP || stream->sliceType == kSliceSI) {
        Diagnose(DIAGNOSTIC_WARNING, "slice_type(%d) not supported", stream->sliceType);
        return -1;
    }
    uint32_t fieldPic = 0;
    SliceCounts counts{};
    if (ReadPictureId(stream, br) != 0 || ReadFrameNum(stream, br, &fieldPic) != 0)
        return -1;
    if (!ReadPicOrderAndCounts(stream, br, fieldPic, &counts) || !SkipReferenceSyntax(stream, br, counts))
        return -1;
    if (ReadQpAndFilter(stream, br) != 0)
        return -1;
    ++stream->sliceCount;
    return stream->sliceType;
}
