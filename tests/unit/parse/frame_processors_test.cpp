/*
 * Checks how encoded video is described: which encoding it is, whether a frame is a key frame, and
 * its picture size and rate. Headers written bit by bit let single fields change, while streams
 * made by ffmpeg confirm the readers on real data. Several tests start from a record with odd
 * values, which tells a field the processor leaves alone from one it sets. For H.264, one
 * processor used for a whole series is compared with a new stream per frame, because nothing may
 * carry over between frames.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "h264/h264_parser.h"
#include "parse/processors/detect_video_encoding.h"
#include "parse/processors/encoding11_processor.h"
#include "parse/processors/h264_processor.h"
#include "parse/processors/mpeg4_processor.h"
#include "support/bit_writer.h"
#include "support/diagnostics_capture.h"
#include "support/h264_units.h"
#include "support/media.h"

namespace vtest {
namespace {

// The search runs from the front and stops at the first header that settles the encoding. An SPS
// is known by the low five bits of its header byte, so 0x67 and 0x27 are both type 7. Code 0xB3 is
// shared by MPEG-1 and MPEG-2 sequences and the MPEG-4 group of VOPs, so the next start code
// decides: 0xB5 gives MPEG-2, 0xB8 gives MPEG-1, and 0xB6 or none at all gives no detection.
TEST(DetectVideoEncoding, FirstHeaderDecides)
{
    struct Case {
        const char* name;
        Bytes bytes;
        int32_t expected;
    };
    const Case cases[] = {
        {"visual object sequence", {0, 0, 1, 0xB0, 1, 0}, DETECTED_MPEG4},
        {"sequence parameter set", {0, 0, 0, 1, 0x67, 0x4D}, DETECTED_H264},
        {"IDR slice without SPS", {0, 0, 1, 0x65, 0x88, 0x80}, DETECTED_NONE},
        {"SPS after other data", {0x12, 0, 0, 1, 0x09, 0x10, 0, 0, 1, 0x27, 0x42}, DETECTED_H264},
        {"sequence header before an SPS-like code", {0, 0, 1, 0xB0, 0, 0, 1, 0x67}, DETECTED_MPEG4},
        {"start code as the last bytes", {0x55, 0, 0, 1}, DETECTED_NONE},
        // MPEG-2 video: its slice 07 would pass for an SPS
        {"MPEG-2 sequence header and extension", {0, 0, 1, 0xB3, 0x14, 0, 0, 0, 1, 0xB5, 0, 0, 1, 0x07}, DETECTED_MPEG2_VIDEO},
        {"MPEG-1 sequence header and group", {0, 0, 1, 0xB3, 0x14, 0, 0, 0, 1, 0xB8, 0, 0, 1, 0x07}, DETECTED_MPEG1_VIDEO},
        {"MPEG-4 group of VOPs, then a VOP", {0, 0, 1, 0xB3, 0x10, 0, 0, 1, 0xB6, 0x10}, DETECTED_NONE},
        {"sequence header as the last start code", {0, 0, 1, 0xB3, 0x14, 0, 0, 0}, DETECTED_NONE},
        {"shorter than four bytes", {0, 0, 1}, DETECTED_NONE},
        {"no bytes", {}, DETECTED_NONE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DetectVideoEncoding(c.bytes.data(), static_cast<uint32_t>(c.bytes.size())), c.expected);
    }
    // With a length of 8 it is the pointer, not the size, that must be refused.
    EXPECT_EQ(DetectVideoEncoding(nullptr, 8), DETECTED_NONE);
}

struct KindCase {
    const char* name;
    Bytes bytes;
    int32_t expected;
};

// One processor serves the whole table, so a kind must not depend on the frames asked about before
// it.
void ExpectKinds(CFrameProcessor* processor, const std::vector<KindCase>& cases)
{
    for (const KindCase& c : cases) {
        SCOPED_TRACE(c.name);
        // An exact-size copy, so that a read past the bytes is caught.
        const Bytes copy = c.bytes;
        EXPECT_EQ(processor->GetFrameKind(copy.data(), static_cast<uint32_t>(copy.size())), c.expected);
    }
}

TEST(H264Processor, FrameKind)
{
    // The SPS marks a key frame, not the IDR slice: 0x65 alone stays unknown, while a slice of
    // type 1, as in 0x41 or 0x21, means predicted. As for the position limit, 6 bytes allow starts
    // up to 6 - 5 = 1, so a start code at 1 is found and one at 2 is not.
    CH264Processor processor;
    EXPECT_EQ(processor.GetEncoding(), ENC_H264);
    ExpectKinds(&processor, {
        {"delimiter passed over, then SPS", {0, 0, 0, 1, 0x09, 0x10, 0, 0, 0, 1, 0x67, 0x4D, 0}, FRAME_KIND_KEY},
        {"non-IDR slice", {0, 0, 0, 1, 0x41, 0x9A, 0}, FRAME_KIND_PREDICTED},
        {"IDR slice alone", {0, 0, 0, 1, 0x65, 0x88, 0x80}, FRAME_KIND_UNKNOWN},
        {"SEI then slice", {0, 0, 1, 0x06, 5, 1, 0x80, 0, 0, 1, 0x21, 0xE0, 0}, FRAME_KIND_PREDICTED},
        // the header byte would be the last byte: positions end at length - 5
        {"SPS header as second-to-last byte", {0x11, 0, 0, 1, 0x67, 0}, FRAME_KIND_KEY},
        {"SPS header as the last byte", {0x11, 0x11, 0, 0, 1, 0x67}, FRAME_KIND_UNKNOWN},
        {"four bytes", {0, 0, 1, 0x67}, FRAME_KIND_UNKNOWN},
        {"no bytes", {}, FRAME_KIND_UNKNOWN},
    });
}

TEST(Mpeg4Processor, FrameKind)
{
    // The first code of interest decides, so a VOP ahead of 0xB0 makes the frame predicted. Unlike
    // in the H.264 search, the code may be the very last byte, as in the four bytes of video
    // object 1.
    CMpeg4Processor processor;
    EXPECT_EQ(processor.GetEncoding(), ENC_MPEG4);
    ExpectKinds(&processor, {
        {"visual object sequence", {0, 0, 1, 0xB0, 1}, FRAME_KIND_KEY},
        {"video object 0", {0x22, 0, 0, 1, 0x00}, FRAME_KIND_KEY},
        {"video object 1", {0, 0, 1, 0x01}, FRAME_KIND_KEY},
        {"video object 2 is not looked for", {0, 0, 1, 0x02, 0, 0, 1, 0xB6}, FRAME_KIND_PREDICTED},
        {"VOP first", {0, 0, 1, 0xB6, 0x50, 0, 0, 1, 0xB0}, FRAME_KIND_PREDICTED},
        {"group of VOP then VOP", {0, 0, 1, 0xB3, 0, 0, 0, 0, 1, 0xB6}, FRAME_KIND_PREDICTED},
        {"no start code", {1, 2, 3, 4, 5}, FRAME_KIND_UNKNOWN},
        {"no bytes", {}, FRAME_KIND_UNKNOWN},
    });
}

TEST(Encoding11Processor, FrameKind)
{
    // None of these answers is unknown: data without a usable start code counts as predicted, and
    // so does a bare 00 00 01 1C, which is too short to be searched.
    CEncoding11Processor processor;
    EXPECT_EQ(processor.GetEncoding(), ENC_VIDEO_11);
    ExpectKinds(&processor, {
        {"sequence header unit 0x1C", {0, 0, 1, 0x1C, 0, 0}, FRAME_KIND_KEY},
        {"sequence header unit 0x5D (two-byte header)", {0, 0, 0, 1, 0x5D, 0x01, 0}, FRAME_KIND_KEY},
        {"other unit", {0, 0, 1, 0x04, 0, 0}, FRAME_KIND_PREDICTED},
        {"no start code", {0x1C, 1, 2, 3, 4}, FRAME_KIND_PREDICTED},
        {"too short for a start code", {0, 0, 1, 0x1C}, FRAME_KIND_PREDICTED},
    });
}

// The header sequence of an MPEG-4 Part 2 key frame, up to the video object
// layer's size fields.
struct VolFields {
    bool sequenceHeader = true;
    bool visualObject = true;
    uint32_t visualObjectType = 1;
    uint32_t verid = 0;  // 0: no object layer identifier
    uint32_t aspect = 1;
    bool volControl = false;
    bool vbv = false;
    // 0 is rectangular, the one shape for which VolHeaders writes a width and height; 1 is binary,
    // 2 binary only and 3 grayscale.
    uint32_t shape = 0;
    uint32_t resolution = 25;
    bool fixedRate = true;
    uint32_t increment = 1;
    uint32_t incrementBits = 0;  // 0: as many as the resolution needs
    uint32_t width = 352;
    uint32_t height = 288;
    // Puts a VOP ahead of the headers, which makes GetPictureInfo fail.
    bool vopFirst = false;
};

// The increment field is just wide enough for resolution - 1, and at least one bit. 25 gives 24,
// which takes 5 bits; 30000 gives 29999, which takes 15. The test for 0 keeps the subtraction from
// wrapping.
uint32_t BitsFor(uint32_t resolution)
{
    uint32_t bits = 0;
    for (uint32_t v = resolution ? resolution - 1 : 0; v; v >>= 1)
        ++bits;
    return bits ? bits : 1;
}

// Writes a 0 and then 1s up to the byte boundary. The 0 is written even when the data is already
// aligned, which then adds a whole byte 0x7F.
void AlignWithStuffing(BitWriter* w)
{
    w->Bits(0, 1);
    while (w->BitCount() % 8)
        w->Bits(1, 1);
}

// Writes the fields in the order a reader must take them. Optional fields shift everything behind
// them, so one bit misjudged gives a wrong rate or size. Start codes must begin on a byte
// boundary, hence the stuffing after the visual object and after the layer.
Bytes VolHeaders(const VolFields& s)
{
    BitWriter w;
    if (s.vopFirst)
        w.Bits(0x1B6, 32).Bits(0x5A, 8);
    if (s.sequenceHeader)
        w.Bits(0x1B0, 32).Bits(0xF5, 8);
    if (s.visualObject) {
        w.Bits(0x1B5, 32).Flag(false).Bits(s.visualObjectType, 4).Flag(false);
        AlignWithStuffing(&w);
    }
    w.Bits(0x100, 32);
    w.Bits(0x120, 32).Flag(false).Bits(1, 8);
    w.Flag(s.verid != 0);
    if (s.verid)
        w.Bits(s.verid, 4).Bits(1, 3);
    w.Bits(s.aspect, 4);
    // Aspect 15 means that the ratio is written out, here as 12 to 11, which adds 16 bits.
    if (s.aspect == 15)
        w.Bits(12, 8).Bits(11, 8);
    w.Flag(s.volControl);
    if (s.volControl) {
        w.Bits(1, 2).Flag(true).Flag(s.vbv);
        // A reader has to pass over exactly these 79 bits. With every third bit set, a wrong count
        // is likely to show in the fields that follow.
        if (s.vbv)
            for (int i = 0; i < 79; ++i)
                w.Flag(i % 3 == 0);
    }
    w.Bits(s.shape, 2);
    // Grayscale shape has four more bits when the layer states a version other than 1; a layer
    // without an identifier counts as version 1.
    if (s.shape == 3 && s.verid != 1 && s.verid != 0)
        w.Bits(0, 4);
    w.Flag(true).Bits(s.resolution, 16).Flag(true).Flag(s.fixedRate);
    if (s.fixedRate)
        w.Bits(s.increment, s.incrementBits ? s.incrementBits : BitsFor(s.resolution));
    // For other shapes the stuffing comes next, so a reader that went on would take it for a
    // width.
    if (s.shape == 0)
        w.Flag(true).Bits(s.width, 13).Flag(true).Bits(s.height, 13).Flag(true).Flag(false).Flag(true);
    AlignWithStuffing(&w);
    Bytes out = w.Bytes();
    // The VOP that follows in a key frame.
    Append(&out, {0, 0, 1, 0xB6, 0x10, 0x20});
    return out;
}

TEST(Mpeg4Processor, PictureInfoFromTheVideoObjectLayer)
{
    struct Case {
        const char* name;
        VolFields vol;
        int32_t result;
        uint32_t frameRate, width, height;  // the record starts as 7, 8, 9
    };
    // Applies one change to the default fields, so each row shows just what differs from a 352 x
    // 288 layer at 25.
    const auto vol = [](auto change) {
        VolFields s;
        change(s);
        return s;
    };
    // The rate is resolution / increment, rounded down: 30000 / 1001 gives 29 and 0 / 1 gives 0.
    // Without a fixed rate, or with an increment of 0 that cannot divide, it is 25. The last two
    // rows pin the order of writing: the rate is stored before the shape is judged, so a failure
    // can leave a new rate beside the old 8 x 9.
    const Case cases[] = {
        {"resolution 25, increment 1", VolFields{}, 0, 25, 352, 288},
        {"no fixed rate gives 25", vol([](VolFields& s) { s.fixedRate = false; s.resolution = 30; }), 0, 25, 352, 288},
        {"30000 / 1001 gives 29", vol([](VolFields& s) { s.resolution = 30000; s.increment = 1001; }), 0, 29, 352,
         288},
        {"increment 0 gives 25", vol([](VolFields& s) { s.increment = 0; }), 0, 25, 352, 288},
        {"resolution 0 reads a 1-bit increment",
         vol([](VolFields& s) { s.resolution = 0; s.increment = 1; s.incrementBits = 1; }), 0, 0, 352, 288},
        {"resolution 1 reads a 1-bit increment", vol([](VolFields& s) { s.resolution = 1; s.increment = 1; }), 0, 1,
         352, 288},
        {"layer identifier, extended aspect, VBV parameters", vol([](VolFields& s) {
             s.verid = 2; s.aspect = 15; s.volControl = true; s.vbv = true; s.width = 1280; s.height = 720;
         }), 0, 25, 1280, 720},
        {"no sequence or visual object header", vol([](VolFields& s) { s.sequenceHeader = s.visualObject = false; }),
         0, 25, 352, 288},
        {"visual object of another type fails", vol([](VolFields& s) { s.visualObjectType = 2; }), -1, 7, 8, 9},
        {"VOP before the layer fails", vol([](VolFields& s) { s.vopFirst = true; }), -1, 7, 8, 9},
        {"binary shape fails after the rate", vol([](VolFields& s) { s.shape = 1; s.resolution = 15; }), -1, 15, 8, 9},
        {"grayscale shape fails after the rate", vol([](VolFields& s) { s.shape = 3; s.verid = 2; }), -1, 25, 8, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes frame = VolHeaders(c.vol);
        FrameInfo record{};
        record.frameRate = 7;
        record.width = 8;
        record.height = 9;
        CMpeg4Processor processor;
        EXPECT_EQ(processor.GetPictureInfo(frame.data(), static_cast<uint32_t>(frame.size()), &record), c.result);
        EXPECT_EQ(record.frameRate, c.frameRate);
        EXPECT_EQ(record.width, c.width);
        EXPECT_EQ(record.height, c.height);
    }
}

TEST(Mpeg4Processor, BinaryOnlyShapeLayerIsPassedForALaterRectangularOne)
{
    VolFields binary;
    binary.shape = 2;
    binary.resolution = 10;
    Bytes frame = VolHeaders(binary);
    // The 6 bytes are the VOP that VolHeaders appends. Left in, it would stand ahead of the
    // rectangular layer and make the call fail.
    frame.resize(frame.size() - 6);  // without its VOP
    VolFields rectangular;
    rectangular.sequenceHeader = rectangular.visualObject = false;
    rectangular.width = 176;
    rectangular.height = 144;
    Append(&frame, VolHeaders(rectangular));
    FrameInfo record{};
    CMpeg4Processor processor;
    EXPECT_EQ(processor.GetPictureInfo(frame.data(), static_cast<uint32_t>(frame.size()), &record), 0);
    EXPECT_EQ(record.width, 176u);
    EXPECT_EQ(record.height, 144u);
    // 25 and not 10: the rate, too, comes from the rectangular layer.
    EXPECT_EQ(record.frameRate, 25u);
}

// Every prefix of a key frame: the reads stay inside the bytes (an exact-size
// copy each time), and a cut layer header fails instead of reporting a size.
TEST(Mpeg4Processor, TruncatedHeadersNeverReadPastTheBytes)
{
    const Bytes full = VolHeaders(VolFields{});
    const size_t sizeEnd = full.size() - 6;  // the size fields end in the byte before the VOP
    for (size_t n = 0; n < full.size(); ++n) {
        SCOPED_TRACE(n);
        const Bytes cut(full.begin(), full.begin() + static_cast<long>(n));
        FrameInfo record{};
        CMpeg4Processor processor;
        const int32_t result = processor.GetPictureInfo(cut.data(), static_cast<uint32_t>(cut.size()), &record);
        // With the default fields the whole is 34 bytes and sizeEnd is 28, the last of which is
        // stuffing, as the layer's fields fill their bytes exactly. Cuts of up to 26 bytes lose
        // part of the height and must fail. From 27 on the sizes are complete, so success is
        // allowed, but then only with the right width.
        if (n + 1 < sizeEnd) {
            EXPECT_EQ(result, -1);
            EXPECT_EQ(record.width, 0u);
        }
        if (result == 0) {
            EXPECT_EQ(record.width, 352u);
        }
    }
}

TEST(Mpeg4Processor, RealStreamKeyFrame)
{
    const Bytes stream = MakeMpeg4(320, 240, 25, 3, 3);
    ASSERT_FALSE(stream.empty()) << "ffmpeg did not make the MPEG-4 input";
    CMpeg4Processor processor;
    FrameInfo record{};
    EXPECT_EQ(processor.GetFrameKind(stream.data(), static_cast<uint32_t>(stream.size())), FRAME_KIND_KEY);
    // The first 100 bytes must suffice, because the headers stand at the front of the key frame.
    EXPECT_EQ(processor.GetPictureInfo(stream.data(), 100, &record), 0);
    EXPECT_EQ(record.width, 320u);
    EXPECT_EQ(record.height, 240u);
    EXPECT_EQ(record.frameRate, 25u);
}

// Takes macroblock counts less one: w = 119 stands for 120 x 16 = 1920 pixels. An odd unit header
// such as 0x5D gets a second header byte, which a reader must step over to reach the fields.
// Without a start code the unit header is byte 0.
Bytes Encoding11Header(uint8_t unitHeader, uint32_t w, uint32_t h, bool startCode = true)
{
    BitWriter bits;
    bits.Bits(0x42, 8).Bits(0x17, 8).Ue(3).Bits(2, 2).Ue(0).Ue(5).Ue(w).Ue(h).TrailingBits();
    Bytes out;
    if (startCode)
        out = {0, 0, 0, 1};
    out.push_back(unitHeader);
    if (unitHeader & 1)
        out.push_back(0x01);
    Append(&out, bits.Bytes());
    return out;
}

TEST(Encoding11Processor, PictureInfo)
{
    struct Case {
        const char* name;
        Bytes bytes;
        uint32_t width, height;  // the record starts as 11 x 12
    };
    // 68 macroblock rows are 1088 lines and 46 are 736, yet 1080 and 720 are expected, so these
    // heights are not the plain product. 36 rows stay at 576.
    const Case cases[] = {
        {"120 x 68 macroblocks is 1920 x 1080", Encoding11Header(0x1C, 119, 67), 1920, 1080},
        {"80 x 46 macroblocks is 1280 x 720", Encoding11Header(0x1C, 79, 45), 1280, 720},
        {"44 x 36 macroblocks", Encoding11Header(0x1C, 43, 35), 704, 576},
        {"two-byte unit header", Encoding11Header(0x5D, 21, 17), 352, 288},
        {"header at the first byte", Encoding11Header(0x1C, 21, 17, false), 352, 288},
        {"cut inside the sizes keeps the record", [] {
             Bytes b = Encoding11Header(0x1C, 119, 67);
             b.resize(b.size() - 2);
             return b;
         }(), 11, 12},
        {"no bytes keeps the record", {}, 11, 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CEncoding11Processor processor;
        FrameInfo record{};
        record.width = 11;
        record.height = 12;
        // The result is 0 even for cut or empty data, so a failure shows only in a size that has
        // not changed. The rate is filled in all the same.
        EXPECT_EQ(processor.GetPictureInfo(c.bytes.data(), static_cast<uint32_t>(c.bytes.size()), &record), 0);
        EXPECT_EQ(record.width, c.width);
        EXPECT_EQ(record.height, c.height);
        EXPECT_EQ(record.frameRate, 25u);
    }
    CEncoding11Processor processor;
    FrameInfo record{};
    // A rate of 0 counts as not set, which is why the records above receive 25.
    record.frameRate = 12;
    const Bytes header = Encoding11Header(0x1C, 21, 17);
    processor.GetPictureInfo(header.data(), static_cast<uint32_t>(header.size()), &record);
    EXPECT_EQ(record.frameRate, 12u) << "a rate already set stays";
}

// Lets unique_ptr close the stream when OnFreshStream returns; it is not called for a null stream.
struct StreamDeleter {
    void operator()(H264Stream* s) const { H264_Stream_Close(s); }
};

// What one frame gives on a stream of its own, opened and closed around it.
struct FreshResult {
    int32_t result;
    FrameInfo record;
    std::string printed;
};

// Builds the reference for the processor, with the same defaults: a failure gives 0 x 0, and a
// missing rate becomes 25.
FreshResult OnFreshStream(const Bytes& frame)
{
    FreshResult out{};
    // Starts before the stream is opened, so messages from opening are caught as well. The text is
    // taken while the stream is still open.
    DiagnosticsCapture diagnostics;
    std::unique_ptr<H264Stream, StreamDeleter> stream(H264_Stream_Open());
    H264PictureInfo report{};
    const H264Frame input{frame.data(), static_cast<uint32_t>(frame.size())};
    out.result = H264_Stream_GetPictureInfo(stream.get(), &input, &report);
    // Clears whatever a failed call may have written, so that the size is 0 x 0 and the rate falls
    // back to 25 below.
    if (out.result != 0)
        report = H264PictureInfo{};
    out.printed = diagnostics.Text();
    out.record.frameRate = report.frameRate ? static_cast<uint32_t>(report.frameRate) : 25;
    out.record.width = static_cast<uint32_t>(report.width);
    out.record.height = static_cast<uint32_t>(report.height);
    return out;
}

// The check here does not stop the test, so callers assert the number of frames before they rely
// on it.
std::vector<Bytes> H264Frames(const H264Options& options)
{
    const Bytes stream = MakeH264(options);
    EXPECT_FALSE(stream.empty()) << "ffmpeg did not make the H.264 input";
    return SplitAccessUnits(stream);
}

// One processor describes a whole series of frames exactly as a stream of
// its own per frame would, reported diagnostics included: nothing carries
// over from frame to frame, so a P frame after a key frame still fails.
TEST(H264Processor, EveryFrameAsOnAFreshStream)
{
    // 8 frames in groups of 4 and 6 in groups of 3 make 14 frames, 4 of them key frames. The
    // change of profile midway would expose parameter sets kept from the first stream.
    H264Options high;
    high.profile = "high";
    high.width = 640;
    high.height = 360;
    high.rate = "30000/1001";
    high.frames = 8;
    high.gop = 4;
    H264Options baseline;
    baseline.profile = "baseline";
    baseline.frames = 6;
    baseline.gop = 3;
    baseline.slices = 2;
    std::vector<Bytes> frames = H264Frames(high);
    const std::vector<Bytes> more = H264Frames(baseline);
    frames.insert(frames.end(), more.begin(), more.end());
    ASSERT_GE(frames.size(), 14u);
    // A key frame whose SPS is cut short, and a lone PPS, between good ones.
    Bytes broken = frames[0];
    broken.resize(12);
    // At 2 and 3 the damaged frames follow a good key frame, where a processor that remembered its
    // SPS would have one at hand.
    frames.insert(frames.begin() + 2, broken);
    frames.insert(frames.begin() + 3, Bytes{0, 0, 0, 1, 0x68, 0xCE, 0x38, 0x80});
    CH264Processor processor;
    int keyFrames = 0;
    int failures = 0;
    for (size_t i = 0; i < frames.size(); ++i) {
        SCOPED_TRACE(i);
        // The reference run has ended its capture by the time it returns, so the two sets of
        // messages do not mix.
        const FreshResult fresh = OnFreshStream(frames[i]);
        FrameInfo record{};
        DiagnosticsCapture diagnostics;
        const int32_t result =
            processor.GetPictureInfo(frames[i].data(), static_cast<uint32_t>(frames[i].size()), &record);
        const std::string printed = diagnostics.Text();
        EXPECT_EQ(result, fresh.result);
        EXPECT_EQ(record.width, fresh.record.width);
        EXPECT_EQ(record.height, fresh.record.height);
        EXPECT_EQ(record.frameRate, fresh.record.frameRate);
        EXPECT_EQ(printed, fresh.printed);
        // Equal results would also come about if both sides failed on everything, so the key
        // frames described are counted as well.
        if (HasNalType(frames[i], 7) && result == 0)
            ++keyFrames;
        failures += result != 0;
    }
    EXPECT_EQ(keyFrames, 4) << "the key frames of both streams are described";
    // The P frames and the two broken frames; on a stream that kept its
    // parameter sets the P frames would succeed.
    EXPECT_EQ(failures, static_cast<int>(frames.size()) - 4);
}

// Key frames of every chroma format and sample width give their geometry
// without a word, also when the first key frame is an intra picture that is
// no IDR (a recovery point) and a wide-sample slice QP lies below zero.
TEST(H264Processor, KeyFramesOfEveryFormat)
{
    struct Case {
        const char* name;
        uint32_t profile;
        uint32_t chromaFormat;
        uint32_t bitDepthLumaMinus8;
        bool idr;
        uint32_t frameNum;
        int32_t qpDelta;
        uint32_t width, height;  // 352 x 288 cropped by 2 units right and at the bottom
    };
    // Cropping counts in chroma units, so the same 2 removes different amounts: 4 x 4 pixels in
    // 4:2:0, 4 x 2 in 4:2:2, where only the width is halved, and 2 x 2 in 4:4:4. A delta of -38
    // from a starting QP of 26 gives -12, the lowest value for 10-bit samples.
    const Case cases[] = {
        {"8-bit 4:2:0", 100, 1, 0, true, 0, 0, 348, 284},
        {"4:4:4", 244, 3, 0, true, 0, 0, 350, 286},
        {"4:2:2", 122, 2, 0, true, 0, 0, 348, 286},
        {"10-bit 4:2:0 at QP -12", 110, 1, 2, true, 0, -38, 348, 284},
        {"10-bit 4:4:4 at QP -12", 244, 3, 2, true, 0, -38, 350, 286},
        {"recovery point at frame_num 15", 100, 1, 0, false, 15, 0, 348, 284},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        h264test::SpsSpec sps;
        sps.profile = c.profile;
        sps.chromaFormat = c.chromaFormat;
        sps.bitDepthLumaMinus8 = c.bitDepthLumaMinus8;
        sps.cropRight = 2;
        sps.cropBottom = 2;
        const h264test::PpsSpec pps;
        h264test::SliceSpec slice;
        // 0x65 is an IDR slice; 0x61 is type 1, a slice of a picture that is not IDR.
        slice.header = c.idr ? 0x65 : 0x61;
        slice.frameNum = c.frameNum;
        slice.qpDelta = c.qpDelta;
        // The slice is written against the same SPS and PPS, whose fields decide what its header
        // contains, and both sets stand ahead of it.
        const Bytes frame = Concat({h264test::SpsNal(sps), h264test::PpsNal(pps), h264test::SliceNal(slice, sps, pps)});
        CH264Processor processor;
        FrameInfo record{};
        DiagnosticsCapture diagnostics;
        EXPECT_EQ(processor.GetPictureInfo(frame.data(), static_cast<uint32_t>(frame.size()), &record), 0);
        // The size comes from the SPS and could be right even if the slice header were misread, so
        // silence is checked too.
        EXPECT_EQ(diagnostics.Text(), "");
        EXPECT_EQ(record.width, c.width);
        EXPECT_EQ(record.height, c.height);
    }
}

TEST(H264Processor, PictureInfoOfKeyAndPredictedFrames)
{
    H264Options o;
    o.width = 720;
    o.height = 576;
    o.frames = 3;
    o.gop = 3;
    const std::vector<Bytes> frames = H264Frames(o);
    ASSERT_EQ(frames.size(), 3u);
    CH264Processor processor;
    FrameInfo record{};
    EXPECT_EQ(processor.GetPictureInfo(frames[0].data(), static_cast<uint32_t>(frames[0].size()), &record), 0);
    EXPECT_EQ(record.width, 720u);
    EXPECT_EQ(record.height, 576u);
    EXPECT_EQ(record.frameRate, 25u);
    EXPECT_EQ(processor.GetFrameKind(frames[0].data(), static_cast<uint32_t>(frames[0].size())), FRAME_KIND_KEY);
    // A P frame alone cannot be described: 0 x 0 at the default 25.
    record = FrameInfo{};
    {
        DiagnosticsCapture diagnostics;
        // The same processor has just read the SPS of frame 0, so -1 shows that it was not kept.
        EXPECT_EQ(processor.GetPictureInfo(frames[1].data(), static_cast<uint32_t>(frames[1].size()), &record), -1);
    }
    EXPECT_EQ(record.width, 0u);
    EXPECT_EQ(record.height, 0u);
    // The record was cleared before the call, so the failing call itself wrote this 25.
    EXPECT_EQ(record.frameRate, 25u);
    EXPECT_EQ(processor.GetFrameKind(frames[1].data(), static_cast<uint32_t>(frames[1].size())),
              FRAME_KIND_PREDICTED);
}

// The VUI's timing gives the exact rate beside its whole part: x264 states
// 30000/1001 as 60000 ticks of 1001 units, two a frame.
TEST(H264Processor, ExactRateFromTheVui)
{
    struct Case {
        const char* rate;
        uint32_t frameRate, num, den;
    };
    // Two ticks a frame make 60000 / 2002, which must be reduced to 30000 / 1001. The whole rate
    // is cut, not rounded: 59.94 gives 59.
    const Case cases[] = {{"30000/1001", 29, 30000, 1001}, {"25", 25, 25, 1}, {"60000/1001", 59, 60000, 1001}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rate);
        H264Options o;
        o.rate = c.rate;
        o.frames = 1;
        const std::vector<Bytes> frames = H264Frames(o);
        ASSERT_EQ(frames.size(), 1u);
        CH264Processor processor;
        FrameInfo record{};
        ASSERT_EQ(processor.GetPictureInfo(frames[0].data(), static_cast<uint32_t>(frames[0].size()), &record), 0);
        EXPECT_EQ(record.frameRate, c.frameRate);
        EXPECT_EQ(record.frameRateNum, c.num);
        EXPECT_EQ(record.frameRateDen, c.den);
    }
}

}  // namespace
}  // namespace vtest
