// The first fields of a slice segment header, up to the picture order
// count: enough to tell pictures apart and put them in order.
#ifndef VINTREL_H265_SLICE_HEADER_H
#define VINTREL_H265_SLICE_HEADER_H

#include <cstddef>
#include <cstdint>

#include "h265/h265_nal.h"
#include "h265/h265_parameter_sets.h"

struct H265SliceStart {
    bool firstSliceInPicture = false;
    bool dependent = false;
    uint32_t ppsId = 0;
    uint32_t sliceType = 0;  // 0 B, 1 P, 2 I
    uint32_t pocLsb = 0;     // 0 for IDR pictures, which do not code it
};

// rbsp starts with the two-byte NAL unit header; the tables are indexed by
// id. Returns null, or why the header cannot be read.
const char* ReadH265SliceStart(const uint8_t* rbsp, size_t length, const H265NalHeader& nal, const H265Pps* ppsTable,
                               const H265Sps* spsTable, H265SliceStart* slice);

#endif
