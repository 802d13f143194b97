// Hand-built parameter sets and slices: what the analysis reads from sound
// ones, and the reason it gives for each kind of damage.
#include <gtest/gtest.h>

#include "h265/h265_stream.h"
#include "support/bit_writer.h"
#include "support/diagnostics_capture.h"

namespace {

using vtest::BitWriter;
using Bytes = std::vector<uint8_t>;

// Wraps a payload as a complete unit: four-byte start code, then a header with layer 0 and
// temporal id 0. Type 33 gives the header bytes 0x42 0x01.
Bytes Unit(uint8_t type, const BitWriter& rbsp)
{
    Bytes out = {0, 0, 0, 1, static_cast<uint8_t>(type << 1), 1};
    // The payloads hold long runs of zeros that could be taken for start codes, so they are
    // escaped after all bits are written.
    const Bytes escaped = vtest::AddEmulationPrevention(rbsp.Bytes());
    out.insert(out.end(), escaped.begin(), escaped.end());
    return out;
}

// Writes the general part, 96 bits, then the sub-layer part. The reader finds the fields after it
// only by skipping exactly what the flags announce.
void PutProfileTierLevel(BitWriter& w, uint32_t maxSubLayersMinus1, bool subLayerInfo)
{
    w.Bits(0, 2).Bits(0, 1).Bits(1, 5).Bits(0x60000000, 32).Bits(0x9000, 16).Bits(0, 32).Bits(93, 8);
    // Two flags per sub-layer say whether profile and level follow. All flags come before the
    // first sub-layer's data.
    for (uint32_t i = 0; i < maxSubLayersMinus1; ++i)
        w.Flag(subLayerInfo).Flag(subLayerInfo);
    // Unused sub-layer slots are padded up to eight: with 2 sub-layers, 4 flag bits and 12 zero
    // bits make 16.
    if (maxSubLayersMinus1 > 0)
        w.Bits(0, 2 * (8 - maxSubLayersMinus1));
    // Each announced sub-layer takes 88 profile bits and 8 level bits.
    for (uint32_t i = 0; i < maxSubLayersMinus1 && subLayerInfo; ++i)
        w.Bits(0x01600000, 32).Bits(0, 32).Bits(0, 24).Bits(90, 8);
}

// The defaults describe a sound 4:2:0, 8-bit stream at 25 frames a second, showing 1080 of its
// 1088 coded lines. Tests change just the fields they are about.
struct SpsFields {
    uint32_t maxSubLayersMinus1 = 0;
    bool subLayerInfo = false;
    uint32_t spsId = 0;
    uint32_t chroma = 1;
    uint32_t width = 1920;
    uint32_t height = 1088;
    uint32_t cropBottom = 4;  // in crop units
    uint32_t bitDepthMinus8 = 0;
    uint32_t log2PocLsbMinus4 = 0;  // 16 order counts
    uint32_t shortTermSets = 1;
    bool predictedSet = false;      // a second set predicted from the first
    uint32_t negativePics = 1;
    uint32_t timeScale = 25;
    uint32_t unitsInTick = 1;
};

// Writes the fields in syntax order without checking them, so that out-of-range values reach the
// analysis as given.
Bytes Sps(const SpsFields& f)
{
    BitWriter w;
    w.Bits(0, 4).Bits(f.maxSubLayersMinus1, 3).Flag(true);
    PutProfileTierLevel(w, f.maxSubLayersMinus1, f.subLayerInfo);
    w.Ue(f.spsId).Ue(f.chroma);
    // The separate colour plane flag exists only for chroma format 3.
    if (f.chroma == 3)
        w.Flag(false);
    // Crop offsets are present only when the flag is set, in the order left, right, top, bottom.
    w.Ue(f.width).Ue(f.height).Flag(f.cropBottom != 0);
    if (f.cropBottom != 0)
        w.Ue(0).Ue(0).Ue(0).Ue(f.cropBottom);
    w.Ue(f.bitDepthMinus8).Ue(f.bitDepthMinus8).Ue(f.log2PocLsbMinus4).Flag(true);
    // The flag just written says that ordering information is given for each sub-layer, so the
    // loop includes the upper bound: a value of 0 still writes one entry.
    for (uint32_t i = 0; i <= f.maxSubLayersMinus1; ++i)
        w.Ue(4).Ue(0).Ue(0);
    w.Ue(0).Ue(2).Ue(0).Ue(3).Ue(1).Ue(1);  // block and transform sizes
    w.Flag(false).Flag(false).Flag(true).Flag(false);  // scaling lists, AMP, SAO, PCM
    // The predicted set counts as one more set, so the announced number matches what follows.
    w.Ue(f.shortTermSets + (f.predictedSet ? 1 : 0));
    for (uint32_t i = 0; i < f.shortTermSets; ++i) {
        // The first set has no prediction flag, as there is nothing before it to predict from.
        if (i > 0)
            w.Flag(false);
        w.Ue(f.negativePics).Ue(0);
        // The cap bounds the output for large counts and stays above the 17 entries that the
        // damage test needs.
        for (uint32_t j = 0; j < f.negativePics && j < 32; ++j)
            w.Ue(0).Flag(true);
    }
    // The number of entry flags in a predicted set depends on the size of the set before it. This
    // pattern goes with the default of one negative picture; changing negativePics needs a
    // different one.
    if (f.predictedSet)
        w.Flag(true).Flag(false).Ue(0).Flag(true).Flag(false).Flag(true);  // three entries, two used
    w.Flag(false).Flag(true).Flag(true);  // long-term, temporal MVP, smoothing
    w.Flag(true);                         // VUI
    w.Flag(false).Flag(false).Flag(false).Flag(false).Flag(false).Flag(false).Flag(false).Flag(false);
    // The tick length comes before the time scale. Their quotient is the frame rate: 30000 over
    // 1001 has the whole part 29.
    w.Flag(true).Bits(f.unitsInTick, 32).Bits(f.timeScale, 32).Flag(false).Flag(false).Flag(false);
    w.Flag(false).TrailingBits();
    return Unit(33, w);
}

// The 16 reserved bits must all be ones; the parameter lets a test break just this rule.
Bytes Vps(uint32_t reserved = 0xFFFF)
{
    BitWriter w;
    w.Bits(0, 4).Bits(3, 2).Bits(0, 6).Bits(0, 3).Flag(true).Bits(reserved, 16);
    PutProfileTierLevel(w, 0, false);
    w.Flag(false).TrailingBits();
    return Unit(32, w);
}

// Always refers to SPS 0. Dependent slices, the output flag and extra slice header bits are all
// off, which is why Slice can write the slice type directly after the PPS id.
Bytes Pps(uint32_t ppsId = 0)
{
    BitWriter w;
    w.Ue(ppsId).Ue(0).Flag(false).Flag(false).Bits(0, 3).Flag(false).Flag(false).TrailingBits();
    return Unit(34, w);
}

// The first slice of a picture: an IDR (type 19) or a trailing picture
// (type 1) with the order count's low bits.
Bytes Slice(uint8_t type, uint32_t pocLsb, uint32_t pocBits = 4, uint32_t ppsId = 0)
{
    BitWriter w;
    w.Flag(true);
    // Types 16 to 23 are random access pictures and carry one extra flag before the PPS id.
    if (type >= 16 && type <= 23)
        w.Flag(false);
    w.Ue(ppsId).Ue(type == 19 ? 2 : 1);
    // IDR pictures have no order count bits. For the others pocBits must equal log2PocLsbMinus4 +
    // 4, which is 4 by default, or the reader takes the wrong width.
    if (type != 19 && type != 20)
        w.Bits(pocLsb, pocBits);
    w.Bits(0x5A5A, 16).TrailingBits();
    return Unit(type, w);
}

// The sets precede the slice because the slice names a PPS and the PPS names an SPS. The SPS comes
// from the caller, so a damaged one can sit among sound neighbours.
Bytes Picture(const Bytes& sps, uint8_t type = 19, uint32_t pocLsb = 0)
{
    Bytes out = Vps();
    for (const Bytes& part : {sps, Pps(), Slice(type, pocLsb)})
        out.insert(out.end(), part.begin(), part.end());
    return out;
}

int32_t Describe(CH265Stream& stream, const Bytes& bytes, H265PictureInfo* info)
{
    return stream.DescribeAccessUnit(bytes.data(), bytes.size(), info);
}

TEST(H265ParameterSets, SizeRateAndDepthOfSoundSets)
{
    struct Case {
        const char* what;
        SpsFields fields;
        uint32_t width, height, rate, bitDepth;
    };
    SpsFields c422;
    c422.chroma = 2;  // the crop unit is one line
    SpsFields subLayers;
    subLayers.maxSubLayersMinus1 = 2;
    subLayers.subLayerInfo = true;
    SpsFields predicted;
    predicted.predictedSet = true;
    SpsFields ntsc;
    ntsc.timeScale = 30000;
    ntsc.unitsInTick = 1001;
    ntsc.bitDepthMinus8 = 2;
    const Case cases[] = {
        // 1088 coded lines, four crop units of two lines off the bottom.
        {"4:2:0 crop", SpsFields{}, 1920, 1080, 25, 8},
        {"4:2:2 crop", c422, 1920, 1084, 25, 8},
        // Sub-layer profile and level fields are passed over.
        {"sub-layers", subLayers, 1920, 1080, 25, 8},
        // An inter-predicted reference set does not lose the fields after it.
        {"predicted set", predicted, 1920, 1080, 25, 8},
        // 30000/1001 gives its whole part, the fraction beside it; 10-bit samples.
        {"NTSC rate", ntsc, 1920, 1080, 29, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CH265Stream stream;
        H265PictureInfo info;
        ASSERT_EQ(Describe(stream, Picture(Sps(c.fields)), &info), H265_OK);
        EXPECT_EQ(info.width, c.width);
        EXPECT_EQ(info.height, c.height);
        // The same for every case, as the window trims only the displayed height.
        EXPECT_EQ(info.codedHeight, 1088u);
        EXPECT_EQ(info.frameRate, c.rate);
        EXPECT_EQ(info.timeScale, c.fields.timeScale);
        EXPECT_EQ(info.numUnitsInTick, c.fields.unitsInTick);
        EXPECT_EQ(info.bitDepthLuma, c.bitDepth);
        EXPECT_TRUE(info.keyFrame);
        EXPECT_TRUE(info.parameterSets);
    }
}

TEST(H265ParameterSets, DamagedSetsFailWithTheirReason)
{
    struct Case {
        const char* what;
        Bytes picture;
        const char* reason;
    };
    // Most of these sit just past a limit: ids end at 15, chroma formats at 3, the low order bits
    // at 13 + 4 = 17 instead of 16, sets at 64 and references at 16.
    SpsFields spsId, chroma, width, crop, depth, poc, sets, pics;
    spsId.spsId = 16;
    chroma.chroma = 4;
    width.width = 0;
    crop.cropBottom = 544;  // 1088 lines cropped away
    depth.bitDepthMinus8 = 9;
    poc.log2PocLsbMinus4 = 13;
    sets.shortTermSets = 65;
    pics.negativePics = 17;
    Bytes cut = Sps(SpsFields{});
    // Start code and header take 6 bytes, leaving 6 for a payload whose general profile fields
    // alone need 12.
    cut.resize(12);  // ends inside the general profile fields
    Bytes badVps = Vps(0x1234);
    for (const Bytes& part : {Sps(SpsFields{}), Pps(), Slice(19, 0)})
        badVps.insert(badVps.end(), part.begin(), part.end());
    Bytes badPps = Vps();
    for (const Bytes& part : {Sps(SpsFields{}), Pps(64), Slice(19, 0)})
        badPps.insert(badPps.end(), part.begin(), part.end());
    // The sets are sound, but the slice names PPS 5 while only PPS 0 is given.
    Bytes missingPps = Vps();
    for (const Bytes& part : {Sps(SpsFields{}), Pps(), Slice(19, 0, 4, 5)})
        missingPps.insert(missingPps.end(), part.begin(), part.end());
    const Case cases[] = {
        {"SPS id 16", Picture(Sps(spsId)), "SPS id out of range"},
        {"chroma_format_idc 4", Picture(Sps(chroma)), "chroma_format_idc out of range"},
        {"width 0", Picture(Sps(width)), "picture size out of range"},
        {"window larger than the picture", Picture(Sps(crop)), "conformance window leaves no picture"},
        {"17-bit samples", Picture(Sps(depth)), "bit depth out of range"},
        {"order count of 2^17", Picture(Sps(poc)), "log2_max_pic_order_cnt_lsb out of range"},
        {"65 reference sets", Picture(Sps(sets)), "num_short_term_ref_pic_sets out of range"},
        {"17 earlier references", Picture(Sps(pics)), "short-term reference picture set out of range"},
        {"SPS cut short", Picture(cut), "profile_tier_level"},
        {"VPS reserved bits", badVps, "VPS reserved bits"},
        {"PPS id 64", badPps, "PPS id out of range"},
        {"slice naming a PPS never given", missingPps, "slice refers to a PPS that was not given"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        vtest::DiagnosticsCapture diagnostics;
        CH265Stream stream;
        H265PictureInfo info;
        EXPECT_EQ(Describe(stream, c.picture, &info), H265_FAILED);
        // A search limited to position 0 can match only at the start, so this tests for the prefix
        // and fails on empty text too.
        EXPECT_EQ(diagnostics.Text().rfind("H.265: ", 0), 0u) << diagnostics.Text();
        EXPECT_NE(diagnostics.Text().find(c.reason), std::string::npos) << diagnostics.Text();
    }
}

// Having no sets at all is not damage, unlike a slice that names a missing PPS after other sets
// were given: the result differs from H265_FAILED and nothing is reported.
TEST(H265ParameterSets, SlicesBeforeAnySetAreNoPictureAndSilent)
{
    vtest::DiagnosticsCapture diagnostics;
    CH265Stream stream;
    H265PictureInfo info;
    EXPECT_EQ(Describe(stream, Slice(1, 3), &info), H265_NO_PICTURE);
    EXPECT_EQ(diagnostics.Text(), "");
}

TEST(H265ParameterSets, OrderCountsCarryAcrossTheLowBitsWrap)
{
    CH265Stream stream;
    H265PictureInfo info;
    // Only this unit brings parameter sets. The bare slices below depend on the same stream object
    // keeping them, and on their order, since each count builds on the previous one.
    ASSERT_EQ(Describe(stream, Picture(Sps(SpsFields{})), &info), H265_OK);
    EXPECT_EQ(info.picOrderCnt, 0);
    // 16 order counts: 8, 15, then 1 is 17 and 9 is 25; an IDR starts at 0.
    const std::pair<uint8_t, int32_t> pictures[][2] = {
        {{1, 8}, {1, 8}}, {{1, 15}, {1, 15}}, {{1, 1}, {1, 17}}, {{1, 9}, {1, 25}}, {{19, 0}, {19, 0}}};
    // The first pair is what gets coded, the second what is expected. From 15 to 1 the low bits
    // fall by 14, more than half of 16, so 16 is added. From 1 to 9 they rise by exactly 8, which
    // is not more than half, so the high part stays.
    for (const auto& p : pictures) {
        SCOPED_TRACE(std::to_string(p[1].second));
        ASSERT_EQ(Describe(stream, Slice(p[0].first, static_cast<uint32_t>(p[0].second)), &info), H265_OK);
        EXPECT_EQ(info.picOrderCnt, p[1].second);
        EXPECT_EQ(info.keyFrame, p[0].first == 19);
    }
}

}  // namespace
