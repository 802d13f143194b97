/*
 * Describes the first picture of an H.265 access unit given as bytes with start codes.
 * DescribeAccessUnit splits the bytes into units, and ReadUnit either stores a parameter set or
 * reads the first slice, which is resolved against the stored sets. The sets and the order count
 * state last from call to call, so access units must be passed in decoding order, with Reset
 * before an unrelated stream. m_rbsp is a shared scratch buffer, overwritten by each unit that is
 * unescaped.
 */
#include "h265/h265_stream.h"

#include "media/diagnostics.h"
#include "media/start_code.h"

namespace {

// A slice header's fields up to the order count fit well inside this many
// bytes; the rest of the slice is not unescaped.
constexpr size_t kSliceHeadBytes = 96;

// The end of the unit whose header byte is at begin: the next start code,
// without the zero bytes before it.
size_t UnitEnd(const uint8_t* bytes, size_t length, size_t begin)
{
    size_t end = FindStartCode(bytes, length, begin);
    // A NAL unit does not end in a zero byte, so zeros here are padding or the first byte of a
    // four-byte start code.
    while (end > begin && bytes[end - 1] == 0)
        --end;
    return end;
}

// Pictures that later pictures of the same sub-layer never refer to, and
// leading pictures, do not anchor the order count of the pictures after them.
bool AnchorsOrderCount(const H265NalHeader& nal)
{
    // Even types up to 14 are the non-reference ones, so type 0 is excluded and type 1 is kept.
    const bool subLayerNonReference = nal.type <= 14 && nal.type % 2 == 0;
    const bool leading = nal.type >= 6 && nal.type <= H265_NAL_RASL_R;
    return nal.temporalId == 0 && !subLayerNonReference && !leading;
}

uint32_t WholeRate(uint32_t timeScale, uint32_t numUnitsInTick)
{
    // The result is rounded down, and one tick is one picture here, without the doubling in the
    // H.264 timing: 30000 over 1001 gives 29.
    return timeScale / numUnitsInTick;
}

}  // namespace

void CH265Stream::Reset()
{
    // Clearing the valid flags is enough, since a set is used only while its flag is on.
    for (H265Vps& vps : m_vps)
        vps.valid = false;
    for (H265Sps& sps : m_sps)
        sps.valid = false;
    for (H265Pps& pps : m_pps)
        pps.valid = false;
    m_firstPicture = true;
    m_endOfSequence = false;
    m_prevTid0Poc = 0;
}

int32_t CH265Stream::DescribeAccessUnit(const uint8_t* bytes, size_t length, H265PictureInfo* info)
{
    if (!bytes || !info)
        return H265_NO_PICTURE;
    H265PictureInfo read;
    m_pictureSeen = false;
    int32_t result = H265_NO_PICTURE;
    for (size_t at = FindStartCode(bytes, length, 0); at + 3 < length;) {
        const size_t begin = at + 3;
        const size_t end = UnitEnd(bytes, length, begin);
        // A delimiter counts as a beginning even before any picture, so m_pictureSeen is tested
        // again to keep a leading one from ending the loop. Once a picture was seen, the next
        // access unit is left unread, including its parameter sets.
        if (PlaceOfH265Unit(bytes + begin, end - begin, m_pictureSeen) == H265_UNIT_BEGINS && m_pictureSeen)
            break;
        H265NalHeader nal;
        // Units with a bad header and units of other layers are passed over without failing the
        // access unit.
        if (ReadH265NalHeader(bytes + begin, end - begin, &nal) && nal.layerId == 0) {
            const int32_t unitResult = ReadUnit(bytes + begin, end - begin, nal, &read);
            if (unitResult == H265_FAILED)
                return H265_FAILED;
            if (unitResult == H265_OK)
                result = H265_OK;
        }
        at = FindStartCode(bytes, length, end > begin ? end : begin);
    }
    // The caller's info is written only when a picture was found; parameter sets alone are stored
    // but leave it unchanged.
    if (result == H265_OK)
        *info = read;
    return result;
}

// H265_OK when the unit was the picture's first slice, H265_NO_PICTURE for
// every other unit that was read.
int32_t CH265Stream::ReadUnit(const uint8_t* unit, size_t length, const H265NalHeader& nal, H265PictureInfo* info)
{
    if (nal.type >= H265_NAL_VPS && nal.type <= H265_NAL_PPS)
        return ReadParameterSet(unit, length, nal.type, info);
    // This takes effect at the next picture, where it lets a CRA picture restart the order count.
    if (nal.type == H265_NAL_EOS)
        m_endOfSequence = true;
    if (!IsH265Vcl(nal.type) || m_pictureSeen)
        return H265_NO_PICTURE;
    return ReadFirstSlice(unit, length, nal, info);
}

int32_t CH265Stream::ReadParameterSet(const uint8_t* unit, size_t length, uint32_t type, H265PictureInfo* info)
{
    RemoveEmulationPrevention(unit, length, &m_rbsp);
    const char* reason = nullptr;
    if (type == H265_NAL_VPS) {
        H265Vps vps;
        reason = ReadH265Vps(m_rbsp.data(), m_rbsp.size(), &vps);
        // A set replaces the one with the same id only after it was read in full, so a damaged set
        // does not disturb the stored one.
        if (!reason)
            m_vps[vps.head.vpsId] = vps;
    } else if (type == H265_NAL_SPS) {
        H265Sps sps;
        reason = ReadH265Sps(m_rbsp.data(), m_rbsp.size(), &sps);
        if (!reason) {
            m_sps[sps.head.spsId] = sps;
            info->parameterSets = true;
        }
    } else {
        H265Pps pps;
        reason = ReadH265Pps(m_rbsp.data(), m_rbsp.size(), &pps);
        if (!reason)
            m_pps[pps.ppsId] = pps;
    }
    if (!reason)
        return H265_NO_PICTURE;
    Diagnose(DIAGNOSTIC_WARNING, "H.265: %s", reason);
    return H265_FAILED;
}

int32_t CH265Stream::ReadFirstSlice(const uint8_t* unit, size_t length, const H265NalHeader& nal,
                                    H265PictureInfo* info)
{
    bool anySps = false;
    for (const H265Sps& sps : m_sps)
        anySps = anySps || sps.valid;
    // A stream cut in the middle begins with pictures whose sets are still
    // to come: nothing is damaged, there is just no picture to describe.
    if (!anySps)
        return H265_NO_PICTURE;
    // This reuses m_rbsp, which is possible because the parameter sets were already copied into
    // their tables.
    RemoveEmulationPrevention(unit, length < kSliceHeadBytes ? length : kSliceHeadBytes, &m_rbsp);
    H265SliceStart slice;
    if (const char* reason = ReadH265SliceStart(m_rbsp.data(), m_rbsp.size(), nal, m_pps, m_sps, &slice)) {
        Diagnose(DIAGNOSTIC_WARNING, "H.265: %s", reason);
        return H265_FAILED;
    }
    // Set only after the header was read; from here on, further slices are skipped and a unit that
    // begins an access unit ends the scan.
    m_pictureSeen = true;
    const H265Sps& sps = m_sps[m_pps[slice.ppsId].spsId];
    info->width = sps.head.width;
    info->height = sps.head.height;
    info->codedWidth = sps.head.codedWidth;
    info->codedHeight = sps.head.codedHeight;
    info->profileIdc = sps.head.ptl.profileIdc;
    info->tierFlag = sps.head.ptl.tierFlag;
    info->levelIdc = sps.head.ptl.levelIdc;
    info->chromaFormatIdc = sps.head.chromaFormatIdc;
    info->bitDepthLuma = sps.head.bitDepthLuma;
    info->bitDepthChroma = sps.head.bitDepthChroma;
    if (sps.timing.present) {
        info->timeScale = sps.timing.timeScale;
        info->numUnitsInTick = sps.timing.numUnitsInTick;
        info->frameRate = WholeRate(sps.timing.timeScale, sps.timing.numUnitsInTick);
    }
    info->pictureType = nal.type;
    info->sliceType = slice.sliceType;
    info->keyFrame = IsH265Irap(nal.type);
    info->picOrderCnt = OrderCount(nal, slice, sps, &info->orderRestart);
    info->maxReorderFrames = sps.maxNumReorderPics;
    return H265_OK;
}

// PicOrderCntVal of clause 8.3.1.
int32_t CH265Stream::OrderCount(const H265NalHeader& nal, const H265SliceStart& slice, const H265Sps& sps,
                                bool* restart)
{
    // The slice codes only the low bits of the count. The high part is chosen so that the result
    // lies closest to the last anchoring picture.
    const int32_t maxLsb = 1 << sps.log2MaxPocLsb;
    const int32_t lsb = static_cast<int32_t>(slice.pocLsb);
    int32_t msb = 0;
    *restart = IsH265Irap(nal.type) && (IsH265Idr(nal.type) || nal.type < H265_NAL_IDR_W_RADL ||
                                        m_firstPicture || m_endOfSequence);
    // IDR and BLA pictures always restart with a high part of 0; a CRA picture does so only as the
    // first picture or after an end of sequence.
    if (!*restart) {
        const int32_t prevLsb = m_prevTid0Poc & (maxLsb - 1);
        const int32_t prevMsb = m_prevTid0Poc - prevLsb;
        // With 4 bits maxLsb is 16. After a count of 14, low bits of 2 are 12 behind, so the count
        // has wrapped and gives 16 + 2 = 18. After 18, low bits of 15 are 13 ahead of 2, which
        // means an earlier picture: 0 + 15 = 15.
        if (lsb < prevLsb && prevLsb - lsb >= maxLsb / 2)
            msb = prevMsb + maxLsb;
        else if (lsb > prevLsb && lsb - prevLsb > maxLsb / 2)
            msb = prevMsb - maxLsb;
        else
            msb = prevMsb;
    }
    // Both flags are consumed by this picture, so they are cleared only after the restart test has
    // used them.
    m_firstPicture = false;
    m_endOfSequence = false;
    const int32_t poc = msb + lsb;
    if (AnchorsOrderCount(nal))
        m_prevTid0Poc = poc;
    return poc;
}
