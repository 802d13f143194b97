// The leading fields of H.265 video and sequence parameter sets: profile,
// tier and level, picture size with its conformance window, chroma format
// and bit depths. Both the H.265 analysis and the MP4 configuration record
// read them, so they are read in one place.
#ifndef VINTREL_MEDIA_HEVC_SPS_HEAD_H
#define VINTREL_MEDIA_HEVC_SPS_HEAD_H

#include <cstdint>

#include "media/rbsp_bit_reader.h"

// The general part of profile_tier_level().
struct HevcProfileTierLevel {
    uint8_t profileSpace = 0;
    uint8_t tierFlag = 0;
    uint8_t profileIdc = 0;
    uint32_t compatibilityFlags = 0;
    uint64_t constraintFlags = 0;  // the 48 bits from general_progressive_source_flag on
    uint8_t levelIdc = 0;
};

struct HevcVpsHead {
    uint32_t vpsId = 0;
    uint32_t maxSubLayersMinus1 = 0;
    bool temporalIdNesting = false;
    HevcProfileTierLevel ptl;
};

struct HevcSpsHead {
    uint32_t vpsId = 0;
    uint32_t maxSubLayersMinus1 = 0;
    bool temporalIdNesting = false;
    HevcProfileTierLevel ptl;
    uint32_t spsId = 0;
    uint32_t chromaFormatIdc = 0;
    bool separateColourPlane = false;
    uint32_t codedWidth = 0;  // pic_width_in_luma_samples
    uint32_t codedHeight = 0;
    uint32_t width = 0;  // after the conformance window
    uint32_t height = 0;
    uint32_t bitDepthLuma = 8;
    uint32_t bitDepthChroma = 8;
};

constexpr uint32_t kHevcMaxSubLayers = 7;
// The largest picture side level 6.2 allows (the square root of 8 × MaxLumaPs).
constexpr uint32_t kHevcMaxPictureSide = 16888;

// Each reads from the RBSP after the two-byte NAL unit header and returns
// null, or why the set cannot be used. The reader is left after the last
// field read, so the caller may go on with the rest of the set.
const char* ReadHevcProfileTierLevel(CRbspBitReader& reader, uint32_t maxSubLayersMinus1, HevcProfileTierLevel* ptl);
const char* ReadHevcVpsHead(CRbspBitReader& reader, HevcVpsHead* vps);
const char* ReadHevcSpsHead(CRbspBitReader& reader, HevcSpsHead* sps);

#endif
