// The moov box of a finished file rewritten for its place in front of the
// media data: offsets move, tables widen past 4 GiB, the rest stays as it was.
#include "mux/mp4/mp4_moov_relocation.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "support/mp4_boxes.h"

namespace {

using vtest::Bytes;

constexpr uint64_t kFrom = 40;  // after a 32-byte ftyp and an 8-byte free box
constexpr uint64_t kRoom = 8;
constexpr uint64_t kLimit = 0xFFFFFFFFull;

void PutU32(Bytes* out, uint64_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out->push_back(static_cast<uint8_t>(value >> shift));
}

Bytes Box(const char* type, const Bytes& content)
{
    Bytes box;
    PutU32(&box, 8 + content.size());
    box.insert(box.end(), type, type + 4);
    box.insert(box.end(), content.begin(), content.end());
    return box;
}

Bytes Join(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const Bytes& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

Bytes ChunkTable(const std::vector<uint64_t>& offsets, bool wide)
{
    Bytes content;
    PutU32(&content, 0);
    PutU32(&content, offsets.size());
    for (uint64_t offset : offsets) {
        if (wide)
            PutU32(&content, offset >> 32);
        PutU32(&content, offset & kLimit);
    }
    return Box(wide ? "co64" : "stco", content);
}

// Boxes around the tables that must come out byte for byte.
const Bytes kMvhd = Box("mvhd", Bytes(100, 0x6D));
const Bytes kStsz = Box("stsz", Bytes{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0x12, 0x34});
const Bytes kUdta = Box("udta", Bytes(13, 0x75));

Bytes Track(const Bytes& table)
{
    const Bytes stbl = Box("stbl", Join({kStsz, table}));
    const Bytes minf = Box("minf", Join({Box("vmhd", Bytes(12, 2)), stbl}));
    return Box("trak", Box("mdia", Join({Box("mdhd", Bytes(24, 1)), minf})));
}

struct Table {
    std::vector<uint64_t> offsets;
    bool wide;
    // Offsets at or past this index stand at the 4 GiB edge less the moov
    // box's own size plus the value given, worked out for each moov box:
    // +0 just fits after the move, +1 just passes it.
    size_t edgeFrom;
};

Bytes Moov(const Table& video, const Table& audio, uint64_t edge)
{
    auto offsets = [edge](const Table& t) {
        std::vector<uint64_t> out = t.offsets;
        for (size_t i = t.edgeFrom; i < out.size(); ++i)
            out[i] += edge;
        return out;
    };
    return Box("moov", Join({kMvhd, Track(ChunkTable(offsets(video), video.wide)),
                             Track(ChunkTable(offsets(audio), audio.wide)), kUdta}));
}

struct RelocationCase {
    const char* name;
    Table video;
    Table audio;
    bool videoWide;  // after the move
    bool audioWide;
};

void PrintTo(const RelocationCase& c, std::ostream* os)
{
    *os << c.name;
}

class MoovRelocationTest : public ::testing::TestWithParam<RelocationCase> {};

TEST_P(MoovRelocationTest, OffsetsMoveWithTheData)
{
    const RelocationCase& c = GetParam();
    // The edge depends on the box's size only, not on the offsets' values.
    const uint64_t unmovedShift = Moov(c.video, c.audio, 0).size() - kRoom;
    const uint64_t edge = kLimit - unmovedShift;
    const Bytes moov = Moov(c.video, c.audio, edge);
    Bytes out;
    uint64_t shift = 0;
    ASSERT_TRUE(RelocateMoov(moov.data(), moov.size(), Mp4MoovMove{kFrom, kRoom}, &out, &shift));

    // Every table that widens adds four bytes an entry.
    uint64_t grown = 0;
    if (c.videoWide && !c.video.wide)
        grown += 4 * c.video.offsets.size();
    if (c.audioWide && !c.audio.wide)
        grown += 4 * c.audio.offsets.size();
    EXPECT_EQ(out.size(), moov.size() + grown);
    EXPECT_EQ(shift, out.size() - kRoom);

    const std::vector<vtest::Mp4Box> boxes = vtest::ParseMp4Boxes(out);
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes[0].size, out.size()) << vtest::DumpMp4Boxes(boxes);
    const Table* tables[] = {&c.video, &c.audio};
    const bool wideAfter[] = {c.videoWide, c.audioWide};
    for (int t = 0; t < 2; ++t) {
        const bool wide = wideAfter[t];
        // The second track's table is the second of its type only when the first track's has that type too.
        const int nth = wide == wideAfter[0] ? t : 0;
        const vtest::Mp4Box* box = vtest::FindMp4Box(boxes, wide ? "stbl/co64" : "stbl/stco", nth);
        ASSERT_NE(box, nullptr) << "track " << t << "\n" << vtest::DumpMp4Boxes(boxes);
        const std::vector<uint64_t> entries = vtest::Mp4TableEntries(vtest::Mp4BoxContent(out, *box), 4, wide ? 8 : 4);
        const Table& in = *tables[t];
        ASSERT_EQ(entries.size(), in.offsets.size());
        for (size_t i = 0; i < entries.size(); ++i) {
            const uint64_t before = in.offsets[i] + (i >= in.edgeFrom ? edge : 0);
            EXPECT_EQ(entries[i], before >= kFrom ? before + shift : before) << "track " << t << " entry " << i;
        }
        EXPECT_EQ(vtest::Mp4BoxContent(out, *vtest::FindMp4Box(boxes, "stbl/stsz", t)),
                  Bytes(kStsz.begin() + 8, kStsz.end()));
    }
    EXPECT_EQ(vtest::Mp4BoxContent(out, *vtest::FindMp4Box(boxes, "moov/mvhd")), Bytes(kMvhd.begin() + 8, kMvhd.end()));
    EXPECT_EQ(Bytes(out.end() - kUdta.size(), out.end()), kUdta);
}

constexpr size_t kNoEdge = 99;

INSTANTIATE_TEST_SUITE_P(
    Cases, MoovRelocationTest,
    ::testing::Values(
        // Small offsets: both tables stay 32-bit.
        RelocationCase{"small", {{48, 1000, 70000}, false, kNoEdge}, {{60, 2000}, false, kNoEdge}, false, false},
        // An offset into the head before the moved data stays where it was.
        RelocationCase{"head", {{20, 48}, false, kNoEdge}, {{60}, false, kNoEdge}, false, false},
        // The last video offset lands exactly on the largest 32-bit value.
        RelocationCase{"edge_fits", {{48, 0}, false, 1}, {{60}, false, kNoEdge}, false, false},
        // One byte further it needs co64; the audio table stays 32-bit.
        RelocationCase{"edge_passes", {{48, 1}, false, 1}, {{60}, false, kNoEdge}, true, false},
        // The audio offset fits the first size, but the video table's
        // widening makes the moov box larger and pushes it past 4 GiB.
        RelocationCase{"widening_pushes_other", {{48, 1, 2}, false, 1}, {{60, 0}, false, 1}, true, true},
        // A table that is co64 already stays co64.
        RelocationCase{"already_wide", {{48, 0x100000000ull}, true, kNoEdge}, {{60}, false, kNoEdge}, true, false}),
    [](const ::testing::TestParamInfo<RelocationCase>& info) { return std::string(info.param.name); });

TEST(MoovRelocationRefusalTest, BytesThatAreNotOneWholeMoovBox)
{
    const Bytes good = Moov({{48}, false, kNoEdge}, {{60}, false, kNoEdge}, 0);
    Bytes truncated = good;
    truncated.pop_back();
    Bytes childPastParent = good;
    // The mvhd box (right after the moov header) claims more than the moov holds.
    childPastParent[8 + 2] = 0x10;
    Bytes countMismatch = Box("moov", Track(ChunkTable({48, 60}, false)));
    // The stco count (the last eight bytes are its two entries) says three.
    countMismatch[countMismatch.size() - 9] = 3;
    Bytes notMoov = good;
    notMoov[4] = 'm', notMoov[5] = 'd', notMoov[6] = 'a', notMoov[7] = 't';
    const struct {
        const char* name;
        Bytes bytes;
        uint64_t room;
    } cases[] = {
        {"truncated", truncated, kRoom},
        {"child past its parent", childPastParent, kRoom},
        {"stco count against its size", countMismatch, kRoom},
        {"not a moov box", notMoov, kRoom},
        // It cannot fill more room than it takes.
        {"room beyond its size", good, good.size() + 1},
    };
    for (const auto& c : cases) {
        Bytes out;
        uint64_t shift = 0;
        EXPECT_FALSE(RelocateMoov(c.bytes.data(), c.bytes.size(), Mp4MoovMove{kFrom, c.room}, &out, &shift)) << c.name;
    }
}

}  // namespace
