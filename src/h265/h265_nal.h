// H.265 NAL unit headers, the kinds of units that matter here, and where an
// access unit begins.
#ifndef VINTREL_H265_NAL_H
#define VINTREL_H265_NAL_H

#include <cstddef>
#include <cstdint>

enum H265NalType : uint32_t {
    H265_NAL_RASL_R = 9,
    H265_NAL_BLA_W_LP = 16,
    H265_NAL_IDR_W_RADL = 19,
    H265_NAL_IDR_N_LP = 20,
    H265_NAL_CRA = 21,
    H265_NAL_IRAP_LAST = 23,  // 22 and 23 are reserved IRAP types
    H265_NAL_VPS = 32,
    H265_NAL_SPS = 33,
    H265_NAL_PPS = 34,
    H265_NAL_AUD = 35,
    H265_NAL_EOS = 36,
    H265_NAL_PREFIX_SEI = 39,
};

struct H265NalHeader {
    uint32_t type = 0;
    uint32_t layerId = 0;
    uint32_t temporalId = 0;  // TemporalId, nuh_temporal_id_plus1 - 1
};

// The two header bytes; false when forbidden_zero_bit is set or
// nuh_temporal_id_plus1 is 0.
bool ReadH265NalHeader(const uint8_t* bytes, size_t length, H265NalHeader* header);

inline bool IsH265Vcl(uint32_t type)
{
    return type < H265_NAL_VPS;
}

// Random-access pictures: a decoder can start at each of them.
inline bool IsH265Irap(uint32_t type)
{
    return type >= H265_NAL_BLA_W_LP && type <= H265_NAL_IRAP_LAST;
}

inline bool IsH265Idr(uint32_t type)
{
    return type == H265_NAL_IDR_W_RADL || type == H265_NAL_IDR_N_LP;
}

// What the unit after a start code says about the access unit it belongs to.
enum H265UnitPlace : int32_t {
    H265_UNIT_CONTINUES = 0,  // part of the access unit so far
    H265_UNIT_BEGINS = 1,     // begins a new access unit once a picture has been seen
    H265_UNIT_NEEDS_BYTES = 2,  // the decision needs the third byte of the unit
};

// unit points at the first header byte with available bytes from there.
// Delimiters, parameter sets, prefix SEI and the reserved prefix types, and
// a slice whose first_slice_segment_in_pic_flag is set, begin a new unit;
// pictureSeen says whether the current access unit already has a slice.
H265UnitPlace PlaceOfH265Unit(const uint8_t* unit, size_t available, bool pictureSeen);

#endif
