// Picture order counts: the order in which decoded pictures are shown,
// derived from the slice header fields of each picture and the counts of the
// reference pictures before it (the three methods of pic_order_cnt_type 0,
// 1 and 2, ITU-T H.264 clause 8.2.1).
#ifndef VINTREL_H264_PIC_ORDER_COUNT_H
#define VINTREL_H264_PIC_ORDER_COUNT_H

#include <cstdint>

#include "h264/parameter_sets.h"

// What one picture's slice header says about its order.
struct H264OrderFields {
    uint32_t frameNum;
    uint32_t picOrderCntLsb;
    int32_t deltaPicOrderCntBottom;
    int32_t deltaPicOrderCnt[2];
    int32_t structure;  // kStructureTop, kStructureBottom or kStructureFrame
    bool idr;
    bool reference;
    bool memoryManagement5;
};

// What the next picture's count derives from.
struct H264OrderState {
    int64_t prevPicOrderCntMsb = 0;
    int64_t prevPicOrderCntLsb = 0;
    int64_t prevFrameNumOffset = 0;
    uint32_t prevFrameNum = 0;
    bool prevMemoryManagement5 = false;
};

// The picture's count (for a frame the smaller of its two fields' counts);
// advances state past the picture.
int32_t h264_picture_order_count(const SeqParamSet& sps, const H264OrderFields& picture, H264OrderState* state);

#endif
