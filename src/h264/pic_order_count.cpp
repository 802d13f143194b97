/*
 * Computes the display-order count of one picture and moves the order state on for the next. The
 * method chosen by pic_order_cnt_type yields a top and a bottom count, from which the picture's
 * structure selects one, or the smaller for a frame. Pictures have to be passed once each in
 * decoding order, because each call rewrites state that the next one reads. Sums are kept in 64
 * bits and narrowed only at the end.
 */
#include "h264/pic_order_count.h"

#include "h264/h264_stream.h"

namespace {

// For a single field only the member of its own parity is meaningful; Smaller never looks at the
// other.
struct FieldCounts {
    int64_t top;
    int64_t bottom;
};

int64_t Smaller(const FieldCounts& c, int32_t structure)
{
    if (structure == kStructureTop)
        return c.top;
    if (structure == kStructureBottom)
        return c.bottom;
    return c.top < c.bottom ? c.top : c.bottom;
}

// Method 0: the low bits are coded, the high bits follow the previous
// reference picture's and step when the low bits wrap.
FieldCounts CountFromLsb(const SeqParamSet& sps, const H264OrderFields& p, H264OrderState* state)
{
    if (p.idr) {
        state->prevPicOrderCntMsb = 0;
        state->prevPicOrderCntLsb = 0;
    }
    const int64_t maxLsb = int64_t{1} << sps.log2_max_pic_order_cnt_lsb;
    const int64_t lsb = p.picOrderCntLsb;
    int64_t msb = state->prevPicOrderCntMsb;
    // A jump of half the range or more is taken as a wrap. With maxLsb 16 and a previous lsb of 14
    // and msb of 0, lsb 2 is 12 lower, so msb becomes 16 and the count 18. The branch below undoes
    // this for a picture that belongs before the wrap.
    if (lsb < state->prevPicOrderCntLsb && state->prevPicOrderCntLsb - lsb >= maxLsb / 2)
        msb += maxLsb;
    else if (lsb > state->prevPicOrderCntLsb && lsb - state->prevPicOrderCntLsb > maxLsb / 2)
        msb -= maxLsb;
    FieldCounts c{msb + lsb, msb + lsb};
    if (p.structure == kStructureFrame)
        c.bottom = c.top + p.deltaPicOrderCntBottom;
    // Non-reference pictures leave the state alone, so the next picture is still measured from the
    // last reference picture.
    if (p.reference) {
        state->prevPicOrderCntMsb = msb;
        state->prevPicOrderCntLsb = lsb;
    }
    return c;
}

// Methods 1 and 2 count from frame_num, which wraps at MaxFrameNum.
int64_t FrameNumOffset(const SeqParamSet& sps, const H264OrderFields& p, const H264OrderState& state)
{
    if (p.idr)
        return 0;
    const int64_t previous = state.prevMemoryManagement5 ? 0 : state.prevFrameNumOffset;
    // A smaller frame_num than before means it wrapped: with log2_max_frame_num 4, going from 15
    // to 0 adds 16 to the offset.
    if (state.prevFrameNum > p.frameNum)
        return previous + (int64_t{1} << sps.log2_max_frame_num);
    return previous;
}

// Method 1: the counts expected from a cycle of reference frames, corrected
// by the coded deltas.
FieldCounts CountFromCycle(const SeqParamSet& sps, const H264OrderFields& p, int64_t frameNumOffset)
{
    const uint32_t cycle = sps.num_ref_frames_in_pic_order_cnt_cycle;
    // An empty cycle forces 0 here, which also keeps the divisions below from dividing by zero.
    int64_t absFrameNum = cycle != 0 ? frameNumOffset + p.frameNum : 0;
    if (!p.reference && absFrameNum > 0)
        --absFrameNum;
    int64_t expected = 0;
    if (absFrameNum > 0) {
        int64_t perCycle = 0;
        for (uint32_t i = 0; i < cycle; ++i)
            perCycle += sps.offset_for_ref_frame[i];
        // With offsets 2 and 4 and absFrameNum 5, two whole cycles give 12 and the first entry of
        // the third adds 2, so expected is 14.
        const int64_t cycles = (absFrameNum - 1) / cycle;
        const int64_t inCycle = (absFrameNum - 1) % cycle;
        expected = cycles * perCycle;
        for (int64_t i = 0; i <= inCycle; ++i)
            expected += sps.offset_for_ref_frame[i];
    }
    if (!p.reference)
        expected += sps.offset_for_non_ref_pic;
    FieldCounts c{expected + p.deltaPicOrderCnt[0], 0};
    // The second delta applies to the bottom field of a frame, while a lone bottom field carries
    // its correction in the first.
    if (p.structure == kStructureFrame)
        c.bottom = c.top + sps.offset_for_top_to_bottom_field + p.deltaPicOrderCnt[1];
    else if (p.structure == kStructureBottom)
        c.bottom = expected + sps.offset_for_top_to_bottom_field + p.deltaPicOrderCnt[0];
    return c;
}

// Method 2: output order is decoding order, two counts a frame.
FieldCounts CountFromFrameNum(const H264OrderFields& p, int64_t frameNumOffset)
{
    int64_t count = 0;
    // A non-reference picture sits one below the even count: frame_num 3 with offset 0 gives 6 for
    // a reference picture and 5 otherwise.
    if (!p.idr)
        count = 2 * (frameNumOffset + p.frameNum) - (p.reference ? 0 : 1);
    return FieldCounts{count, count};
}

}  // namespace

int32_t h264_picture_order_count(const SeqParamSet& sps, const H264OrderFields& picture, H264OrderState* state)
{
    FieldCounts c{0, 0};
    if (sps.pic_order_cnt_type == 0) {
        c = CountFromLsb(sps, picture, state);
    } else {
        const int64_t offset = FrameNumOffset(sps, picture, *state);
        c = sps.pic_order_cnt_type == 1 ? CountFromCycle(sps, picture, offset) : CountFromFrameNum(picture, offset);
        // Stored only after FrameNumOffset has compared the old prevFrameNum with the new one.
        state->prevFrameNumOffset = offset;
        state->prevFrameNum = picture.frameNum;
    }
    int64_t count = Smaller(c, picture.structure);
    state->prevMemoryManagement5 = picture.memoryManagement5;
    if (picture.memoryManagement5) {
        // The operation makes the picture's counts relative to itself, and
        // the pictures after it count from there.
        const int64_t temp = count;
        c.top -= temp;
        c.bottom -= temp;
        count = 0;
        state->prevPicOrderCntMsb = 0;
        // The rebased top count need not be 0: a frame with top 21 and bottom 20 leaves 1 here.
        state->prevPicOrderCntLsb = picture.structure == kStructureBottom ? 0 : c.top;
        state->prevFrameNum = 0;
    }
    // A count that does not fit is reported as 0, with the state already advanced.
    if (count > INT32_MAX || count < INT32_MIN)
        return 0;
    return static_cast<int32_t>(count);
}
