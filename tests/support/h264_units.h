// Hand-made H.264 parameter sets and slices, for the tests of the H.264
// analysis and of the parsers that use it.
#ifndef VINTREL_TESTS_SUPPORT_H264_UNITS_H
#define VINTREL_TESTS_SUPPORT_H264_UNITS_H

#include <cstdint>
#include <string>
#include <vector>

#include "support/bit_writer.h"
#include "support/test_env.h"

namespace h264test {

using vtest::Concat;

using Bytes = std::vector<uint8_t>;

struct SpsSpec {
    uint32_t profile = 77;
    uint32_t id = 0;
    uint32_t chromaFormat = 1;  // written for the High profiles only
    bool separatePlanes = false;  // with chromaFormat 3
    uint32_t bitDepthLumaMinus8 = 0;
    bool scalingMatrix = false;
    uint32_t log2FrameNumMinus4 = 0;
    uint32_t pocType = 0;
    uint32_t log2PocLsbMinus4 = 2;
    uint32_t pocCycle = 0;  // offset_for_ref_frame values (each 2) for poc type 1
    int32_t offsetForNonRefPic = 0;
    uint32_t maxRefFrames = 1;
    bool gapsAllowed = false;
    uint32_t widthMbsMinus1 = 21;
    uint32_t heightMapUnitsMinus1 = 17;
    bool frameMbsOnly = true;
    uint32_t cropLeft = 0, cropRight = 0, cropTop = 0, cropBottom = 0;
    bool vui = false;
    bool timing = false;
    uint32_t unitsInTick = 1;
    uint32_t timeScale = 50;
    uint32_t hrdCpbCountMinus1 = 0;
    bool hrd = false;
    bool bitstreamRestriction = false;
};

struct PpsSpec {
    uint32_t id = 0;
    uint32_t spsId = 0;
    bool cabac = false;
    uint32_t sliceGroupsMinus1 = 0;
    uint32_t refL0Minus1 = 0;
    uint32_t refL1Minus1 = 0;
    bool weightedPred = false;
    uint32_t weightedBipred = 0;
    int32_t qpMinus26 = 0;
    bool deblockingControl = true;
    bool redundantPicCnt = false;
    bool extension = true;
    bool transform8x8 = false;
    bool scalingMatrix = false;
    int32_t secondChromaQp = 0;
};

struct SliceSpec {
    uint8_t header = 0x65;
    uint32_t firstMb = 0;
    uint32_t sliceType = 7;
    uint32_t ppsId = 0;
    uint32_t frameNum = 0;
    uint32_t pocLsb = 0;     // poc type 0
    int32_t deltaPoc = 0;    // poc type 1: delta_pic_order_cnt[0]
    bool fieldPic = false;
    bool bottomField = false;
    int32_t qpDelta = 0;
    uint32_t disableDeblocking = 0;
    int32_t alphaDiv2 = 0;
    int32_t betaDiv2 = 0;
};

Bytes SpsRbsp(const SpsSpec& sps);
// Only the fields up to redundant_pic_cnt_present_flag when !pps.extension.
Bytes PpsRbsp(const PpsSpec& pps);
// The slice header as the given parameter sets shape it, then a little slice data.
Bytes SliceRbsp(const SliceSpec& slice, const SpsSpec& sps, const PpsSpec& pps);

Bytes SpsNal(const SpsSpec& sps);
Bytes PpsNal(const PpsSpec& pps);
Bytes SliceNal(const SliceSpec& slice, const SpsSpec& sps, const PpsSpec& pps);

}  // namespace h264test

#endif
