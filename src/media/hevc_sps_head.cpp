/*
 * Reads the leading fields of H.265 parameter sets from a bit reader into plain structs. The video
 * and sequence set readers share one routine for profile, tier and level, which has to run in its
 * place because the fields after it can only be found by consuming its variable length. Fields are
 * stored as they are read, so after an error the struct may be partly filled and only the returned
 * reason counts. Each value that sizes a loop or enters a subtraction is checked before that use.
 */
#include "media/hevc_sps_head.h"

namespace {

constexpr uint32_t kMaxSpsId = 15;
constexpr uint32_t kMaxChromaFormat = 3;
constexpr uint32_t kMaxBitDepth = 16;
// As long as the general part without its level: 2 + 1 + 5 + 32 + 48 bits.
constexpr uint32_t kSubLayerProfileBits = 88;
constexpr uint32_t kSubLayerLevelBits = 8;

// The crop units of the conformance window for a chroma format.
void CropUnits(const HevcSpsHead& sps, uint32_t* x, uint32_t* y)
{
    // Separately coded colour planes are cropped like monochrome, in units of one sample.
    const uint32_t arrayType = sps.separateColourPlane ? 0 : sps.chromaFormatIdc;
    *x = (arrayType == 1 || arrayType == 2) ? 2 : 1;
    *y = arrayType == 1 ? 2 : 1;
}

const char* ReadConformanceWindow(CRbspBitReader& reader, HevcSpsHead* sps)
{
    // Without a window the picture is shown at its coded size, so that is stored before the flag
    // is read.
    sps->width = sps->codedWidth;
    sps->height = sps->codedHeight;
    if (!reader.ReadFlag())
        return nullptr;
    uint32_t unitX = 1;
    uint32_t unitY = 1;
    CropUnits(*sps, &unitX, &unitY);
    const uint64_t left = reader.ReadUe();
    const uint64_t right = reader.ReadUe();
    const uint64_t top = reader.ReadUe();
    const uint64_t bottom = reader.ReadUe();
    if (reader.Failed())
        return "SPS ends inside the conformance window";
    // The offsets are widened to 64 bits so that neither sum nor product can wrap and slip past
    // the check below. For 4:2:0 video coded as 1920x1088 with a bottom offset of 4, cropY is 2 *
    // 4 = 8 and the height becomes 1080.
    const uint64_t cropX = unitX * (left + right);
    const uint64_t cropY = unitY * (top + bottom);
    if (cropX >= sps->codedWidth || cropY >= sps->codedHeight)
        return "conformance window leaves no picture";
    sps->width = sps->codedWidth - static_cast<uint32_t>(cropX);
    sps->height = sps->codedHeight - static_cast<uint32_t>(cropY);
    return nullptr;
}

}  // namespace

const char* ReadHevcProfileTierLevel(CRbspBitReader& reader, uint32_t maxSubLayersMinus1, HevcProfileTierLevel* ptl)
{
    ptl->profileSpace = static_cast<uint8_t>(reader.ReadBits(2));
    ptl->tierFlag = static_cast<uint8_t>(reader.ReadBits(1));
    ptl->profileIdc = static_cast<uint8_t>(reader.ReadBits(5));
    ptl->compatibilityFlags = reader.ReadBits(32);
    ptl->constraintFlags = uint64_t{reader.ReadBits(16)} << 32;
    ptl->constraintFlags |= reader.ReadBits(32);
    ptl->levelIdc = static_cast<uint8_t>(reader.ReadBits(8));
    // The arrays hold seven entries, so maxSubLayersMinus1 must be bounded before the call; both
    // set readers below reject 7 first.
    bool profilePresent[kHevcMaxSubLayers] = {};
    bool levelPresent[kHevcMaxSubLayers] = {};
    for (uint32_t i = 0; i < maxSubLayersMinus1; ++i) {
        profilePresent[i] = reader.ReadFlag();
        levelPresent[i] = reader.ReadFlag();
    }
    // The flag pairs are padded to eight whenever there is a sub-layer. With maxSubLayersMinus1 of
    // 2, four flag bits were read and 2 * 6 = 12 are skipped, 16 in all; without the skip every
    // later field would be misaligned.
    if (maxSubLayersMinus1 > 0)
        reader.SkipBits(2 * (8 - maxSubLayersMinus1));
    for (uint32_t i = 0; i < maxSubLayersMinus1; ++i) {
        if (profilePresent[i])
            reader.SkipBits(kSubLayerProfileBits);
        if (levelPresent[i])
            reader.SkipBits(kSubLayerLevelBits);
    }
    return reader.Failed() ? "parameter set ends inside profile_tier_level" : nullptr;
}

const char* ReadHevcVpsHead(CRbspBitReader& reader, HevcVpsHead* vps)
{
    vps->vpsId = reader.ReadBits(4);
    reader.SkipBits(2 + 6);  // base layer flags, vps_max_layers_minus1
    vps->maxSubLayersMinus1 = reader.ReadBits(3);
    vps->temporalIdNesting = reader.ReadFlag();
    // A set that ends here is left to the next check, which reports it as too short and not as
    // having wrong bits.
    if (reader.ReadBits(16) != 0xFFFF && !reader.Failed())
        return "VPS reserved bits are not 0xFFFF";
    if (reader.Failed())
        return "VPS too short";
    if (vps->maxSubLayersMinus1 >= kHevcMaxSubLayers)
        return "VPS has more than 7 sub-layers";
    return ReadHevcProfileTierLevel(reader, vps->maxSubLayersMinus1, &vps->ptl);
}

const char* ReadHevcSpsHead(CRbspBitReader& reader, HevcSpsHead* sps)
{
    sps->vpsId = reader.ReadBits(4);
    sps->maxSubLayersMinus1 = reader.ReadBits(3);
    sps->temporalIdNesting = reader.ReadFlag();
    if (reader.Failed())
        return "SPS too short";
    if (sps->maxSubLayersMinus1 >= kHevcMaxSubLayers)
        return "SPS has more than 7 sub-layers";
    if (const char* reason = ReadHevcProfileTierLevel(reader, sps->maxSubLayersMinus1, &sps->ptl))
        return reason;
    sps->spsId = reader.ReadUe();
    sps->chromaFormatIdc = reader.ReadUe();
    if (reader.Failed() || sps->spsId > kMaxSpsId)
        return "SPS id out of range";
    if (sps->chromaFormatIdc > kMaxChromaFormat)
        return "SPS chroma_format_idc out of range";
    // The flag is in the stream only for 4:4:4. For other formats the field keeps what the caller
    // passed in, so a fresh struct is expected.
    if (sps->chromaFormatIdc == 3)
        sps->separateColourPlane = reader.ReadFlag();
    sps->codedWidth = reader.ReadUe();
    sps->codedHeight = reader.ReadUe();
    if (reader.Failed() || sps->codedWidth == 0 || sps->codedHeight == 0 || sps->codedWidth > kHevcMaxPictureSide ||
        sps->codedHeight > kHevcMaxPictureSide)
        return "SPS picture size out of range";
    if (const char* reason = ReadConformanceWindow(reader, sps))
        return reason;
    const uint32_t lumaMinus8 = reader.ReadUe();
    const uint32_t chromaMinus8 = reader.ReadUe();
    // The raw values are compared before 8 is added, so a huge code cannot wrap round into the
    // valid range.
    if (reader.Failed() || lumaMinus8 > kMaxBitDepth - 8 || chromaMinus8 > kMaxBitDepth - 8)
        return "SPS bit depth out of range";
    sps->bitDepthLuma = lumaMinus8 + 8;
    sps->bitDepthChroma = chromaMinus8 + 8;
    return nullptr;
}
