/*
 * Tests how sequence and picture parameter sets are parsed, checked, stored and reported. Most
 * tests change a few fields of a default SpsSpec or PpsSpec, turn it into NAL units and pass them
 * to Analyse, then compare the return code, the exact printed text and the record kept in the
 * stream. Streams hold state between calls, so table tests open one per case, while the test on
 * the active SPS reuses one on purpose. The copy test calls store_parameter_set directly.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "h264/h264_stream.h"
#include "support/diagnostics_capture.h"
#include "h264_builders.h"

namespace {

using namespace h264test;

// Closes the stream when the pointer leaves scope, even if a failed ASSERT returns from the test
// early.
struct StreamDeleter {
    void operator()(H264Stream* s) const { H264_Stream_Close(s); }
};
using StreamPtr = std::unique_ptr<H264Stream, StreamDeleter>;

// The order matters: a PPS is checked against the SPS it names, so the SPS has to come first, and
// the slice follows the sets it is built from.
Bytes IdrFrame(const SpsSpec& sps, const PpsSpec& pps)
{
    return Concat({SpsNal(sps), PpsNal(pps), SliceNal(SliceSpec{}, sps, pps)});
}

TEST(H264Sps, FrameRateFromVuiTiming)
{
    // The expected rate is timeScale / (2 * unitsInTick), rounded down: 60000 / 2002 gives 29 and
    // 1 / 2 gives 0. With 0x80000000 units the doubled value is 2^32, which would wrap to a zero
    // divisor in 32 bits. The last case gives the largest value an int32_t can hold.
    struct Case {
        uint32_t unitsInTick;
        uint32_t timeScale;
        int32_t frameRate;
    };
    const Case cases[] = {
        {1, 50, 25},
        {1001, 60000, 29},
        {1, 1, 0},
        {1, 100, 50},
        {0x80000000u, 0xFFFFFFFFu, 0},  // the doubled tick count needs 33 bits
        {0xFFFFFFFFu, 0xFFFFFFFFu, 0},
        {1, 0xFFFFFFFFu, 0x7FFFFFFF},
    };
    for (const Case& c : cases) {
        SpsSpec sps;
        sps.vui = true;
        sps.timing = true;
        sps.unitsInTick = c.unitsInTick;
        sps.timeScale = c.timeScale;
        StreamPtr stream(H264_Stream_Open());
        Outcome o = Analyse(stream.get(), IdrFrame(sps, PpsSpec{}));
        ASSERT_EQ(o.rc, 0) << o.output;
        EXPECT_EQ(o.info.frameRate, c.frameRate) << c.timeScale << "/" << c.unitsInTick;
    }
}

TEST(H264Sps, VuiWithHrdAndRestrictionIsSkippedToTheEnd)
{
    SpsSpec sps;
    sps.vui = true;
    sps.timing = true;
    sps.hrd = true;
    // The field holds the count less one, so this is 32 CPB specifications, the most that are
    // accepted; 33 are refused in the next test.
    sps.hrdCpbCountMinus1 = 31;
    sps.bitstreamRestriction = true;
    StreamPtr stream(H264_Stream_Open());
    Outcome o = Analyse(stream.get(), IdrFrame(sps, PpsSpec{}));
    EXPECT_EQ(o.rc, 0) << o.output;
    EXPECT_EQ(o.output, "");
    EXPECT_EQ(o.info.frameRate, 25);
    EXPECT_EQ(stream->activeSps.max_num_reorder_frames, 0u);
    // This flag comes after the HRD data in the VUI, so reading it as 1 shows that the HRD part
    // was skipped by the right number of bits. The frame rate could not show that, as timing comes
    // before the HRD.
    EXPECT_EQ(stream->activeSps.bitstream_restriction_flag, 1u);
}

TEST(H264Sps, RejectionsAndDecodeFailures)
{
    struct Case {
        const char* name;
        SpsSpec sps;
        const char* output;
    };
    std::vector<Case> cases;
    // Each case starts from a default SpsSpec that would pass, so the refusal comes from the
    // fields the lambda changes.
    auto add = [&](const char* name, auto change, const char* output) {
        SpsSpec sps;
        change(sps);
        cases.push_back({name, sps, output});
    };
    add("unknown profile", [](SpsSpec& s) { s.profile = 99; }, "Invalid profile: 99\nParse sps fail\n");
    add("4:2:2", [](SpsSpec& s) { s.profile = 100; s.chromaFormat = 2; },
        "Only support 8-bit 4:2:0 format\nParse sps fail\n");
    add("10-bit", [](SpsSpec& s) { s.profile = 110; s.bitDepthLumaMinus8 = 2; },
        "Only support 8-bit 4:2:0 format\nParse sps fail\n");
    add("poc type 3", [](SpsSpec& s) { s.pocType = 3; }, "Invalid poc type(3)\nParse sps fail\n");
    // The minus-one field makes 511 mean 512 macroblocks. The limit is 511, which AcceptedLimits
    // covers with a field value of 510.
    add("512 mbs wide", [](SpsSpec& s) { s.widthMbsMinus1 = 511; }, "Invalid Dimension(512x18)\nParse sps fail\n");
    add("512 map units high", [](SpsSpec& s) { s.heightMapUnitsMinus1 = 511; },
        "Invalid Dimension(22x512)\nParse sps fail\n");
    add("interlaced baseline", [](SpsSpec& s) { s.profile = 66; s.frameMbsOnly = false; },
        "Interlace is not support for BASELINE\nParse sps fail\n");
    add("sps id 32", [](SpsSpec& s) { s.id = 32; }, "Invalid sps id: 32\nParse sps fail\n");
    // A zero tick count would be the divisor of the frame rate, so the whole SPS is refused.
    add("no tick", [](SpsSpec& s) { s.vui = s.timing = true; s.unitsInTick = 0; },
        "sps->num_units_in_tick: 0\ndecode_vui_parameters fail\nParse sps fail\n");
    add("33 CPB specifications", [](SpsSpec& s) { s.vui = s.hrd = true; s.hrdCpbCountMinus1 = 32; },
        "decode_vui_parameters fail\nParse sps fail\n");
    // The field is the bit count less 4, so 13 means 17 bits; 12, for 16 bits, is accepted below.
    add("frame_num of 17 bits", [](SpsSpec& s) { s.log2FrameNumMinus4 = 13; }, "Parse sps fail\n");
    add("poc cycle of 256", [](SpsSpec& s) { s.pocType = 1; s.pocCycle = 256; }, "Parse sps fail\n");
    for (const Case& c : cases) {
        StreamPtr stream(H264_Stream_Open());
        Outcome o = Analyse(stream.get(), SpsNal(c.sps));
        EXPECT_EQ(o.rc, -1) << c.name;
        EXPECT_EQ(o.output, c.output) << c.name;
        // Entry 0 is where a default SPS is stored. It must stay invalid for the id of 32 as well,
        // so an id out of range may not land in another entry.
        EXPECT_FALSE(h264_sps_record(stream.get(), 0)->valid) << c.name;
    }
}

TEST(H264Sps, AcceptedLimits)
{
    struct Case {
        const char* name;
        SpsSpec sps;
    };
    std::vector<Case> cases;
    auto add = [&](const char* name, auto change) {
        SpsSpec sps;
        change(sps);
        cases.push_back({name, sps});
    };
    // The first three cases sit one step inside limits that the test above crosses. The other two
    // are a chroma format and a profile that must not be refused along with their neighbours.
    add("511 mbs wide", [](SpsSpec& s) { s.widthMbsMinus1 = 510; });
    add("poc cycle of 255", [](SpsSpec& s) { s.pocType = 1; s.pocCycle = 255; });
    add("frame_num of 16 bits", [](SpsSpec& s) { s.log2FrameNumMinus4 = 12; });
    add("monochrome high", [](SpsSpec& s) { s.profile = 100; s.chromaFormat = 0; });
    add("extended", [](SpsSpec& s) { s.profile = 88; });
    for (const Case& c : cases) {
        StreamPtr stream(H264_Stream_Open());
        Outcome o = Analyse(stream.get(), SpsNal(c.sps));
        EXPECT_EQ(o.rc, 0) << c.name << o.output;
        EXPECT_EQ(o.output, "") << c.name;
        EXPECT_TRUE(h264_sps_record(stream.get(), 0)->valid) << c.name;
        EXPECT_EQ(o.info.noSps, 0) << c.name;
    }
}

TEST(H264Sps, RejectedSpsEmptiesItsEntryAndKeepsTheActiveOne)
{
    StreamPtr stream(H264_Stream_Open());
    SpsSpec good;
    good.id = 1;
    ASSERT_EQ(Analyse(stream.get(), SpsNal(good)).rc, 0);
    // Keeps the default id 0, so the refused SPS targets a different entry from the good one with
    // id 1. The default PPS also names SPS 0, which is why it fails although an active SPS exists.
    SpsSpec high;
    high.profile = 100;
    high.chromaFormat = 2;
    // The active SPS is still the good one, so the frame goes on to the PPS.
    Outcome o = Analyse(stream.get(), Concat({SpsNal(high), PpsNal(PpsSpec{})}));
    EXPECT_EQ(o.rc, -1);
    EXPECT_EQ(o.output, "Only support 8-bit 4:2:0 format\nSps referenced in pps is invalid\nParse pps fail\n");
    // Comparing the whole record with a zeroed one also catches fields left from the part parsed
    // before the refusal, such as the profile, which a look at valid alone would miss.
    SeqParamSet empty{};
    EXPECT_EQ(std::memcmp(h264_sps_record(stream.get(), 0), &empty, sizeof empty), 0);
    EXPECT_EQ(stream->activeSps.seq_parameter_set_id, 1u);
    EXPECT_TRUE(stream->activeSps.valid);
}

TEST(H264Sps, ScalingMatrixWithFallBackRuleA)
{
    SpsSpec sps;
    sps.profile = 100;
    sps.scalingMatrix = true;
    StreamPtr stream(H264_Stream_Open());
    ASSERT_EQ(Analyse(stream.get(), SpsNal(sps)).rc, 0);
    const SeqParamSet* s = h264_sps_record(stream.get(), 0);
    // List 0 runs from 9 to 24, and list 2 must hold the same values, since a list that is not
    // sent takes over the one before it.
    for (int j = 0; j < 16; ++j) {
        EXPECT_EQ(s->scaling_list_4x4[0][j], 9 + j);
        EXPECT_EQ(s->scaling_list_4x4[2][j], 9 + j);
    }
    // List 3 is the first inter list and has no inter list before it to copy, so under rule A it
    // falls back to the standard's default, which starts with these values and ends with 34.
    const uint8_t interStart[4] = {10, 14, 14, 20};
    EXPECT_EQ(std::memcmp(s->scaling_list_4x4[3], interStart, 4), 0);
    EXPECT_EQ(s->scaling_list_4x4[5][15], 34);
    EXPECT_EQ(s->scaling_list_8x8[0][0], 6);
    EXPECT_EQ(s->scaling_list_8x8[0][63], 42);
    EXPECT_EQ(s->scaling_list_8x8[1][0], 9);
    EXPECT_EQ(s->scaling_list_8x8[1][63], 35);
}

TEST(H264Pps, ScalingMatrixWithFallBackRuleB)
{
    SpsSpec sps;
    sps.profile = 100;
    sps.scalingMatrix = true;
    PpsSpec pps;
    pps.transform8x8 = true;
    pps.scalingMatrix = true;
    StreamPtr stream(H264_Stream_Open());
    ASSERT_EQ(Analyse(stream.get(), Concat({SpsNal(sps), PpsNal(pps)})).rc, 0);
    const PicParamSet* p = h264_pps_record(stream.get(), 0);
    ASSERT_TRUE(p->valid);
    EXPECT_EQ(p->transform_8x8_mode_flag, 1);
    // 24 is 9 + 15, the end of the SPS's own list 0. Rule A would have given the default intra
    // list instead, which ends with 42, so this value tells the two rules apart.
    EXPECT_EQ(p->scaling_list_4x4[0][15], 24);  // from the SPS
    EXPECT_EQ(p->scaling_list_4x4[1][0], 8);    // explicit and flat
    EXPECT_EQ(p->scaling_list_4x4[2][15], 8);   // from the list before
    EXPECT_EQ(p->scaling_list_4x4[3][0], 10);   // the SPS's default inter list
    EXPECT_EQ(p->scaling_list_8x8[0][63], 42);
}

TEST(H264Pps, Checks)
{
    struct Case {
        const char* name;
        uint32_t profile;
        PpsSpec pps;
        int32_t rc;
        const char* output;
    };
    // A PPS can be refused in two ways. Broken syntax or a bad reference gives -1 and "Parse pps
    // fail"; a PPS that parses but breaks a limit or a profile rule gives 0 with only a message.
    // In both, the record must not become valid.
    std::vector<Case> cases;
    auto add = [&](const char* name, uint32_t profile, auto change, int32_t rc, const char* output) {
        PpsSpec pps;
        change(pps);
        cases.push_back({name, profile, pps, rc, output});
    };
    auto none = [](PpsSpec&) {};
    add("pps id 256", 77, [](PpsSpec& p) { p.id = 256; }, -1, "INvalid pps_id\nParse pps fail\n");
    add("sps id 32", 77, [](PpsSpec& p) { p.spsId = 32; }, -1,
        "Invalid sps_id(32) referenced in pps\nParse pps fail\n");
    add("missing sps", 77, [](PpsSpec& p) { p.spsId = 3; }, -1, "Sps referenced in pps is invalid\nParse pps fail\n");
    // The reference fields hold the count less one, so 32 means 33 references; 31 in both lists is
    // the accepted limit.
    add("33 references", 77, [](PpsSpec& p) { p.refL0Minus1 = 32; }, 0, "Invalid reference count(33, 1)\n");
    add("256 references", 77, [](PpsSpec& p) { p.refL1Minus1 = 255; }, 0, "Invalid reference count(1, 256)\n");
    add("32 references", 77, [](PpsSpec& p) { p.refL0Minus1 = p.refL1Minus1 = 31; }, 0, "");
    add("baseline cabac", 66, [](PpsSpec& p) { p.cabac = true; }, 0, "CABAC is not valid for BASELINE\n");
    add("baseline weighted", 66, [](PpsSpec& p) { p.weightedBipred = 1; }, 0,
        "Weighted predition is invalid for BASELINE\n");
    add("baseline 8x8", 66, [](PpsSpec& p) { p.transform8x8 = true; }, 0, "Invalid syntax for BASELINE\n");
    add("baseline second qp", 66, [](PpsSpec& p) { p.secondChromaQp = 2; }, 0, "Invalid syntax for BASELINE\n");
    // The same tool can be allowed in one profile and refused in another: three slice groups pass
    // for profile 66, while two are refused for 77.
    add("baseline slice groups", 66, [](PpsSpec& p) { p.sliceGroupsMinus1 = 2; }, 0, "");
    add("main slice groups", 77, [](PpsSpec& p) { p.sliceGroupsMinus1 = 1; }, 0,
        "Invalid num_slice_groups_minus1(1) for MAIN\n");
    add("main redundant", 77, [](PpsSpec& p) { p.redundantPicCnt = true; }, 0,
        "Invalid redundant_pic_cnt_present(1) for MAIN\n");
    add("main 8x8", 77, [](PpsSpec& p) { p.transform8x8 = true; }, 0, "Invalid syntax for MAIN\n");
    add("main cabac", 77, [](PpsSpec& p) { p.cabac = true; p.weightedPred = true; }, 0, "");
    add("high slice groups", 100, [](PpsSpec& p) { p.sliceGroupsMinus1 = 7; }, 0,
        "Invalid num_slice_groups_minus1(7) for HP\n");
    add("high redundant", 100, [](PpsSpec& p) { p.redundantPicCnt = true; }, 0,
        "Invalid redundant_pic_cnt_present(1) for HP\n");
    add("high 8x8", 100, [](PpsSpec& p) { p.transform8x8 = true; p.scalingMatrix = true; }, 0, "");
    add("extended anything", 88, [](PpsSpec& p) { p.sliceGroupsMinus1 = 3; p.redundantPicCnt = true; }, 0, "");
    // Nine groups fail in parsing, before any profile rule. Eight, in the high profile case above,
    // still parse and are refused only by the profile check.
    add("nine slice groups", 88, [](PpsSpec& p) { p.sliceGroupsMinus1 = 8; }, -1, "Parse pps fail\n");
    add("plain", 77, none, 0, "");
    for (const Case& c : cases) {
        // The PPS rules depend on the profile of the SPS it refers to, so the case's profile goes
        // into the SPS.
        SpsSpec sps;
        sps.profile = c.profile;
        StreamPtr stream(H264_Stream_Open());
        Outcome o = Analyse(stream.get(), Concat({SpsNal(sps), PpsNal(c.pps)}));
        EXPECT_EQ(o.rc, c.rc) << c.name;
        EXPECT_EQ(o.output, c.output) << c.name;
        bool accepted = c.rc == 0 && std::string(c.output).empty();
        EXPECT_EQ(h264_pps_record(stream.get(), c.pps.id)->valid != 0, accepted) << c.name;
    }
}

TEST(H264Pps, EndingBeforeTheExtensionPassesMain)
{
    PpsSpec pps;
    pps.extension = false;
    StreamPtr stream(H264_Stream_Open());
    Outcome o = Analyse(stream.get(), Concat({SpsNal(SpsSpec{}), PpsNal(pps)}));
    EXPECT_EQ(o.rc, 0);
    EXPECT_EQ(o.output, "");
    const PicParamSet* p = h264_pps_record(stream.get(), 0);
    EXPECT_TRUE(p->valid);
    // -1 marks a flag that was not in the stream, as distinct from the 1 read in the rule B test.
    // The main profile check must not take it for an enabled transform.
    EXPECT_EQ(p->transform_8x8_mode_flag, -1);
    // A last byte of 0x80 holds just the stop bit, so the reported length leaves it out. Any other
    // last byte also carries payload bits and is counted.
    Bytes rbsp = PpsRbsp(pps);
    EXPECT_EQ(o.info.ppsLength, static_cast<int32_t>(rbsp.back() == 0x80 ? rbsp.size() - 1 : rbsp.size()));
}

TEST(H264ParameterSetCopy, StoresAndGrows)
{
    StreamPtr stream(H264_Stream_Open());
    // 1500 bytes exceed the 1024 named in the warning, yet must be stored whole. As 7 is odd, the
    // pattern repeats only every 256 bytes, so a shifted copy would show.
    Bytes big(1500);
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<uint8_t>(i * 7);
    vtest::DiagnosticsCapture diagnostics;
    int32_t rc = store_parameter_set(stream.get(), big.data(), 1500, 0);
    EXPECT_EQ(diagnostics.Text(), "WARNING: ps(0) length is greater than 1024 bytes\n");
    EXPECT_EQ(rc, 0);
    ASSERT_EQ(stream->psCopy[0].length, 1500u);
    EXPECT_EQ(std::memcmp(stream->psCopy[0].data.get(), big.data(), 1500), 0);
    // Only slots 0 and 1 exist, so the index is tried just past each end.
    EXPECT_EQ(store_parameter_set(stream.get(), big.data(), 10, 2), -1);
    EXPECT_EQ(store_parameter_set(stream.get(), big.data(), 10, -1), -1);
    EXPECT_EQ(store_parameter_set(stream.get(), big.data(), 1024, 1), 0);
    EXPECT_EQ(stream->psCopy[1].length, 1024u);
}

TEST(H264ParameterSetCopy, ReportCarriesTheRbspUpToTheStopBit)
{
    SpsSpec sps;
    sps.vui = true;
    sps.timing = true;
    PpsSpec pps;
    StreamPtr stream(H264_Stream_Open());
    Outcome o = Analyse(stream.get(), IdrFrame(sps, pps));
    ASSERT_EQ(o.rc, 0) << o.output;
    Bytes spsRbsp = SpsRbsp(sps);
    // The copy is compared with the RBSP, so it must hold neither the NAL header nor emulation
    // bytes.
    size_t spsKept = spsRbsp.back() == 0x80 ? spsRbsp.size() - 1 : spsRbsp.size();
    ASSERT_EQ(o.info.spsLength, static_cast<int32_t>(spsKept));
    EXPECT_EQ(std::memcmp(o.info.spsCopy, spsRbsp.data(), spsKept), 0);
    Bytes ppsRbsp = PpsRbsp(pps);
    size_t ppsKept = ppsRbsp.back() == 0x80 ? ppsRbsp.size() - 1 : ppsRbsp.size();
    ASSERT_EQ(o.info.ppsLength, static_cast<int32_t>(ppsKept));
    EXPECT_EQ(std::memcmp(o.info.ppsCopy, ppsRbsp.data(), ppsKept), 0);
}

}  // namespace
