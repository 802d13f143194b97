// The H.265 analysis of one video stream: given the bytes of one access unit
// (Annex B), reads its parameter sets and its first slice header and
// describes the picture. Parameter sets and the picture order count carry
// over from one access unit to the next. It decodes no picture and writes
// nothing but its diagnostics.
#ifndef VINTREL_H265_STREAM_H
#define VINTREL_H265_STREAM_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "h265/h265_nal.h"
#include "h265/h265_parameter_sets.h"
#include "h265/h265_slice_header.h"

struct H265PictureInfo {
    uint32_t width = 0;  // after the conformance window
    uint32_t height = 0;
    uint32_t codedWidth = 0;
    uint32_t codedHeight = 0;
    uint32_t timeScale = 0;  // the VUI timing, 0 when the SPS has none
    uint32_t numUnitsInTick = 0;
    uint32_t frameRate = 0;  // whole pictures per second; 0 without timing
    uint8_t profileIdc = 0;
    uint8_t tierFlag = 0;
    uint8_t levelIdc = 0;
    uint32_t chromaFormatIdc = 0;
    uint32_t bitDepthLuma = 0;
    uint32_t bitDepthChroma = 0;
    uint32_t pictureType = 0;  // nal_unit_type of the picture's slices
    uint32_t sliceType = 0;
    bool keyFrame = false;     // an IRAP picture
    bool parameterSets = false;  // an SPS came with the picture
    int32_t picOrderCnt = 0;
    // The order count starts afresh here: no picture before it is shown
    // after it (an IRAP picture with NoRaslOutputFlag).
    bool orderRestart = false;
    uint32_t maxReorderFrames = 0;  // the SPS's sps_max_num_reorder_pics
};

enum H265Result : int32_t {
    H265_OK = 0,
    H265_FAILED = -1,    // a damaged unit; the reason went to the diagnostics
    H265_NO_PICTURE = -2,  // no slice, or slices before any parameter set
};

class CH265Stream {
public:
    // Forgets every parameter set and the order count.
    void Reset();
    // Describes the first picture in the bytes; units after its last slice
    // that begin another access unit end the analysis.
    int32_t DescribeAccessUnit(const uint8_t* bytes, size_t length, H265PictureInfo* info);

private:
    int32_t ReadUnit(const uint8_t* unit, size_t length, const H265NalHeader& nal, H265PictureInfo* info);
    int32_t ReadParameterSet(const uint8_t* unit, size_t length, uint32_t type, H265PictureInfo* info);
    int32_t ReadFirstSlice(const uint8_t* unit, size_t length, const H265NalHeader& nal, H265PictureInfo* info);
    int32_t OrderCount(const H265NalHeader& nal, const H265SliceStart& slice, const H265Sps& sps, bool* restart);

    H265Vps m_vps[kH265MaxVps];
    H265Sps m_sps[kH265MaxSps];
    H265Pps m_pps[kH265MaxPps];
    std::vector<uint8_t> m_rbsp;
    bool m_pictureSeen = false;
    bool m_firstPicture = true;  // the next IRAP starts the stream (NoRaslOutputFlag)
    bool m_endOfSequence = false;
    int32_t m_prevTid0Poc = 0;
};

#endif
