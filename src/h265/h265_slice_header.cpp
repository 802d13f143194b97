/*
 * Reads an H.265 slice segment header as far as the order count bits. The PPS named by the slice
 * leads to its SPS, and the two give the presence and width of the fields that follow. Fields
 * collect in a local value that is copied out only on success, so a failed read leaves the
 * caller's slice unchanged.
 */
#include "h265/h265_slice_header.h"

namespace {

constexpr size_t kNalHeaderBytes = 2;
constexpr uint32_t kMaxSliceType = 2;

uint32_t CeilLog2(uint64_t value)
{
    // Smallest number of bits that can tell value items apart: 510 gives 9, and 1 gives 0.
    uint32_t bits = 0;
    while ((uint64_t{1} << bits) < value)
        ++bits;
    return bits;
}

uint64_t CtbsInPicture(const H265Sps& sps)
{
    const uint32_t ctb = 1u << sps.log2CtbSize;
    // Partial blocks at the edges count as whole: 1920 by 1080 with 64-sample blocks is 30 by 17,
    // or 510.
    const uint64_t across = (sps.head.codedWidth + ctb - 1) / ctb;
    const uint64_t down = (sps.head.codedHeight + ctb - 1) / ctb;
    return across * down;
}

}  // namespace

const char* ReadH265SliceStart(const uint8_t* rbsp, size_t length, const H265NalHeader& nal, const H265Pps* ppsTable,
                               const H265Sps* spsTable, H265SliceStart* slice)
{
    if (length <= kNalHeaderBytes)
        return "slice too short";
    CRbspBitReader reader(rbsp + kNalHeaderBytes, length - kNalHeaderBytes);
    H265SliceStart read;
    read.firstSliceInPicture = reader.ReadFlag();
    if (IsH265Irap(nal.type))
        reader.SkipBits(1);  // no_output_of_prior_pics_flag
    read.ppsId = reader.ReadUe();
    if (reader.Failed())
        return "slice header too short";
    if (read.ppsId >= kH265MaxPps || !ppsTable[read.ppsId].valid)
        return "slice refers to a PPS that was not given";
    const H265Pps& pps = ppsTable[read.ppsId];
    const H265Sps& sps = spsTable[pps.spsId];
    if (!sps.valid)
        return "slice refers to an SPS that was not given";
    if (!read.firstSliceInPicture) {
        if (pps.dependentSliceSegments)
            read.dependent = reader.ReadFlag();
        reader.SkipBits(CeilLog2(CtbsInPicture(sps)));  // slice_segment_address
    }
    // A dependent segment takes these fields from the slice before it and codes none of them, so
    // sliceType and pocLsb stay 0.
    if (!read.dependent) {
        reader.SkipBits(pps.numExtraSliceHeaderBits);
        read.sliceType = reader.ReadUe();
        if (reader.Failed() || read.sliceType > kMaxSliceType)
            return "slice_type out of range";
        if (pps.outputFlagPresent)
            reader.SkipBits(1);
        if (sps.head.separateColourPlane)
            reader.SkipBits(2);
        if (!IsH265Idr(nal.type))
            read.pocLsb = reader.ReadBits(sps.log2MaxPocLsb);
    }
    if (reader.Failed())
        return "slice header too short";
    *slice = read;
    return nullptr;
}
