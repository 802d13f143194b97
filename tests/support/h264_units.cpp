/*
 * Writes H.264 parameter sets and slice headers bit by bit from the spec structs, then frames them
 * as NAL units. The order of the writes is the syntax itself, so a field added or moved shifts
 * everything after it. A slice header can only be read with its parameter sets: SliceRbsp takes
 * field widths and optional fields from the SPS and PPS specs, which must be the ones the stream's
 * own sets were written from.
 */
#include "support/h264_units.h"

namespace h264test {

using vtest::BitWriter;

namespace {

// Profiles whose SPS carries chroma format, bit depths and scaling lists after the id; SliceRbsp
// asks too, before writing a colour plane.
bool IsHighProfile(uint32_t profile)
{
    return profile == 100 || profile == 110 || profile == 122 || profile == 244 || profile == 44;
}

void WriteVui(BitWriter& w, const SpsSpec& s)
{
    w.Flag(false);  // aspect_ratio_info_present_flag
    w.Flag(false);  // overscan_info_present_flag
    w.Flag(true).Bits(5, 3).Flag(false).Flag(true).Bits(1, 8).Bits(1, 8).Bits(1, 8);
    w.Flag(false);  // chroma_loc_info_present_flag
    w.Flag(s.timing);
    // A frame lasts two ticks, so the defaults of 1 unit and a time scale of 50 mean 25 frames per
    // second.
    if (s.timing)
        w.Bits(s.unitsInTick >> 16, 16).Bits(s.unitsInTick & 0xFFFF, 16).Bits(s.timeScale >> 16, 16)
            .Bits(s.timeScale & 0xFFFF, 16).Flag(true);
    // The NAL and then the VCL HRD parameters, with the same content; low_delay_hrd_flag follows
    // only when they are present.
    for (int k = 0; k < 2; ++k) {
        w.Flag(s.hrd);
        if (!s.hrd)
            continue;
        w.Ue(s.hrdCpbCountMinus1).Bits(4, 4).Bits(6, 4);
        // The count is stored less one, so 0 still writes one entry.
        for (uint32_t i = 0; i <= s.hrdCpbCountMinus1; ++i)
            w.Ue(2000000).Ue(100000).Flag(false);
        w.Bits(23, 5).Bits(23, 5).Bits(23, 5).Bits(24, 5);
    }
    if (s.hrd)
        w.Flag(false);  // low_delay_hrd_flag
    w.Flag(false);      // pic_struct_present_flag
    w.Flag(s.bitstreamRestriction);
    if (s.bitstreamRestriction)
        w.Flag(true).Ue(0).Ue(0).Ue(16).Ue(16).Ue(0).Ue(1);
}

}  // namespace

Bytes SpsRbsp(const SpsSpec& s)
{
    BitWriter w;
    w.Bits(s.profile, 8).Bits(0, 8).Bits(40, 8).Ue(s.id);
    if (IsHighProfile(s.profile)) {
        w.Ue(s.chromaFormat);
        if (s.chromaFormat == 3)
            w.Flag(s.separatePlanes);
        w.Ue(s.bitDepthLumaMinus8).Ue(0).Flag(false).Flag(s.scalingMatrix);
        if (s.scalingMatrix) {
            // List 0 explicit (rising values), list 6 signals its default, the others are absent.
            w.Flag(true);
            // Each value is a delta from the one before, starting at 8, so sixteen steps of 1 give
            // 9 to 24.
            for (int j = 0; j < 16; ++j)
                w.Se(1);
            w.Flag(false).Flag(false).Flag(false).Flag(false).Flag(false);
            // A first delta of -8 takes the starting 8 to 0, the signal for the default list.
            w.Flag(true).Se(-8);
            w.Flag(false);
        }
    }
    w.Ue(s.log2FrameNumMinus4).Ue(s.pocType);
    if (s.pocType == 0) {
        w.Ue(s.log2PocLsbMinus4);
    } else if (s.pocType == 1) {
        w.Flag(false).Se(s.offsetForNonRefPic).Se(0).Ue(s.pocCycle);
        for (uint32_t i = 0; i < s.pocCycle; ++i)
            w.Se(2);
    }
    // Sizes count macroblocks less one: the defaults 21 and 17 give 22 x 16 = 352 by 18 x 16 =
    // 288.
    w.Ue(s.maxRefFrames).Flag(s.gapsAllowed).Ue(s.widthMbsMinus1).Ue(s.heightMapUnitsMinus1).Flag(s.frameMbsOnly);
    if (!s.frameMbsOnly)
        w.Flag(false);
    w.Flag(true);
    bool crop = s.cropLeft || s.cropRight || s.cropTop || s.cropBottom;
    w.Flag(crop);
    if (crop)
        w.Ue(s.cropLeft).Ue(s.cropRight).Ue(s.cropTop).Ue(s.cropBottom);
    w.Flag(s.vui);
    if (s.vui)
        WriteVui(w, s);
    w.TrailingBits();
    return w.Bytes();
}

Bytes PpsRbsp(const PpsSpec& p)
{
    BitWriter w;
    w.Ue(p.id).Ue(p.spsId).Flag(p.cabac).Flag(false).Ue(p.sliceGroupsMinus1);
    if (p.sliceGroupsMinus1 > 0) {
        w.Ue(0);
        for (uint32_t i = 0; i <= p.sliceGroupsMinus1; ++i)
            w.Ue(10);
    }
    w.Ue(p.refL0Minus1).Ue(p.refL1Minus1).Flag(p.weightedPred).Bits(p.weightedBipred, 2);
    w.Se(p.qpMinus26).Se(0).Se(0).Flag(p.deblockingControl).Flag(false).Flag(p.redundantPicCnt);
    // No flag announces these fields; a reader finds them by seeing data before the trailing bits.
    if (p.extension) {
        w.Flag(p.transform8x8).Flag(p.scalingMatrix);
        if (p.scalingMatrix) {
            // List 0 absent (falls back), list 1 explicit and flat.
            w.Flag(false).Flag(true);
            for (int j = 0; j < 16; ++j)
                w.Se(0);
            for (int i = 2; i < 6 + (p.transform8x8 ? 2 : 0); ++i)
                w.Flag(false);
        }
        w.Se(p.secondChromaQp);
    }
    w.TrailingBits();
    return w.Bytes();
}

Bytes SliceRbsp(const SliceSpec& sl, const SpsSpec& sps, const PpsSpec& pps)
{
    BitWriter w;
    uint32_t nalType = sl.header & 0x1F;
    uint32_t type = sl.sliceType % 5;
    w.Ue(sl.firstMb).Ue(sl.sliceType).Ue(sl.ppsId);
    if (IsHighProfile(sps.profile) && sps.chromaFormat == 3 && sps.separatePlanes)
        w.Bits(0, 2);  // colour_plane_id
    // The SPS sets the width: with log2FrameNumMinus4 at 0 it is 4 bits, so frameNum must stay
    // below 16.
    w.Bits(sl.frameNum, sps.log2FrameNumMinus4 + 4);
    if (!sps.frameMbsOnly) {
        w.Flag(sl.fieldPic);
        if (sl.fieldPic)
            w.Flag(sl.bottomField);
    }
    if (nalType == 5)
        w.Ue(0);
    if (sps.pocType == 0)
        w.Bits(sl.pocLsb, sps.log2PocLsbMinus4 + 4);
    else if (sps.pocType == 1)
        w.Se(sl.deltaPoc);
    if (pps.redundantPicCnt)
        w.Ue(0);
    if (type == 1)
        w.Flag(true);
    if (type == 0 || type == 1) {
        // Overrides the PPS's reference counts, which is why the weight table below holds one
        // entry per list.
        w.Flag(true).Ue(0);  // one active reference per list
        if (type == 1)
            w.Ue(0);
        // One reordering command, then the end marker.
        w.Flag(true).Ue(0).Ue(0).Ue(3);
        if (type == 1)
            w.Flag(false);
    }
    if ((pps.weightedPred && type == 0) || (pps.weightedBipred == 1 && type == 1)) {
        w.Ue(5).Ue(5);
        for (uint32_t list = 0; list < (type == 1 ? 2u : 1u); ++list)
            w.Flag(true).Se(3).Se(-1).Flag(true).Se(1).Se(1).Se(2).Se(-2);
    }
    // These bits are nal_ref_idc; only reference pictures carry marking, and an IDR slice has two
    // flags in place of operations.
    if (sl.header & 0x60) {
        if (nalType == 5)
            w.Flag(false).Flag(false);
        else
            w.Flag(true).Ue(1).Ue(0).Ue(0);  // one marking operation, then the end marker
    }
    if (pps.cabac && type != 2)
        w.Ue(0);
    w.Se(sl.qpDelta);
    if (pps.deblockingControl) {
        w.Ue(sl.disableDeblocking);
        // The offsets are present unless the filter is switched off with 1.
        if (sl.disableDeblocking != 1)
            w.Se(sl.alphaDiv2).Se(sl.betaDiv2);
    }
    w.Bits(0xB5A5, 16);
    w.TrailingBits();
    return w.Bytes();
}

Bytes SpsNal(const SpsSpec& sps)
{
    return vtest::NalUnit(0x67, SpsRbsp(sps));
}

Bytes PpsNal(const PpsSpec& pps)
{
    return vtest::NalUnit(0x68, PpsRbsp(pps));
}

// The header byte serves twice: it starts the NAL unit and tells SliceRbsp which IDR and reference
// fields to write.
Bytes SliceNal(const SliceSpec& slice, const SpsSpec& sps, const PpsSpec& pps)
{
    return vtest::NalUnit(slice.header, SliceRbsp(slice, sps, pps));
}

}  // namespace h264test
