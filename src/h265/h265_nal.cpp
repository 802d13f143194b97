#include "h265/h265_nal.h"

namespace {

// Units that may only come before the first slice of their access unit
// (clause 7.4.2.4.4): parameter sets, delimiters, prefix SEI and the
// reserved types 41 to 44 and 48 to 55.
bool IsH265PrefixType(uint32_t type)
{
    return (type >= H265_NAL_VPS && type <= H265_NAL_AUD) || type == H265_NAL_PREFIX_SEI ||
           (type >= 41 && type <= 44) || (type >= 48 && type <= 55);
}

}  // namespace

bool ReadH265NalHeader(const uint8_t* bytes, size_t length, H265NalHeader* header)
{
    if (!bytes || length < 2 || (bytes[0] & 0x80))
        return false;
    header->type = (bytes[0] >> 1) & 0x3F;
    header->layerId = ((bytes[0] & 1u) << 5) | (bytes[1] >> 3);
    const uint32_t temporalIdPlus1 = bytes[1] & 7u;
    if (temporalIdPlus1 == 0)
        return false;
    header->temporalId = temporalIdPlus1 - 1;
    return true;
}

H265UnitPlace PlaceOfH265Unit(const uint8_t* unit, size_t available, bool pictureSeen)
{
    if (available < 1)
        return H265_UNIT_NEEDS_BYTES;
    const uint32_t type = (unit[0] >> 1) & 0x3F;
    if (type == H265_NAL_AUD)
        return H265_UNIT_BEGINS;
    if (!pictureSeen)
        return H265_UNIT_CONTINUES;
    if (IsH265PrefixType(type))
        return H265_UNIT_BEGINS;
    if (!IsH265Vcl(type))
        return H265_UNIT_CONTINUES;
    if (available < 3)
        return H265_UNIT_NEEDS_BYTES;
    return (unit[2] & 0x80) ? H265_UNIT_BEGINS : H265_UNIT_CONTINUES;
}
