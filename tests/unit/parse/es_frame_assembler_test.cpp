#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "parse/mpeg/es_frame_assembler.h"
#include "parse/processors/grow_buffer.h"
#include "parse/mpeg/time_stamp_rate.h"
#include "support/media.h"

namespace vtest {
namespace {

struct Delivered {
    FrameInfo info;
    Bytes bytes;
};

class CaptureSink : public CFrameSink {
public:
    void PushFrame(const FrameInfo* record) override
    {
        // The payload is copied during the call and both pointers are then cleared, so a kept
        // frame never leads back into memory that belongs to the caller.
        Delivered d{*record, Bytes(record->payload, record->payload + record->payloadLength)};
        d.info.payload = nullptr;
        d.info.frameData = nullptr;
        frames.push_back(d);
    }
    std::vector<Delivered> frames;
};

// The assembler is handed the address of the sink beside it, so an Assembly must stay where it was
// built: a copy would not have its own sink connected. Encoding 0 names no codec and leaves the
// choice to the payloads.
struct Assembly {
    CEsFrameAssembler assembler;
    CaptureSink sink;
    explicit Assembly(uint32_t encoding = 0)
    {
        assembler.SetSink(&sink);
        assembler.SetEncoding(encoding);
    }
    void Push(const Bytes& b, const PesTimes& times = PesTimes())
    {
        // A failed ASSERT returns from Push alone; the calling test runs on with its remaining
        // payloads.
        ASSERT_EQ(assembler.PushData(b.data(), static_cast<uint32_t>(b.size()), times), 0);
    }
};

// Payloads of pseudo-random sizes from 1 to maxSize, as a multiplexer that
// fills fixed-size packets cuts a stream without regard to its frames.
std::vector<Bytes> CutIntoPayloads(const Bytes& stream, uint32_t maxSize, uint32_t seed)
{
    // The fixed seed gives the same cuts on each run, so a failure can be repeated.
    std::mt19937 random(seed);
    std::vector<Bytes> out;
    for (size_t pos = 0; pos < stream.size();) {
        // The draw lies between 1 and maxSize, so the loop always advances; the minimum clips the
        // last piece to what is left of the stream.
        const size_t n = std::min<size_t>(stream.size() - pos, 1 + random() % maxSize);
        out.emplace_back(stream.begin() + static_cast<long>(pos), stream.begin() + static_cast<long>(pos + n));
        pos += n;
    }
    return out;
}

// The access units of a stream made with delimiters, without them.
std::vector<Bytes> WithoutDelimiters(const std::vector<Bytes>& units)
{
    std::vector<Bytes> out;
    for (const Bytes& u : units) {
        // Type 9 is the access unit delimiter. With its four-byte start code, its header byte and
        // one byte of content it takes the 6 bytes dropped below. EXPECT is used because ASSERT
        // cannot return from a function that has a result.
        EXPECT_EQ(FirstNalType(u), 9);
        out.emplace_back(u.begin() + 6, u.end());
    }
    return out;
}

// The position within the gop decides which frames are expected to be key frames, so callers pass
// the same gop here and to ExpectFrames.
H264Options SmallH264(int frames, int gop)
{
    H264Options o;
    o.width = 176;
    o.height = 144;
    o.frames = frames;
    o.gop = gop;
    return o;
}

void ExpectFrames(const std::vector<Delivered>& got, const std::vector<Bytes>& units, uint32_t width,
                  uint32_t height, int gop)
{
    // Must be fatal: the loop below indexes got by the unit number.
    ASSERT_EQ(got.size(), units.size());
    for (size_t i = 0; i < units.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(got[i].bytes, units[i]);
        const FrameInfo& f = got[i].info;
        EXPECT_EQ(f.type, FRAME_TYPE_VIDEO);
        EXPECT_EQ(f.streamType, kAssembledPictureStreamType);
        EXPECT_EQ(f.sequence, i + 1);
        EXPECT_EQ(f.fieldMode, 2u);
        // With a gop of 4, frames 0, 4 and 8 must be intra and the others predicted. A gop of 0
        // would divide by zero.
        EXPECT_EQ(f.subType, i % gop == 0 ? VIDEO_INTRA : VIDEO_PREDICTED);
        EXPECT_EQ(f.width, width);
        EXPECT_EQ(f.height, height);
        EXPECT_EQ(f.frameRate, 25u);
    }
}

// Whatever the payload sizes, every access unit becomes one frame: with and
// without delimiters, and with start codes split between payloads.
TEST(EsFrameAssembler, H264FramesAreCutWhereAccessUnitsBegin)
{
    const std::vector<Bytes> delimited = SplitAccessUnits(MakeH264(SmallH264(12, 4)));
    ASSERT_EQ(delimited.size(), 12u) << "ffmpeg did not make the H.264 input";
    const std::vector<Bytes> plain = WithoutDelimiters(delimited);
    struct Case {
        const char* name;
        const std::vector<Bytes>* units;
        uint32_t maxPayload;
        uint32_t encoding;  // payloads this small hold no whole SPS to detect H.264 by
    };
    const Case cases[] = {
        {"delimited, 2 kB payloads", &delimited, 2048, 0},
        {"no delimiters, 2 kB payloads", &plain, 2048, 0},
        {"no delimiters, 1 to 5 bytes", &plain, 5, ENC_H264},
        {"one payload", &plain, 1u << 30, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Assembly a(c.encoding);
        // Cutting the joined units hides their borders from the assembler, which has to find them
        // again from the bytes alone.
        for (const Bytes& p : CutIntoPayloads(Concat(*c.units), c.maxPayload, 3))
            a.Push(p);
        EXPECT_EQ(a.assembler.GetEncoding(), ENC_H264);
        // No later unit follows to close the last one, so without the flush one frame would be
        // missing.
        a.assembler.Flush();
        ExpectFrames(a.sink.frames, *c.units, 176, 144, 4);
    }
}

// A picture of several slices stays one frame; only a slice with
// first_mb_in_slice 0 begins the next picture.
TEST(EsFrameAssembler, SlicesOfOnePictureStayTogether)
{
    H264Options o = SmallH264(6, 3);
    o.slices = 3;
    const std::vector<Bytes> units = WithoutDelimiters(SplitAccessUnits(MakeH264(o)));
    ASSERT_EQ(units.size(), 6u);
    Assembly a(ENC_H264);
    // Each NAL unit in a payload of its own, as cameras packetise.
    Bytes all = Concat(units);
    std::vector<size_t> starts;
    for (size_t i = 0; i + 4 <= all.size(); ++i) {
        if (all[i] == 0 && all[i + 1] == 0 && all[i + 2] == 0 && all[i + 3] == 1)
            starts.push_back(i);
    }
    // The end of the stream is added as a last border, so that the pair k and k + 1 below also
    // covers the final piece.
    starts.push_back(all.size());
    for (size_t k = 0; k + 1 < starts.size(); ++k)
        a.Push(Bytes(all.begin() + static_cast<long>(starts[k]), all.begin() + static_cast<long>(starts[k + 1])));
    a.assembler.Flush();
    ExpectFrames(a.sink.frames, units, 176, 144, 3);
}

// Looks for 00 00 01 followed by the code, so a four-byte start code is counted too, by its last
// three bytes. Each match adds 1 through the conversion of bool to a number.
size_t CountStartCodes(const Bytes& b, uint8_t code)
{
    size_t n = 0;
    for (size_t i = 0; i + 4 <= b.size(); ++i)
        n += b[i] == 0 && b[i + 1] == 0 && b[i + 2] == 1 && b[i + 3] == code;
    return n;
}

// ffmpeg repeats the sequence headers before every key frame: those frames
// begin with them, every frame holds one VOP, and together they are the
// stream.
TEST(EsFrameAssembler, Mpeg4FramesAreCutAtEachPicture)
{
    const Bytes stream = MakeMpeg4(320, 240, 25, 10, 5);
    ASSERT_FALSE(stream.empty()) << "ffmpeg did not make the MPEG-4 input";
    // 0xB6 starts a VOP, so this makes sure that the input holds ten pictures before the frames
    // are counted against it.
    ASSERT_EQ(CountStartCodes(stream, 0xB6), 10u);
    for (const uint32_t encoding : {0u, 1u}) {
        SCOPED_TRACE(encoding);
        Assembly a(encoding);
        for (const Bytes& p : CutIntoPayloads(stream, 700, 9))
            a.Push(p);
        a.assembler.Flush();
        ASSERT_EQ(a.sink.frames.size(), 10u);
        Bytes joined;
        for (size_t i = 0; i < a.sink.frames.size(); ++i) {
            SCOPED_TRACE(i);
            const Delivered& d = a.sink.frames[i];
            EXPECT_EQ(CountStartCodes(d.bytes, 0xB6), 1u);
            const bool key = i % 5 == 0;
            // Byte 3 follows the three-byte start code: 0xB0 opens the repeated sequence headers,
            // 0xB6 a bare picture. Frames 0 and 5 are the key frames.
            EXPECT_EQ(d.bytes[3], key ? 0xB0 : 0xB6);
            EXPECT_EQ(d.info.encoding, ENC_MPEG4);
            EXPECT_EQ(d.info.subType, key ? VIDEO_INTRA : VIDEO_PREDICTED);
            EXPECT_EQ(d.info.width, 320u);
            EXPECT_EQ(d.info.height, 240u);
            Append(&joined, d.bytes);
        }
        // Shows that no byte is lost, repeated or moved where payloads meet, which the checks on
        // single frames could miss.
        EXPECT_EQ(joined, stream);
    }
}

// A negative dts means that the payload carries only a PTS; the DTS flag and field are then left
// unset.
PesTimes Times(uint64_t pts, int64_t dts = -1)
{
    PesTimes t;
    t.flags = FRAME_HAS_PTS;
    t.pts = pts;
    if (dts >= 0) {
        t.flags |= FRAME_HAS_DTS;
        t.dts = static_cast<uint64_t>(dts);
    }
    return t;
}

// A payload's time stamps belong to the first frame that begins in it, even
// when the payload begins with the tail of the frame before.
TEST(EsFrameAssembler, TimeStampsGoToTheFirstFrameBegunInTheirPayload)
{
    const std::vector<Bytes> units = WithoutDelimiters(SplitAccessUnits(MakeH264(SmallH264(4, 4))));
    ASSERT_EQ(units.size(), 4u);
    Assembly a;
    // Payload 1: frame 0 and the head of frame 1; payload 2: the rest of
    // frame 1, then frames 2 and 3 (only frame 2 is stamped by it).
    const Bytes& f0 = units[0];
    const Bytes& f1 = units[1];
    Bytes first = f0;
    first.insert(first.end(), f1.begin(), f1.begin() + 10);
    Bytes second(f1.begin() + 10, f1.end());
    Append(&second, units[2]);
    Append(&second, units[3]);
    a.Push(first, Times(9000, 5400));
    a.Push(second, Times(16200, 12600));
    a.assembler.Flush();
    ASSERT_EQ(a.sink.frames.size(), 4u);
    const FrameInfo& i0 = a.sink.frames[0].info;
    EXPECT_EQ(i0.timeFlags, FRAME_HAS_PTS | FRAME_HAS_DTS);
    EXPECT_EQ(FramePts(i0), 9000u);
    EXPECT_EQ(FrameDts(i0), 5400u);
    // Frames 1 and 3 have no stamp of their own: each is decoded a frame
    // period after the one before it and shown as long after as frame 0.
    const FrameInfo& i1 = a.sink.frames[1].info;
    EXPECT_EQ(FrameDts(i1), 9000u) << "frame 1 begins in payload 1, after its first frame";
    EXPECT_EQ(FramePts(i1), 12600u);
    EXPECT_EQ(FramePts(a.sink.frames[2].info), 16200u);
    EXPECT_EQ(FrameDts(a.sink.frames[2].info), 12600u);
    EXPECT_EQ(FrameDts(a.sink.frames[3].info), 16200u);
    EXPECT_EQ(FramePts(a.sink.frames[3].info), 19800u);
    // Two frames lie between the stamps, 7200 ticks apart: 25 per second.
    EXPECT_EQ(a.assembler.TimeStampRate(), 25);
}

// A payload stamps the first frame whose start code prefix (00 00 01) begins
// in it: one that begins inside the prefix, or just after it, stamps the
// frame after (ffmpeg's program streams are cut so). A zero byte before the
// prefix may end the frame before, so it does not count.
TEST(EsFrameAssembler, PayloadBeginningInsideAStartCodeStampsTheNextFrame)
{
    const std::vector<Bytes> units = SplitAccessUnits(MakeH264(SmallH264(3, 3)));
    ASSERT_EQ(units.size(), 3u);
    ASSERT_TRUE(units[1].size() > 5 && units[1][0] == 0 && units[1][1] == 0 && units[1][2] == 0 && units[1][3] == 1)
        << "frame 1 does not begin with a four-byte start code";
    struct Case {
        const char* name;
        size_t headInFirst;  // bytes of frame 1 in the first payload
        size_t stamped;      // the frame the second payload's stamp belongs to
    };
    const Case cases[] = {
        {"the payload begins with the start code", 0, 1},
        {"the zero byte before the prefix in the first payload", 1, 1},
        {"the payload begins in the prefix", 2, 2},
        {"the payload begins after the start code", 4, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Assembly a;
        Bytes first = units[0];
        first.insert(first.end(), units[1].begin(), units[1].begin() + static_cast<long>(c.headInFirst));
        Bytes second(units[1].begin() + static_cast<long>(c.headInFirst), units[1].end());
        Append(&second, units[2]);
        a.Push(first);
        a.Push(second, Times(9000, 5400));
        a.assembler.Flush();
        ASSERT_EQ(a.sink.frames.size(), 3u);
        EXPECT_EQ(a.sink.frames[c.stamped - 1].info.timeFlags, 0u);
        EXPECT_EQ(FramePts(a.sink.frames[c.stamped].info), 9000u);
        EXPECT_EQ(FrameDts(a.sink.frames[c.stamped].info), 5400u);
    }
}

TEST(TimeStampRate, FramesBetweenStampsCount)
{
    struct Case {
        const char* name;
        std::vector<std::pair<uint64_t, uint64_t>> stamps;  // frame index, decoding time
        int32_t rate;
        uint32_t num, den;  // the exact rate
    };
    const Case cases[] = {
        {"one stamp gives none", {{0, 1000}}, -1, 0, 0},
        {"3600 ticks apart", {{0, 1000}, {1, 4600}}, 25, 25, 1},
        {"3003 ticks apart", {{0, 0}, {1, 3003}}, 29, 30000, 1001},
        {"every other frame stamped", {{0, 0}, {2, 7200}, {4, 14400}}, 25, 25, 1},
        {"equal stamps", {{0, 500}, {1, 500}}, -1, 0, 0},
        {"a step back", {{0, 9000}, {1, 5400}}, -1, 0, 0},
        {"after a step back, forward again", {{0, 9000}, {1, 5400}, {2, 9000}}, 25, 25, 1},
        {"across the 33-bit wrap", {{0, (uint64_t{1} << 33) - 1800}, {1, 1800}}, 25, 25, 1},
        {"slower than one per second", {{0, 0}, {1, 180000}}, 0, 0, 0},
        // A second of stamps 4500 and 2700 ticks apart by turns: their
        // average (the latest pair alone would say 33).
        {"jittered stamps",
         [] {
             std::vector<std::pair<uint64_t, uint64_t>> s;
             for (uint64_t k = 0; k <= 26; ++k)
                 s.push_back({k, k * 3600 + (k % 2) * 900});
             return s;
         }(),
         25, 25, 1},
        // Two seconds lost, then 30 per second: the run before the hole does not count.
        {"lost time starts the run anew",
         [] {
             std::vector<std::pair<uint64_t, uint64_t>> s;
             for (uint64_t k = 0; k <= 30; ++k)
                 s.push_back({k, k * 3600});
             for (uint64_t k = 0; k <= 40; ++k)
                 s.push_back({31 + k, 30 * 3600 + 180000 + k * 3000});
             return s;
         }(),
         30, 30, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CTimeStampRate rate;
        for (const auto& s : c.stamps)
            rate.Add(s.first, s.second);
        EXPECT_EQ(rate.Rate(), c.rate);
        EXPECT_EQ(rate.Exact().num, c.num);
        EXPECT_EQ(rate.Exact().den, c.den);
    }
}

// A 5-byte PTS or DTS field as ISO/IEC 13818-1 lays it out.
Bytes TimeField(uint8_t prefix, uint64_t v)
{
    // The 33 bits are spread as 3, 8, 7, 8 and 7, with a marker bit after the first, second and
    // third odd-sized groups; the casts cut off higher bits. Prefix 3 and 0x1E0000F01 give 3F 80
    // 01 1E 03.
    return {static_cast<uint8_t>(prefix << 4 | ((v >> 30) & 7) << 1 | 1), static_cast<uint8_t>(v >> 22),
            static_cast<uint8_t>(((v >> 15) & 0x7F) << 1 | 1), static_cast<uint8_t>(v >> 7),
            static_cast<uint8_t>((v & 0x7F) << 1 | 1)};
}

TEST(PesHeader, TimeStamps)
{
    // Larger than 32 bits can hold, so a reader that loses the top bit fails here.
    const uint64_t pts = 0x1E0000F01;
    const uint64_t dts = 0x0000123AB;
    // Nine fixed bytes come first, then the PTS in bytes 9 to 13 and the DTS in bytes 14 to 18.
    // Byte 7 holds the flags, 0xC0 for both stamps, and byte 8 the length 10 of the two fields.
    const Bytes h = Concat({{0, 0, 1, 0xE0, 0, 0, 0x80, 0xC0, 10}, TimeField(3, pts), TimeField(1, dts)});
    const PesTimes t = ReadPesTimes(h.data(), static_cast<uint32_t>(h.size()));
    EXPECT_EQ(t.flags, FRAME_HAS_PTS | FRAME_HAS_DTS);
    EXPECT_EQ(t.pts, pts);
    EXPECT_EQ(t.dts, dts);
    EXPECT_EQ(t.DecodingTime(), dts);
    EXPECT_EQ(ReadPesTimes(h.data(), 18).flags, FRAME_HAS_PTS) << "the DTS field must be in the bytes";
    Bytes ptsOnly = h;
    // Only the PTS is announced now, so 14 bytes are enough, and the decoding time falls back to
    // the PTS.
    ptsOnly[7] = 0x80;
    EXPECT_EQ(ReadPesTimes(ptsOnly.data(), 14).flags, FRAME_HAS_PTS);
    EXPECT_EQ(ReadPesTimes(ptsOnly.data(), 14).DecodingTime(), pts);
    EXPECT_EQ(ReadPesTimes(ptsOnly.data(), 13).flags, 0u) << "the PTS field must be in the bytes";
    Bytes forbidden = h;
    forbidden[7] = 0x40;  // PTS_DTS_flags 1
    EXPECT_EQ(ReadPesTimes(forbidden.data(), static_cast<uint32_t>(forbidden.size())).flags, 0u);
    Bytes noMarker = h;
    // Byte 13 ends the PTS and carries its low 7 bits. Without the marker these read as zero, so
    // 0x1E0000F01 becomes 0x1E0000F00.
    noMarker[13] &= 0xFE;  // the last byte counts only with its marker bit
    EXPECT_EQ(ReadPesTimes(noMarker.data(), 14).pts, pts & ~uint64_t{0x7F});
}

TEST(EsFrameAssembler, ProcessorChoice)
{
    const std::vector<Bytes> units = WithoutDelimiters(SplitAccessUnits(MakeH264(SmallH264(3, 3))));
    ASSERT_EQ(units.size(), 3u);
    {
        SCOPED_TRACE("no encoding and no sequence header: the payload is lost, the next one is tried");
        Assembly a;
        // A P frame without its SPS gives nothing to detect H.264 by. The encoding must stay 0 so
        // that the next payload, which opens with the key frame, gets its own try.
        a.Push(units[1]);
        EXPECT_EQ(a.assembler.GetEncoding(), 0);
        a.Push(units[0]);
        a.Push(units[2]);
        a.assembler.Flush();
        ASSERT_EQ(a.sink.frames.size(), 2u);
        EXPECT_EQ(a.sink.frames[0].bytes, units[0]);
        EXPECT_EQ(a.sink.frames[0].info.width, 176u);
    }
    {
        SCOPED_TRACE("H.264 named, stream begins with a P frame: no key frame to take geometry from");
        Assembly a(ENC_H264);
        a.Push(units[1]);
        a.Push(units[2]);
        a.Push(units[0]);
        a.assembler.Flush();
        ASSERT_EQ(a.sink.frames.size(), 3u);
        const FrameInfo& p = a.sink.frames[0].info;
        EXPECT_EQ(p.subType, VIDEO_PREDICTED);
        // The zeros mean that nothing is known yet: the frame itself is delivered, but the values
        // come only with the key frame pushed last.
        EXPECT_EQ(p.encoding, 0u);
        EXPECT_EQ(p.width, 0u);
        EXPECT_EQ(p.height, 0u);
        EXPECT_EQ(p.frameRate, 0u);
        EXPECT_EQ(a.sink.frames[2].info.subType, VIDEO_INTRA);
        EXPECT_EQ(a.sink.frames[2].info.width, 176u);
    }
    {
        SCOPED_TRACE("an encoding without a processor drops everything");
        Assembly a(ENC_H264 + 100);
        a.Push(units[0]);
        a.assembler.Flush();
        EXPECT_EQ(a.assembler.GetEncoding(), 0);
        EXPECT_TRUE(a.sink.frames.empty());
    }
}

TEST(EsFrameAssembler, FlushDeliversTheLastFrameOnce)
{
    const std::vector<Bytes> units = SplitAccessUnits(MakeH264(SmallH264(2, 2)));
    ASSERT_EQ(units.size(), 2u);
    Assembly a;
    a.assembler.Flush();
    EXPECT_TRUE(a.sink.frames.empty()) << "nothing gathered, nothing delivered";
    a.Push(Concat(units));
    EXPECT_EQ(a.sink.frames.size(), 1u) << "the second frame may still grow";
    a.assembler.Flush();
    // The second call finds nothing gathered and must not deliver the last frame again.
    a.assembler.Flush();
    ASSERT_EQ(a.sink.frames.size(), 2u);
    EXPECT_EQ(a.sink.frames[1].bytes, units[1]);
}

// Encoding 11 is cut only at payloads that begin with a four-byte start
// code, once more than 8 bytes are gathered.
TEST(EsFrameAssembler, Encoding11FramesBeginWithTheirPayloads)
{
    const Bytes key = {0, 0, 0, 1, 0x1C, 0x42, 0x17, 0x88, 0x21, 0x61, 0xA0, 0x5B, 0x80};
    const Bytes p = {0, 0, 0, 1, 0x04, 0x11, 0x22, 0x33, 0x44, 0x55};
    // Holds a start code at offset 2 but does not begin with one, so the whole payload joins the
    // frame of p and no cut is made inside it.
    const Bytes tail = {0x66, 0x77, 0, 0, 0, 1, 0x04, 0x88};
    Assembly a(ENC_VIDEO_11);
    a.Push(key, Times(1000));
    a.Push(p, Times(4600));
    a.Push(tail);
    // This payload closes the 18 bytes gathered from p and tail. Its own 5 bytes come out through
    // Flush, since the limit of 8 bytes applies to cutting at a new payload.
    a.Push({0, 0, 0, 1, 0x04}, Times(8200));
    a.assembler.Flush();
    ASSERT_EQ(a.sink.frames.size(), 3u);
    EXPECT_EQ(a.sink.frames[0].bytes, key);
    EXPECT_EQ(a.sink.frames[0].info.subType, VIDEO_INTRA);
    EXPECT_EQ(a.sink.frames[0].info.encoding, ENC_VIDEO_11);
    EXPECT_EQ(a.sink.frames[0].info.frameRate, 25u);
    EXPECT_EQ(a.sink.frames[1].bytes, Concat({p, tail}));
    EXPECT_EQ(a.sink.frames[1].info.subType, VIDEO_PREDICTED);
    EXPECT_EQ(FramePts(a.sink.frames[1].info), 4600u);
    EXPECT_EQ(FramePts(a.sink.frames[2].info), 8200u);
    // The stamps 1000, 4600 and 8200 lie 3600 ticks and one frame apart.
    EXPECT_EQ(a.assembler.TimeStampRate(), 25);
}

TEST(GrowBuffer, Codes)
{
    CGrowBuffer b;
    EXPECT_EQ(b.Capacity(), 16384u);
    const Bytes data(10000, 0x5A);
    EXPECT_EQ(b.Append(nullptr, 1), 6);
    EXPECT_EQ(b.Append(data.data(), 10000), 0);
    // 20000 bytes exceed the 16384 available. The refused call must leave the first 10000 in
    // place, as the length check shows.
    EXPECT_EQ(b.Append(data.data(), 10000), 12) << "does not fit";
    EXPECT_EQ(b.Length(), 10000u);
    EXPECT_EQ(b.AppendGrowing(nullptr, 1), 6);
    EXPECT_EQ(b.AppendGrowing(data.data(), 0), 0);
    EXPECT_EQ(b.AppendGrowing(data.data(), 10000), 0);
    EXPECT_EQ(b.Capacity(), 32768u) << "doubled";
    EXPECT_EQ(b.Length(), 20000u);
    EXPECT_EQ(Bytes(b.Data(), b.Data() + b.Length()), Bytes(20000, 0x5A));
    // Removes the oldest bytes and keeps the last 5000 of the 20000.
    b.DropFront(15000);
    EXPECT_EQ(b.Length(), 5000u);
    b.Reset();
    EXPECT_EQ(b.Length(), 0u);
    // Leaves a block without room, so even one byte is refused by Append. Doubling alone could
    // never grow from zero, which makes this start a case of its own for AppendGrowing.
    EXPECT_EQ(b.Init(0), 0);
    EXPECT_EQ(b.Append(data.data(), 1), 12);
    const Bytes big(40000, 0x33);
    EXPECT_EQ(b.AppendGrowing(big.data(), 40000), 0) << "grows from an empty block too";
    EXPECT_GE(b.Capacity(), 40000u);
}

}  // namespace
}  // namespace vtest
