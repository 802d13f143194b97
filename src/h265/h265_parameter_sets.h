// What the H.265 analysis keeps of video, sequence and picture parameter
// sets, and the readers that fill it from an RBSP. Each reader returns null,
// or why the set cannot be used.
#ifndef VINTREL_H265_PARAMETER_SETS_H
#define VINTREL_H265_PARAMETER_SETS_H

#include <cstddef>
#include <cstdint>

#include "media/hevc_sps_head.h"

struct H265Vps {
    bool valid = false;
    HevcVpsHead head;
};

struct H265VuiTiming {
    bool present = false;
    uint32_t numUnitsInTick = 0;
    uint32_t timeScale = 0;
};

struct H265Sps {
    bool valid = false;
    HevcSpsHead head;
    uint32_t log2MaxPocLsb = 4;
    uint32_t log2CtbSize = 4;
    // sps_max_num_reorder_pics of the highest sub-layer: the most pictures
    // that precede one in decoding order and follow it in output order.
    uint32_t maxNumReorderPics = 0;
    H265VuiTiming timing;
};

struct H265Pps {
    bool valid = false;
    uint32_t ppsId = 0;
    uint32_t spsId = 0;
    bool dependentSliceSegments = false;
    bool outputFlagPresent = false;
    uint32_t numExtraSliceHeaderBits = 0;
};

constexpr uint32_t kH265MaxVps = 16;
constexpr uint32_t kH265MaxSps = 16;
constexpr uint32_t kH265MaxPps = 64;

// rbsp starts with the two-byte NAL unit header.
const char* ReadH265Vps(const uint8_t* rbsp, size_t length, H265Vps* vps);
const char* ReadH265Sps(const uint8_t* rbsp, size_t length, H265Sps* sps);
const char* ReadH265Pps(const uint8_t* rbsp, size_t length, H265Pps* pps);

// The VUI up to its timing information (what follows is not needed here).
const char* ReadH265VuiTiming(CRbspBitReader& reader, H265VuiTiming* timing);

// st_ref_pic_set() of an SPS; numDeltaPocs holds the counts of the sets
// before index and receives this one's.
const char* SkipH265ShortTermRefPicSet(CRbspBitReader& reader, uint32_t index, uint32_t* numDeltaPocs);

#endif
