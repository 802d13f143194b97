/*
 * Builds small H.264 byte streams from SPS, PPS and slice descriptions, hands them to the analyser
 * one frame at a time and checks the return code, the picture information and the exact diagnostic
 * text. A stream remembers parameter sets and the last frame_num between frames, so a test either
 * continues on one stream to check that memory or calls SetUp for a new one. Slices are written
 * with the same parameter sets the stream was given, because these decide which header fields
 * exist and how wide they are.
 */
#include <gtest/gtest.h>

#include <memory>

#include "h264/h264_stream.h"
#include "support/diagnostics_capture.h"
#include "h264_builders.h"

namespace {

using namespace h264test;

// unique_ptr skips the deleter for a null pointer, so an empty StreamPtr never causes the NULL
// Pointer diagnostic of H264_Stream_Close.
struct StreamDeleter {
    void operator()(H264Stream* s) const { H264_Stream_Close(s); }
};
using StreamPtr = std::unique_ptr<H264Stream, StreamDeleter>;

// Header 0x41 means nal_ref_idc 2 and unit type 1, a coded slice of a non-IDR picture; slice type
// 5 is P. Tests that need another reference level replace the header afterwards.
SliceSpec NonIdr(uint32_t frameNum, uint32_t firstMb = 0, uint32_t sliceType = 5)
{
    SliceSpec s;
    s.header = 0x41;
    s.frameNum = frameNum;
    s.firstMb = firstMb;
    s.sliceType = sliceType;
    return s;
}

class H264Frames : public testing::Test {
protected:
    // Also called from inside tests to begin again with an empty stream; the old one is closed by
    // reset. It leaves sps_ and pps_ as they are, so a test may change them first.
    void SetUp() override { stream_.reset(H264_Stream_Open()); }

    // The order matters: a PPS is refused while the SPS it names is unknown, and a slice needs
    // both.
    Bytes Idr(const SliceSpec& slice = SliceSpec{}) const
    {
        return Concat({SpsNal(sps_), PpsNal(pps_), SliceNal(slice, sps_, pps_)});
    }
    // Uses the current sps_ and pps_. Changing them after the stream received them would write
    // headers that the stream reads with other field widths.
    Bytes Slice(const SliceSpec& slice) const { return SliceNal(slice, sps_, pps_); }
    // Keeps the stream's state, so consecutive calls act as consecutive frames of one stream.
    Outcome Run(const Bytes& frame) { return Analyse(stream_.get(), frame); }

    SpsSpec sps_;
    PpsSpec pps_;
    StreamPtr stream_;
};

TEST_F(H264Frames, GeometryAfterCropping)
{
    struct Case {
        const char* name;
        bool frameMbsOnly;
        uint32_t heightMapUnitsMinus1;
        uint32_t cropBottom;
        uint32_t cropRight;
        int32_t height;
        int32_t width;
    };
    // Progressive: 68 map units of 16 lines give 1088, less 4 × 2 cropped lines gives 1080.
    // Interlaced: 34 units of 32 lines give the same 1088, and the crop unit doubles to 4 lines,
    // so 2 × 4 = 8. On the right, 4 × 2 = 8 columns leave 1912 of 1920.
    const Case cases[] = {
        {"progressive 1080", true, 67, 4, 0, 1080, 1920},
        {"interlaced 1080", false, 33, 2, 0, 1080, 1920},
        {"uncropped", true, 67, 0, 0, 1088, 1920},
        {"cropped right", true, 67, 4, 4, 1080, 1912},
    };
    for (const Case& c : cases) {
        sps_ = SpsSpec{};
        sps_.widthMbsMinus1 = 119;
        sps_.frameMbsOnly = c.frameMbsOnly;
        sps_.heightMapUnitsMinus1 = c.heightMapUnitsMinus1;
        sps_.cropBottom = c.cropBottom;
        sps_.cropRight = c.cropRight;
        sps_.maxRefFrames = 3;
        // A new stream for each case, so no SPS of the case before is left.
        SetUp();
        Outcome o = Run(Idr());
        ASSERT_EQ(o.rc, 0) << c.name << o.output;
        EXPECT_EQ(o.output, "") << c.name;
        EXPECT_EQ(o.info.width, c.width) << c.name;
        EXPECT_EQ(o.info.height, c.height) << c.name;
        // The coded size stays that of whole macroblocks, 120 × 16 by 68 × 16, whatever the
        // cropping.
        EXPECT_EQ(o.info.codedPicWidth, 1920) << c.name;
        EXPECT_EQ(o.info.codedPicHeight, 1088) << c.name;
        EXPECT_EQ(o.info.noSps, 0) << c.name;
        EXPECT_EQ(o.info.maxNumRefFrames, 3) << c.name;
        // 3 stands for a whole frame; single fields report 1 for top and 2 for bottom.
        EXPECT_EQ(o.info.pictureStructure, 3) << c.name;
        EXPECT_EQ(o.info.frameRate, 0) << c.name;
    }
}

TEST_F(H264Frames, FieldPicturesReportTheirStructure)
{
    // The slice header holds the field flags only when the SPS allows more than frame macroblocks.
    sps_.frameMbsOnly = false;
    SliceSpec top;
    top.fieldPic = true;
    Outcome first = Run(Idr(top));
    ASSERT_EQ(first.rc, 0) << first.output;
    EXPECT_EQ(first.info.pictureStructure, 1);
    SliceSpec bottom = NonIdr(1);
    bottom.fieldPic = true;
    bottom.bottomField = true;
    Outcome second = Run(Slice(bottom));
    ASSERT_EQ(second.rc, 0) << second.output;
    EXPECT_EQ(second.info.pictureStructure, 2);
    // This frame brought no SPS of its own and was read with the stored one.
    EXPECT_EQ(second.info.noSps, 1);
}

// Chroma formats above 4:2:0 and samples wider than 8 bits are refused,
// unless the stream is asked to take every format; the picture size counts
// the cropping in the format's chroma samples (luma samples without chroma).
TEST_F(H264Frames, EveryFormatWhenAsked)
{
    struct Case {
        const char* name;
        uint32_t chromaFormat;
        bool separatePlanes;
        uint32_t bitDepthLumaMinus8;
        bool refused;           // without being asked
        int32_t width, height;  // 352 x 288 cropped by 2 on the right and at the bottom
    };
    // One crop unit is one chroma sample: 4:4:4 takes 2 × 1 off both sides, 4:2:2 takes 2 × 2
    // columns but 2 × 1 lines, 4:2:0 takes 2 × 2 of both, giving 352 - 4 = 348 and 288 - 4 = 284.
    // Monochrome counts in luma samples and is accepted without being asked.
    const Case cases[] = {
        {"4:4:4", 3, false, 0, true, 350, 286},
        {"4:4:4 in separate planes", 3, true, 0, true, 350, 286},
        {"4:2:2", 2, false, 0, true, 348, 286},
        {"10-bit 4:2:0", 1, false, 2, true, 348, 284},
        {"monochrome", 0, false, 0, false, 350, 286},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sps_ = SpsSpec{};
        // The SPS carries chroma format and bit depths only for the high profiles, of which 244 is
        // one.
        sps_.profile = 244;
        sps_.chromaFormat = c.chromaFormat;
        sps_.separatePlanes = c.separatePlanes;
        sps_.bitDepthLumaMinus8 = c.bitDepthLumaMinus8;
        sps_.cropRight = 2;
        sps_.cropBottom = 2;
        SetUp();
        const Outcome plain = Run(Idr());
        EXPECT_EQ(plain.rc, c.refused ? -1 : 0);
        EXPECT_EQ(plain.output.find("Only support 8-bit 4:2:0 format") != std::string::npos, c.refused) << plain.output;
        // The request belongs to one stream, so a new one is opened and asked before it sees its
        // first SPS.
        SetUp();
        H264_Stream_AcceptAllFormats(stream_.get());
        const Outcome taken = Run(Idr());
        ASSERT_EQ(taken.rc, 0) << taken.output;
        EXPECT_EQ(taken.output, "");
        EXPECT_EQ(taken.info.width, c.width);
        EXPECT_EQ(taken.info.height, c.height);
        // A second picture reads its slice header past the colour plane.
        SliceSpec second = NonIdr(1);
        // The POC field lies behind the colour plane and frame_num. If the plane's two bits were
        // not skipped, the value read here would not be 6.
        second.pocLsb = 6;
        const Outcome next = Run(Slice(second));
        EXPECT_EQ(next.rc, 0) << next.output;
        EXPECT_EQ(next.output, "");
        EXPECT_EQ(next.info.picOrderCnt, 6);
    }
}

TEST_F(H264Frames, SliceWithoutAnySpsFailsSilently)
{
    // The PPS names an SPS the stream never received and fails with two lines; the slice behind it
    // adds none.
    Outcome o = Run(Concat({PpsNal(pps_), Slice(NonIdr(1))}));
    EXPECT_EQ(o.rc, -1);
    EXPECT_EQ(o.output, "Sps referenced in pps is invalid\nParse pps fail\n");
    Outcome bare = Run(Slice(NonIdr(1)));
    EXPECT_EQ(bare.rc, -1);
    EXPECT_EQ(bare.output, "");
    // The header checks still speak before the silent failure.
    SliceSpec unreferenced;
    // 0x05 is an IDR unit with nal_ref_idc 0, which the header check refuses before any parameter
    // set is looked up.
    unreferenced.header = 0x05;
    Outcome idr = Run(Slice(unreferenced));
    EXPECT_EQ(idr.rc, -1);
    EXPECT_EQ(idr.output, "IDR nal with nal_ref_idc(0)\nParse Nal fail\n");
}

TEST_F(H264Frames, DataPartitionWithoutAnySpsIsPassedOver)
{
    // Only coded slices (types 1 and 5) need an accepted SPS.
    Outcome o = Run(Bytes{0, 0, 0, 1, 0x02, 0x80, 0x11, 0x22});
    EXPECT_EQ(o.rc, 0) << o.output;
    EXPECT_EQ(o.output, "");
}

TEST_F(H264Frames, TrailingZeroBytesAfterTheLastUnitAreNotRead)
{
    // trailing_zero_8bits may end a byte stream; they are no part of the RBSP.
    const Bytes plain = Concat({SpsNal(sps_), PpsNal(pps_)});
    for (size_t zeros : {0, 1, 2, 3, 5}) {
        SCOPED_TRACE(zeros);
        // Each length gets its own stream, so nothing stored from the previous round can hide a
        // difference.
        StreamPtr fresh(H264_Stream_Open());
        Bytes frame = plain;
        frame.resize(frame.size() + zeros, 0);
        Outcome o = Analyse(fresh.get(), frame);
        EXPECT_EQ(o.rc, 0) << o.output;
        EXPECT_EQ(o.output, "");
        // The PPS is the last unit, so zeros wrongly taken as part of it would lengthen it. The
        // temporary stream lives to the end of the statement, long enough for the call.
        EXPECT_EQ(o.info.ppsLength, Analyse(StreamPtr(H264_Stream_Open()).get(), plain).info.ppsLength);
    }
}

TEST_F(H264Frames, SeparateColourPlanesDoNotOutliveTheirSps)
{
    // A 4:4:4 SPS with separate colour planes, then the same id as 4:2:0: the
    // flag is inferred 0 again, so chroma weights are read and the slice passes.
    SpsSpec planes = sps_;
    planes.profile = 44;
    planes.chromaFormat = 3;
    planes.separatePlanes = true;
    PpsSpec weighted = pps_;
    // The weight table has chroma entries only when chroma is coded with luma. A leftover plane
    // flag would skip them and shift every field behind the table, so the P slice below would be
    // misread.
    weighted.weightedPred = true;
    SliceSpec p = NonIdr(1);
    p.header = 0x61;
    ASSERT_EQ(Run(Concat({SpsNal(planes), PpsNal(pps_)})).rc, 0);
    SpsSpec high = sps_;
    high.profile = 100;
    Outcome o = Run(Concat({SpsNal(high), PpsNal(weighted), SliceNal(SliceSpec{}, high, weighted)}));
    EXPECT_EQ(o.rc, 0) << o.output;
    // Checks the stored flag itself, beside the slice that depends on it.
    EXPECT_EQ(stream_->activeSps.separate_colour_plane_flag, 0u);
    Outcome next = Run(SliceNal(p, high, weighted));
    EXPECT_EQ(next.rc, 0) << next.output;
}

TEST_F(H264Frames, ScanStopsAndFailures)
{
    // frame_num 0 with first macroblock 3 continues the IDR picture; frame_num 1 with macroblock 0
    // begins another one.
    SliceSpec second = NonIdr(0, 3);
    SliceSpec nextPicture = NonIdr(1, 0);
    SliceSpec idrPart = SliceSpec{};
    idrPart.firstMb = 5;
    struct Case {
        const char* name;
        std::vector<Bytes> tail;  // units after the IDR frame
        int32_t rc;
        const char* output;
        int stopUnit;             // index in tail of the unit that ends the frame, -1 when none
    };
    // A unit that belongs to the next picture is reported but ends the scan with result 0, as the
    // picture before it is complete. A mix of IDR and non-IDR slices or a broken unit header fails
    // the whole frame. A second IDR slice and an SEI pass without a word.
    const Case cases[] = {
        {"idr then non-idr", {Slice(second)}, -1, "Frame containing both idr and non-idr\n", -1},
        {"second idr slice", {Slice(idrPart)}, 0, "", -1},
        {"second picture", {Slice(nextPicture)}, 0, "Unexpected more data in current frame\n", 0},
        {"sps after the picture", {SpsNal(sps_)}, 0, "nal_unit_type (7) should precede the VCL NAL\n", 0},
        {"pps after the picture", {PpsNal(pps_)}, 0, "nal_unit_type (8) should precede the VCL NAL\n", 0},
        {"delimiter after the picture", {{0, 0, 0, 1, 0x09, 0xF0}}, 0,
         "nal_unit_type (9) should precede the VCL NAL\n", 0},
        {"sei after the picture", {{0, 0, 0, 1, 0x06, 0x05, 0x01, 0x00, 0x80}}, 0, "", -1},
        {"bad header after the picture", {{0, 0, 0, 1, 0x82, 0x11}}, -1,
         "forbidden_zero_bit (0) and  nal_unit_type(2)\nParse Nal fail\n", -1},
    };
    for (const Case& c : cases) {
        // A new stream, because the failing cases and the second picture would otherwise leave
        // their state to the next case.
        SetUp();
        Bytes frame = Idr();
        size_t stopAt = 0;
        for (size_t k = 0; k < c.tail.size(); ++k) {
            if (static_cast<int>(k) == c.stopUnit)
                stopAt = frame.size() + 1;  // the three-byte start code of a four-byte one
            vtest::Append(&frame, c.tail[k]);
        }
        Outcome o = Run(frame);
        EXPECT_EQ(o.rc, c.rc) << c.name;
        EXPECT_EQ(o.output, c.output) << c.name;
        if (c.rc == 0) {
            // With no ending unit the scan stops three bytes before the end of the data; otherwise
            // it stops at the start code of the unit that ended it.
            int32_t scanEnd = c.stopUnit >= 0 ? static_cast<int32_t>(stopAt) : static_cast<int32_t>(frame.size() - 3);
            EXPECT_EQ(o.info.scanEnd, scanEnd) << c.name;
            EXPECT_EQ(o.info.width, 352) << c.name;
        }
    }
}

TEST_F(H264Frames, SliceHeaderChecks)
{
    struct Case {
        const char* name;
        uint8_t header;
        uint32_t sliceType;
        uint32_t ppsId;
        const char* output;
    };
    // Types 5 to 9 repeat 0 to 4, so 7 and 2 are both I. The number in "not supported" is not the
    // one sent: 3 is reported as 6 and 9 as 5. PPS ids run from 0 to 255, so 256 is out of range
    // while 4 is merely unknown.
    const Case cases[] = {
        {"I in IDR", 0x65, 7, 0, ""},
        {"I in IDR, type 2", 0x65, 2, 0, ""},
        {"P in IDR", 0x65, 5, 0, "IDR Nal containing Non-IDR slice\nParse slice header fail\n"},
        {"B in IDR", 0x65, 1, 0, "IDR Nal containing Non-IDR slice\nParse slice header fail\n"},
        {"SP", 0x61, 3, 0, "slice_type(6) not supported\nParse slice header fail\n"},
        {"SI", 0x61, 9, 0, "slice_type(5) not supported\nParse slice header fail\n"},
        {"type 10", 0x61, 10, 0, "slice type too large\nParse slice header fail\n"},
        {"pps id 256", 0x65, 7, 256, "pps_id out of range\nParse slice header fail\n"},
        {"unknown pps", 0x65, 7, 4, "PPS referenced in slice header is invalid\nParse slice header fail\n"},
    };
    for (const Case& c : cases) {
        SetUp();
        SliceSpec slice;
        slice.header = c.header;
        slice.sliceType = c.sliceType;
        slice.ppsId = c.ppsId;
        Outcome o = Run(Idr(slice));
        // An empty expected text means success; every refusal here has a text.
        EXPECT_EQ(o.rc, c.output[0] ? -1 : 0) << c.name;
        EXPECT_EQ(o.output, c.output) << c.name;
    }
}

TEST_F(H264Frames, PredictedAndBipredictedSlicesReadToTheQp)
{
    // Weighted prediction puts a weight table into P and B headers, and CABAC adds one more field.
    // All of it lies before the QP delta, so a mistake in any of these shifts the QP.
    pps_.weightedPred = true;
    pps_.weightedBipred = 1;
    pps_.cabac = true;
    ASSERT_EQ(Run(Idr()).rc, 0);
    struct Case {
        const char* name;
        uint8_t header;
        uint32_t sliceType;
        uint32_t frameNum;
    };
    // The low five bits of each header are unit type 1; the bits above give nal_ref_idc 2, 0, 1
    // and 0. Only reference pictures carry the reference marking fields, so both ways through the
    // header are covered for P and B.
    const Case cases[] = {
        {"reference P", 0x41, 5, 1},
        {"non-reference B", 0x01, 6, 2},
        {"reference B", 0x21, 1, 2},
        {"non-reference P", 0x01, 0, 3},
    };
    for (const Case& c : cases) {
        SliceSpec slice = NonIdr(c.frameNum, 0, c.sliceType);
        slice.header = c.header;
        // A QP delta beyond the range shows that the header was read up to its QP field.
        slice.qpDelta = 26;
        // The refused slice still counts for frame_num, and the good one then repeats the same
        // number, which is allowed.
        Outcome bad = Run(Slice(slice));
        EXPECT_EQ(bad.output, "QP out of range\nParse slice header fail\n") << c.name;
        // 26 - 3 = 23 lies inside the range.
        slice.qpDelta = -3;
        Outcome good = Run(Slice(slice));
        EXPECT_EQ(good.rc, 0) << c.name << good.output;
        EXPECT_EQ(good.output, "") << c.name;
    }
}

TEST_F(H264Frames, QpAndDeblockingRanges)
{
    struct Case {
        int32_t qpDelta;
        uint32_t disable;
        int32_t alphaDiv2;
        int32_t betaDiv2;
        const char* output;
    };
    // The start value is 26, so deltas 25 and -26 reach 51 and 0, and one step further fails.
    // Offsets are sent halved: 6 means 12, the limit, and 7 means 14. The message names both
    // offsets even when only one is wrong. With deblocking disabled by 1 no offsets are in the
    // header; with 2 they are.
    const Case cases[] = {
        {25, 0, 0, 0, ""},
        {26, 0, 0, 0, "QP out of range\nParse slice header fail\n"},
        {-26, 0, 0, 0, ""},
        {-27, 0, 0, 0, "QP out of range\nParse slice header fail\n"},
        {0, 0, 6, -6, ""},
        {0, 0, 7, 2, "Invalid slice_alpha_c0_offset(14), slice_beta_offset(4)\nParse slice header fail\n"},
        {0, 2, 0, -7, "Invalid slice_alpha_c0_offset(0), slice_beta_offset(-14)\nParse slice header fail\n"},
        {0, 1, 0, 0, ""},
    };
    for (const Case& c : cases) {
        SetUp();
        SliceSpec slice;
        slice.qpDelta = c.qpDelta;
        slice.disableDeblocking = c.disable;
        slice.alphaDiv2 = c.alphaDiv2;
        slice.betaDiv2 = c.betaDiv2;
        Outcome o = Run(Idr(slice));
        EXPECT_EQ(o.rc, c.output[0] ? -1 : 0) << c.qpDelta << " " << c.alphaDiv2;
        EXPECT_EQ(o.output, c.output) << c.qpDelta << " " << c.alphaDiv2;
    }
}

// Samples wider than 8 bits extend the QP range below zero by six a bit:
// pic_init_qp 26 and the delta give the slice QP.
TEST_F(H264Frames, QpRangeFollowsTheBitDepth)
{
    struct Case {
        uint32_t bitDepthLumaMinus8;
        int32_t qpDelta;
        bool accepted;
    };
    // The lower end is 26 - 38 = -12 for 10 bits and 26 - 62 = -36 for 14 bits; one less fails.
    const Case cases[] = {
        {0, -26, true}, {0, -27, false},   // 8 bits: 0 to 51
        {2, -38, true}, {2, -39, false},   // 10 bits: -12 to 51
        {6, -62, true}, {6, -63, false},   // 14 bits: -36 to 51
        {2, 25, true},  {2, 26, false},    // the top stays at 51
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "depth " << c.bitDepthLumaMinus8 + 8 << " delta " << c.qpDelta);
        sps_ = SpsSpec{};
        // The profile makes the SPS carry bit depths. The 14-bit case is accepted under it as
        // well, so the depth is not held to the profile's own limit.
        sps_.profile = 110;
        sps_.bitDepthLumaMinus8 = c.bitDepthLumaMinus8;
        SetUp();
        // Without this the deeper samples would be refused for their format, and the QP check
        // would not be what the case shows.
        H264_Stream_AcceptAllFormats(stream_.get());
        SliceSpec slice;
        slice.qpDelta = c.qpDelta;
        const Outcome o = Run(Idr(slice));
        EXPECT_EQ(o.rc, c.accepted ? 0 : -1);
        EXPECT_EQ(o.output, c.accepted ? "" : "QP out of range\nParse slice header fail\n");
    }
}

// Values past 4:4:4 and 14 bits are refused even when every format is taken.
TEST_F(H264Frames, FormatBeyondTheStandardIsRefused)
{
    // 3, for 4:4:4, is the highest chroma format. The SPS alone is sent, so the refusal comes from
    // parsing it and not from a slice.
    sps_.profile = 244;
    sps_.chromaFormat = 4;
    SetUp();
    H264_Stream_AcceptAllFormats(stream_.get());
    const Outcome chroma = Run(Concat({SpsNal(sps_)}));
    EXPECT_EQ(chroma.rc, -1);
    EXPECT_EQ(chroma.output, "Invalid format: chroma_format_idc(4), bit depth 8/8\nParse sps fail\n");
    // Set back to 4:2:0 so that only the luma depth, 7 + 8 = 15 bits, is out of range.
    sps_.chromaFormat = 1;
    sps_.bitDepthLumaMinus8 = 7;
    SetUp();
    H264_Stream_AcceptAllFormats(stream_.get());
    const Outcome depth = Run(Concat({SpsNal(sps_)}));
    EXPECT_EQ(depth.rc, -1);
    EXPECT_EQ(depth.output, "Invalid format: chroma_format_idc(1), bit depth 15/8\nParse sps fail\n");
}

// Decoding may start, or start again, at an intra picture that is no IDR: on
// a fresh stream any frame_num passes, and so does an I picture after a gap;
// a P picture after a gap still fails.
TEST_F(H264Frames, FrameNumGapsAtRandomAccessPictures)
{
    // sliceTypes and frameNums run in parallel, one entry per picture.
    struct Case {
        const char* name;
        bool afterIdr;              // an IDR with frame_num 0 comes first
        std::vector<uint32_t> sliceTypes;  // 7 I, 5 P, 6 B
        std::vector<uint32_t> frameNums;
        int failsAt;
    };
    const Case cases[] = {
        {"fresh stream at a recovery point", false, {7, 5, 6}, {9, 10, 11}, -1},
        {"fresh stream at a P picture", false, {5, 5}, {9, 10}, -1},
        {"I picture after a gap", true, {5, 7, 5}, {1, 9, 10}, -1},
        {"P picture after a gap", true, {5, 5}, {1, 9}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sps_ = SpsSpec{};
        SetUp();
        if (c.afterIdr)
            ASSERT_EQ(Run(Idr()).rc, 0);
        for (size_t k = 0; k < c.frameNums.size(); ++k) {
            SliceSpec slice = NonIdr(c.frameNums[k], 0, c.sliceTypes[k]);
            const Bytes unit = Slice(slice);
            // A stream that had no IDR gets its parameter sets with the first picture; later
            // pictures rely on the stored ones.
            const Outcome o = Run(k == 0 && !c.afterIdr ? Concat({SpsNal(sps_), PpsNal(pps_), unit}) : unit);
            const bool fails = static_cast<int>(k) == c.failsAt;
            EXPECT_EQ(o.rc, fails ? -1 : 0) << k << o.output;
            if (fails) {
                EXPECT_EQ(o.output, "ERROR: frame_num start from " + std::to_string(c.frameNums[k]) +
                                        ", prev_frame_num(" + std::to_string(c.frameNums[k - 1]) +
                                        ")\nParse slice header fail\n");
                // Pictures after the expected failure are not part of the case.
                break;
            }
            EXPECT_EQ(o.output, "");
        }
    }
}

TEST_F(H264Frames, FrameNumContinuity)
{
    struct Case {
        const char* name;
        bool gaps;
        std::vector<uint32_t> sequence;  // frame_num of the P frames after an IDR with frame_num 0
        int failsAt;                     // index of the first failing frame, -1 when none
    };
    // A frame_num may repeat, rise by one or return to 0, even from 4. A jump from 3 to 5, a step
    // from 3 to 2 and 15 followed by 1 fail. When the SPS allows gaps, even 1, 5, 2 passes.
    const Case cases[] = {
        {"steps of one", false, {1, 2, 3, 3, 4, 0}, -1},
        {"skip ahead", false, {1, 2, 3, 5}, 3},
        {"step back", false, {1, 2, 3, 2}, 3},
        {"wrap", false, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 0}, -1},
        {"stay at the top", false, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 15, 0}, -1},
        {"past the top", false, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 1}, 15},
        {"gaps allowed", true, {1, 5, 2}, -1},
    };
    for (const Case& c : cases) {
        sps_ = SpsSpec{};
        sps_.gapsAllowed = c.gaps;
        SetUp();
        ASSERT_EQ(Run(Idr()).rc, 0) << c.name;
        for (size_t k = 0; k < c.sequence.size(); ++k) {
            Outcome o = Run(Slice(NonIdr(c.sequence[k])));
            // Before the first P frame the previous number is the 0 of the IDR.
            uint32_t prev = k ? c.sequence[k - 1] : 0;
            if (static_cast<int>(k) == c.failsAt) {
                EXPECT_EQ(o.rc, -1) << c.name;
                EXPECT_EQ(o.output, "ERROR: frame_num start from " + std::to_string(c.sequence[k]) +
                                        ", prev_frame_num(" + std::to_string(prev) + ")\nParse slice header fail\n")
                    << c.name;
                break;
            }
            EXPECT_EQ(o.rc, 0) << c.name << " frame " << k << o.output;
        }
    }
}

// The refused 5 becomes the previous number, so 6 follows it. If the stream still held 0, one gap
// would make every later frame fail too.
TEST_F(H264Frames, FailedFrameNumStillBecomesThePrevious)
{
    ASSERT_EQ(Run(Idr()).rc, 0);
    EXPECT_EQ(Run(Slice(NonIdr(5))).rc, -1);
    Outcome o = Run(Slice(NonIdr(6)));
    EXPECT_EQ(o.rc, 0) << o.output;
}

TEST_F(H264Frames, ParameterSetsCarryOverBetweenFrames)
{
    Outcome first = Run(Idr());
    ASSERT_EQ(first.rc, 0);
    Outcome second = Run(Slice(NonIdr(1)));
    ASSERT_EQ(second.rc, 0) << second.output;
    // Set because the frame has no SPS; size and SPS length still come from the one stored with
    // the first frame.
    EXPECT_EQ(second.info.noSps, 1);
    EXPECT_EQ(second.info.width, 352);
    EXPECT_EQ(second.info.height, 288);
    EXPECT_EQ(second.info.spsLength, first.info.spsLength);
}

TEST_F(H264Frames, SliceNamingAnErasedSpsFails)
{
    ASSERT_EQ(Run(Idr()).rc, 0);
    // The refused SPS takes the place of the accepted one, so the slice cannot fall back on the
    // old data. The PPS is still found, and the error comes from the SPS it names.
    SpsSpec bad;
    bad.profile = 99;
    Outcome o = Run(Concat({SpsNal(bad), Slice(NonIdr(1))}));
    EXPECT_EQ(o.rc, -1);
    EXPECT_EQ(o.output, "Invalid profile: 99\nnon existing SPS referenced\nParse slice header fail\n");
}

TEST_F(H264Frames, GeometryComesFromTheSpsTheSliceActivates)
{
    SpsSpec other;
    other.id = 1;
    other.widthMbsMinus1 = 39;
    other.heightMapUnitsMinus1 = 29;
    // SPS 0 is decoded last, yet the slice's PPS names SPS 1.
    PpsSpec pps;
    pps.spsId = 1;
    // The size must come by way of the slice's PPS: 40 × 16 = 640 by 30 × 16 = 480. Taking the SPS
    // decoded last would give 352 by 288. The slice is written with the same pair it will be read
    // with.
    Outcome o = Run(Concat({SpsNal(other), PpsNal(pps), SpsNal(sps_), SliceNal(SliceSpec{}, other, pps)}));
    ASSERT_EQ(o.rc, 0) << o.output;
    EXPECT_EQ(o.info.width, 640);
    EXPECT_EQ(o.info.height, 480);
    EXPECT_EQ(o.info.codedPicWidth, 640);
}

TEST_F(H264Frames, TruncatedUnitsFailWithoutReadingPastTheFrame)
{
    Bytes full = Idr();
    for (size_t cut = 1; cut < full.size(); ++cut) {
        SetUp();
        // A copy of exactly cut bytes, so a read beyond the frame also leaves the vector. A cut
        // may succeed or fail; only the scan end is bounded.
        Bytes part(full.begin(), full.begin() + static_cast<long>(cut));
        Outcome o = Run(part);
        if (o.rc == 0) {
            EXPECT_LE(o.info.scanEnd, static_cast<int32_t>(cut));
        }
    }
    // Shows that the frame is good when whole, so the cuts are what the loop tests.
    SetUp();
    EXPECT_EQ(Run(full).rc, 0);
}

TEST_F(H264Frames, EmulationPreventionInsideTheSliceHeader)
{
    // A zero frame_num of 16 bits and a zero POC LSB of 8 bits make 00 00 00
    // in the middle of the header, before its QP field.
    sps_.log2FrameNumMinus4 = 12;
    // The fields are 12 + 4 = 16 and 4 + 4 = 8 bits wide.
    sps_.log2PocLsbMinus4 = 4;
    ASSERT_EQ(Run(Idr()).rc, 0);
    // The IDR frame needed no work buffer; it is allocated once a slice contains an emulation
    // byte.
    EXPECT_EQ(stream_->work.data, nullptr);
    // 26 + 30 = 56 must be refused and 26 + 2 = 28 accepted, so the QP is read from its right
    // place after the inserted 03 is removed.
    for (int32_t qpDelta : {30, 2}) {
        SliceSpec slice = NonIdr(0);
        slice.qpDelta = qpDelta;
        Bytes unit = Slice(slice);
        bool hasEmulation = false;
        for (size_t i = 0; i + 2 < unit.size(); ++i)
            hasEmulation |= unit[i] == 0 && unit[i + 1] == 0 && unit[i + 2] == 3;
        // Guards the test itself: without a 00 00 03 in the unit the checks below would prove
        // nothing about its removal.
        ASSERT_TRUE(hasEmulation);
        Outcome o = Run(unit);
        EXPECT_EQ(o.rc, qpDelta == 30 ? -1 : 0) << o.output;
        EXPECT_EQ(o.output, qpDelta == 30 ? "QP out of range\nParse slice header fail\n" : "");
        EXPECT_NE(stream_->work.data, nullptr);
    }
}

TEST(H264Api, NullArguments)
{
    std::unique_ptr<H264Stream, StreamDeleter> stream(H264_Stream_Open());
    // The frame pointer is valid but its data is null, which the fourth case expects to be refused
    // like a null argument.
    H264Frame frame{nullptr, 4};
    H264PictureInfo info{};
    // A marker: 77 must still be there at the end, so refused calls leave the caller's structure
    // untouched.
    info.width = 77;
    struct Case {
        H264Stream* stream;
        const H264Frame* frame;
        H264PictureInfo* info;
    };
    const Case cases[] = {{nullptr, &frame, &info}, {stream.get(), nullptr, &info}, {stream.get(), &frame, nullptr},
                          {stream.get(), &frame, &info}};
    for (const Case& c : cases) {
        // A new capture for each case, so the text belongs to this call alone.
        vtest::DiagnosticsCapture diagnostics;
        EXPECT_EQ(H264_Stream_GetPictureInfo(c.stream, c.frame, c.info), -1);
        const std::string& out = diagnostics.Text();
        EXPECT_NE(out.find(": Error: NULL Pointer\n"), std::string::npos) << out;
        // The message has a prefix before the colon, and it must not contain a directory path.
        EXPECT_EQ(out.find('/'), std::string::npos) << out;
    }
    EXPECT_EQ(info.width, 77);
    vtest::DiagnosticsCapture diagnostics;
    // Closing a null stream only reports it, and the test goes on.
    H264_Stream_Close(nullptr);
    EXPECT_NE(diagnostics.Text().find("Error: NULL Pointer"), std::string::npos);
}

TEST(H264Api, FreshStreamTouchesNoTableAndNoWorkBuffer)
{
    std::unique_ptr<H264Stream, StreamDeleter> stream(H264_Stream_Open());
    ASSERT_TRUE(stream);
    EXPECT_EQ(stream->spsTouched, 0u);
    EXPECT_EQ(stream->work.data, nullptr);
    EXPECT_EQ(stream->psCopy[0].capacity, 1024u);
    // Looking up an id that was never stored gives a record marked as not valid rather than a null
    // pointer, so callers test the flag.
    EXPECT_FALSE(h264_sps_record(stream.get(), 5)->valid);
    EXPECT_FALSE(h264_pps_record(stream.get(), 200)->valid);
}

}  // namespace
