/*
 * Parses an H.265 sequence parameter set up to its VUI timing, keeping the order count width,
 * block size, reorder depth and timing. ReadH265Sps runs the section readers in stream order on
 * one bit reader, and the first reason for failure is passed straight back. Much of the content is
 * only skipped, but its length depends on coded counts, so those are checked before they drive a
 * loop or fill a table.
 */
#include "h265/h265_parameter_sets.h"

namespace {

constexpr size_t kNalHeaderBytes = 2;
constexpr uint32_t kMaxLog2PocLsbMinus4 = 12;
constexpr uint32_t kMaxShortTermSets = 64;
constexpr uint32_t kMaxLongTermPics = 32;
constexpr uint32_t kMaxDeltaPocs = 16;

// scaling_list_data(): only its length matters here.
void SkipScalingListData(CRbspBitReader& reader)
{
    for (uint32_t sizeId = 0; sizeId < 4 && !reader.Failed(); ++sizeId) {
        // The largest size has only matrices 0 and 3, hence the step of three.
        for (uint32_t matrixId = 0; matrixId < 6; matrixId += sizeId == 3 ? 3 : 1) {
            if (!reader.ReadFlag()) {
                reader.ReadUe();  // scaling_list_pred_matrix_id_delta
                continue;
            }
            const uint32_t coefficients = sizeId == 0 ? 16 : 64;
            // Only the two larger sizes code a separate DC coefficient ahead of the list.
            if (sizeId > 1)
                reader.ReadSe();  // scaling_list_dc_coef_minus8
            for (uint32_t i = 0; i < coefficients && !reader.Failed(); ++i)
                reader.ReadSe();
        }
    }
}

// From log2_max_pic_order_cnt_lsb_minus4 to the coding block sizes.
const char* ReadOrderAndBlockSizes(CRbspBitReader& reader, H265Sps* sps)
{
    const uint32_t pocLsbMinus4 = reader.ReadUe();
    if (reader.Failed() || pocLsbMinus4 > kMaxLog2PocLsbMinus4)
        return "SPS log2_max_pic_order_cnt_lsb out of range";
    sps->log2MaxPocLsb = pocLsbMinus4 + 4;
    const bool orderingForAll = reader.ReadFlag();
    // Without the flag a single entry stands for all sub-layers. Entries run from the lowest
    // sub-layer up, so the last one read leaves the highest sub-layer's value in
    // maxNumReorderPics.
    const uint32_t layers = orderingForAll ? sps->head.maxSubLayersMinus1 + 1 : 1;
    for (uint32_t i = 0; i < layers; ++i) {
        reader.ReadUe();  // sps_max_dec_pic_buffering_minus1
        sps->maxNumReorderPics = reader.ReadUe();
        reader.ReadUe();  // sps_max_latency_increase_plus1
    }
    const uint32_t minCbMinus3 = reader.ReadUe();
    const uint32_t diffMaxMinCb = reader.ReadUe();
    // Each part is limited before the sum is tested, so the sum cannot wrap. log2CtbSize therefore
    // ends between 3 and 6; for example, 0 and 3 give 6, a block of 64 samples.
    if (reader.Failed() || minCbMinus3 > 3 || diffMaxMinCb > 3 || minCbMinus3 + diffMaxMinCb > 3)
        return "SPS coding block size out of range";
    sps->log2CtbSize = minCbMinus3 + 3 + diffMaxMinCb;
    for (int i = 0; i < 4; ++i)
        reader.ReadUe();  // transform block sizes and hierarchy depths
    return reader.Failed() ? "SPS too short" : nullptr;
}

// From scaling_list_enabled_flag to the long-term reference pictures.
const char* ReadCodingTools(CRbspBitReader& reader, const H265Sps& sps)
{
    // The second flag, which says that lists are coded, exists only when the first is set; the
    // short circuit keeps it from being read otherwise.
    if (reader.ReadFlag() && reader.ReadFlag())
        SkipScalingListData(reader);
    reader.SkipBits(2);  // amp_enabled_flag, sample_adaptive_offset_enabled_flag
    if (reader.ReadFlag()) {
        reader.SkipBits(8);  // PCM bit depths
        reader.ReadUe();
        reader.ReadUe();
        reader.SkipBits(1);
    }
    const uint32_t shortTermSets = reader.ReadUe();
    if (reader.Failed() || shortTermSets > kMaxShortTermSets)
        return "SPS num_short_term_ref_pic_sets out of range";
    // Kept across the loop because a set may be predicted from the one before it. The limit
    // checked above keeps every index inside the table.
    uint32_t numDeltaPocs[kMaxShortTermSets] = {};
    for (uint32_t i = 0; i < shortTermSets; ++i) {
        if (const char* reason = SkipH265ShortTermRefPicSet(reader, i, numDeltaPocs))
            return reason;
    }
    if (reader.ReadFlag()) {
        const uint32_t longTerm = reader.ReadUe();
        if (reader.Failed() || longTerm > kMaxLongTermPics)
            return "SPS num_long_term_ref_pics_sps out of range";
        // Each entry is an order count of log2MaxPocLsb bits and one flag, so
        // ReadOrderAndBlockSizes has to run first.
        for (uint32_t i = 0; i < longTerm; ++i)
            reader.SkipBits(sps.log2MaxPocLsb + 1);
    }
    reader.SkipBits(2);  // sps_temporal_mvp_enabled_flag, strong_intra_smoothing_enabled_flag
    return reader.Failed() ? "SPS too short" : nullptr;
}

}  // namespace

const char* SkipH265ShortTermRefPicSet(CRbspBitReader& reader, uint32_t index, uint32_t* numDeltaPocs)
{
    if (index != 0 && reader.ReadFlag()) {
        // Predicted from the set before it (delta_idx_minus1 is only coded in
        // slice headers).
        reader.SkipBits(1);
        reader.ReadUe();
        uint32_t count = 0;
        // There is one entry more than the previous set has pictures, so the bound is inclusive: 3
        // pictures give 4 entries. The second flag is coded only when the first is 0, and an entry
        // is dropped when both are 0. The flags 1, 0 1, 0 0, 1 thus count 3.
        for (uint32_t j = 0; j <= numDeltaPocs[index - 1]; ++j) {
            const bool used = reader.ReadFlag();
            if (used || reader.ReadFlag())
                ++count;
        }
        if (reader.Failed() || count > kMaxDeltaPocs)
            return "SPS short-term reference picture set out of range";
        numDeltaPocs[index] = count;
        return nullptr;
    }
    const uint32_t negative = reader.ReadUe();
    const uint32_t positive = reader.ReadUe();
    // Subtracting from the limit avoids a wrapped sum of two large values. With 10 negative
    // pictures, up to 6 positive ones are accepted.
    if (reader.Failed() || negative > kMaxDeltaPocs || positive > kMaxDeltaPocs - negative)
        return "SPS short-term reference picture set out of range";
    for (uint32_t i = 0; i < negative + positive; ++i) {
        reader.ReadUe();
        reader.SkipBits(1);
    }
    numDeltaPocs[index] = negative + positive;
    return reader.Failed() ? "SPS ends inside a short-term reference picture set" : nullptr;
}

const char* ReadH265Sps(const uint8_t* rbsp, size_t length, H265Sps* sps)
{
    if (length <= kNalHeaderBytes)
        return "SPS too short";
    CRbspBitReader reader(rbsp + kNalHeaderBytes, length - kNalHeaderBytes);
    H265Sps read;
    if (const char* reason = ReadHevcSpsHead(reader, &read.head))
        return reason;
    if (const char* reason = ReadOrderAndBlockSizes(reader, &read))
        return reason;
    if (const char* reason = ReadCodingTools(reader, read))
        return reason;
    if (reader.ReadFlag()) {
        if (const char* reason = ReadH265VuiTiming(reader, &read.timing))
            return reason;
    }
    if (reader.Failed())
        return "SPS too short";
    // Set and copied only after every section was read, so a failed SPS leaves the caller's record
    // as it was.
    read.valid = true;
    *sps = read;
    return nullptr;
}
