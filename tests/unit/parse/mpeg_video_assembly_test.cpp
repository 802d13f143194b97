// MPEG-1/2 video through the frame assembler: where pictures are cut, what
// each is called, damaged headers, and stamps for pictures whose PES gave
// none.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "media/frame_status.h"
#include "parse/mpeg/es_frame_assembler.h"
#include "support/mpeg_video_builder.h"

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
        frames.push_back({*record, Bytes(record->payload, record->payload + record->payloadLength)});
    }
    std::vector<Delivered> frames;
};

struct Picture {
    Bytes bytes;
    uint32_t subType;
};

// A group as an encoder with two B-pictures writes it, in decoding order:
// I0 P3 B1 B2, the headers before the I-picture, a zero byte of stuffing
// before each start code that ends a picture, a frame coded as two fields
// last, then the sequence end code.
std::vector<Picture> Group(bool mpeg2)
{
    const Bytes stuffing = {0x00};
    Bytes headers = MpegSequenceHeader(720, 576);
    if (mpeg2)
        headers = Concat({headers, MpegSequenceExtension()});
    const Bytes frameCoding = mpeg2 ? MpegPictureCodingExtension() : Bytes();
    auto picture = [&](uint32_t t, uint32_t type) {
        return Concat({MpegPictureHeader(t, type), frameCoding, MpegSlice(1, 30), MpegSlice(2, 50), stuffing});
    };
    std::vector<Picture> group = {
        {Concat({headers, MpegGroupHeader(), picture(0, 1)}), VIDEO_INTRA},
        {picture(3, 2), VIDEO_PREDICTED},
        {picture(1, 3), VIDEO_BIDIRECTIONAL},
        {picture(2, 3), VIDEO_BIDIRECTIONAL},
    };
    if (mpeg2) {
        group.push_back({Concat({MpegPictureHeader(4, 2), MpegPictureCodingExtension(1), MpegSlice(1, 30),
                                 MpegPictureHeader(4, 2), MpegPictureCodingExtension(2), MpegSlice(1, 30),
                                 Bytes{0, 0, 1, 0xB7}}),
                         VIDEO_PREDICTED});
    }
    return group;
}

std::vector<Delivered> Assemble(const Bytes& stream, uint32_t encoding, uint32_t maxPayload, uint32_t seed)
{
    CEsFrameAssembler assembler;
    CaptureSink sink;
    assembler.SetSink(&sink);
    assembler.SetEncoding(encoding);
    std::mt19937 random(seed);
    for (size_t pos = 0; pos < stream.size();) {
        // Without a stated coding the first payload must hold the first
        // start code, as any PES payload of a real stream does.
        const size_t least = encoding == 0 && pos == 0 ? 4 : 1;
        const size_t n = std::min<size_t>(stream.size() - pos, std::max<size_t>(least, 1 + random() % maxPayload));
        EXPECT_EQ(assembler.PushData(stream.data() + pos, static_cast<uint32_t>(n)), 0);
        pos += n;
    }
    assembler.Flush();
    return sink.frames;
}

// However the payloads divide the stream, each picture leaves whole, with the
// headers before it and the stuffing after it; two fields are one frame.
TEST(MpegVideoAssembly, OnePicturePerFrameWhateverThePayloads)
{
    struct Case {
        const char* name;
        bool mpeg2;
        uint32_t encoding;  // what the container stated; 0 for none
        uint32_t expected;
    };
    const Case cases[] = {
        {"MPEG-2 named by its stream type", true, ENC_MPEG2_VIDEO, ENC_MPEG2_VIDEO},
        // a stream that begins with a sequence header needs no stream type
        {"MPEG-2 found by its sequence header", true, 0, ENC_MPEG2_VIDEO},
        // the sequence header without its extension is MPEG-1, whatever the container said
        {"MPEG-1 under an MPEG-2 stream type", false, ENC_MPEG2_VIDEO, ENC_MPEG1_VIDEO},
    };
    for (const Case& c : cases) {
        const std::vector<Picture> group = Group(c.mpeg2);
        std::vector<Bytes> parts;
        for (const Picture& p : group)
            parts.push_back(p.bytes);
        const Bytes stream = Concat(parts);
        for (uint32_t maxPayload : {1u, 7u, 100u, 100000u}) {
            SCOPED_TRACE(std::string(c.name) + ", payloads up to " + std::to_string(maxPayload));
            const std::vector<Delivered> frames = Assemble(stream, c.encoding, maxPayload, maxPayload);
            ASSERT_EQ(frames.size(), group.size());
            for (size_t i = 0; i < frames.size(); ++i) {
                SCOPED_TRACE("picture " + std::to_string(i));
                EXPECT_EQ(frames[i].bytes, group[i].bytes);
                EXPECT_EQ(frames[i].info.subType, group[i].subType);
                EXPECT_EQ(frames[i].info.encoding, c.expected);
                EXPECT_EQ(frames[i].info.status, uint32_t{FRAME_STATUS_OK});
                EXPECT_EQ(frames[i].info.width, 720u);
                EXPECT_EQ(frames[i].info.height, 576u);
                EXPECT_EQ(frames[i].info.frameRateNum, 25u);
            }
        }
    }
}

// A picture whose header cannot be read is delivered as failed, so that no
// container receives it; the pictures around it are whole.
TEST(MpegVideoAssembly, ADamagedPictureHeaderFailsItsFrame)
{
    std::vector<Picture> group = Group(true);
    Bytes& damaged = group[1].bytes;
    damaged[5] &= 0xC7;  // picture_coding_type 0
    std::vector<Bytes> parts;
    for (const Picture& p : group)
        parts.push_back(p.bytes);
    const std::vector<Delivered> frames = Assemble(Concat(parts), ENC_MPEG2_VIDEO, 64, 3);
    ASSERT_EQ(frames.size(), group.size());
    for (size_t i = 0; i < frames.size(); ++i)
        EXPECT_EQ(frames[i].info.status, i == 1 ? uint32_t{FRAME_STATUS_PICTURE_HEADER} : uint32_t{FRAME_STATUS_OK});
}

// Pictures whose PES packet carried no stamps get them from their temporal
// reference and a stamped picture of their group, or from where the group
// before ended: two groups I0 P3 B1 B2 at 25 per second, only the first
// I-picture stamped.
TEST(MpegVideoAssembly, UnstampedPicturesAreShownInTheirPlace)
{
    const std::vector<Picture> group = Group(true);
    CEsFrameAssembler assembler;
    CaptureSink sink;
    assembler.SetSink(&sink);
    assembler.SetEncoding(ENC_MPEG2_VIDEO);
    PesTimes first;
    first.flags = FRAME_HAS_PTS | FRAME_HAS_DTS;
    first.pts = 93600;
    first.dts = 90000;
    for (size_t i = 0; i < 8; ++i) {
        const Bytes& b = group[i % 4].bytes;
        ASSERT_EQ(assembler.PushData(b.data(), static_cast<uint32_t>(b.size()), i == 0 ? first : PesTimes()), 0);
    }
    assembler.Flush();
    ASSERT_EQ(sink.frames.size(), 8u);
    const uint64_t shown[4] = {0, 3, 1, 2};  // display position within the group
    for (size_t i = 0; i < 8; ++i) {
        SCOPED_TRACE("picture " + std::to_string(i));
        const FrameInfo& f = sink.frames[i].info;
        ASSERT_EQ(f.timeFlags, uint32_t{FRAME_HAS_PTS | FRAME_HAS_DTS});
        EXPECT_EQ(FramePts(f), 93600 + 3600 * (4 * (i / 4) + shown[i % 4]));
        EXPECT_EQ(FrameDts(f), 90000 + 3600 * i);
    }
}

}  // namespace
}  // namespace vtest
