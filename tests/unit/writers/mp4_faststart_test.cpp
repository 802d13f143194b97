// A finished file's moov box moved to the front on disk: the media data
// moves through the fixed buffer piece by piece, every sample's offset still
// finds its bytes, and the file ends where the data does.
#include "writers/mp4_faststart.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "support/mp4_boxes.h"
#include "support/test_env.h"

namespace {

using vtest::Bytes;

void PutU32(Bytes* out, uint64_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out->push_back(static_cast<uint8_t>(value >> shift));
}

void AddBox(Bytes* file, const char* type, const Bytes& content)
{
    PutU32(file, 8 + content.size());
    file->insert(file->end(), type, type + 4);
    file->insert(file->end(), content.begin(), content.end());
}

struct Layout {
    Bytes bytes;
    uint64_t moovStart = 0;
    std::vector<uint64_t> offsets;  // of each sample
    std::vector<Bytes> samples;
};

// ftyp, an optional free box, one mdat box per sample and the moov box with
// one stco table, as the MP4 muxer writes them.
Layout MakeFile(bool freeBox, size_t sampleCount, size_t sampleSize)
{
    Layout f;
    AddBox(&f.bytes, "ftyp", Bytes(24, 'b'));
    if (freeBox)
        AddBox(&f.bytes, "free", Bytes());
    for (size_t i = 0; i < sampleCount; ++i) {
        Bytes sample(sampleSize + i);
        for (size_t j = 0; j < sample.size(); ++j)
            sample[j] = static_cast<uint8_t>(i * 31 + j * 7);
        f.offsets.push_back(f.bytes.size() + 8);
        AddBox(&f.bytes, "mdat", sample);
        f.samples.push_back(sample);
    }
    Bytes stco;
    PutU32(&stco, 0);
    PutU32(&stco, f.offsets.size());
    for (uint64_t offset : f.offsets)
        PutU32(&stco, offset);
    Bytes stcoBox;
    AddBox(&stcoBox, "stco", stco);
    Bytes stbl;
    AddBox(&stbl, "stbl", stcoBox);
    Bytes minf;
    AddBox(&minf, "minf", stbl);
    Bytes mdia;
    AddBox(&mdia, "mdia", minf);
    Bytes trak;
    AddBox(&trak, "trak", mdia);
    f.moovStart = f.bytes.size();
    AddBox(&f.bytes, "moov", trak);
    return f;
}

struct FaststartCase {
    const char* name;
    bool freeBox;
    size_t samples;
    size_t sampleSize;
};

void PrintTo(const FaststartCase& c, std::ostream* os)
{
    *os << c.name;
}

class Mp4FaststartTest : public ::testing::TestWithParam<FaststartCase> {};

TEST_P(Mp4FaststartTest, MoovGoesInFrontAndEverySampleIsFound)
{
    const FaststartCase& c = GetParam();
    const Layout f = MakeFile(c.freeBox, c.samples, c.sampleSize);
    const std::string path = vtest::ScratchDir("mp4_faststart") + "/" + c.name + ".mp4";
    COutputFile file;
    ASSERT_TRUE(file.Create(path));
    ASSERT_TRUE(file.WriteAt(0, SEEK_SET, f.bytes.data(), static_cast<uint32_t>(f.bytes.size())));
    uint64_t newEnd = 0;
    ASSERT_TRUE(MoveMoovToFront(&file, f.moovStart, f.bytes.size(), &newEnd));
    ASSERT_TRUE(file.Close());

    Bytes moved;
    ASSERT_TRUE(vtest::ReadFile(path, &moved));
    EXPECT_EQ(moved.size(), newEnd);
    // The moov box fills the free box's eight bytes; without one the file keeps its length.
    EXPECT_EQ(moved.size(), f.bytes.size() - (c.freeBox ? 8 : 0));
    const std::vector<vtest::Mp4Box> boxes = vtest::ParseMp4Boxes(moved);
    std::vector<std::string> top;
    for (const vtest::Mp4Box& box : boxes) {
        if (box.depth == 0)
            top.push_back(box.type);
    }
    ASSERT_EQ(top.size(), 2 + c.samples) << vtest::DumpMp4Boxes(boxes);
    EXPECT_EQ(top[0], "ftyp");
    EXPECT_EQ(top[1], "moov");
    for (size_t i = 2; i < top.size(); ++i)
        EXPECT_EQ(top[i], "mdat") << i;
    EXPECT_EQ(Bytes(moved.begin(), moved.begin() + 32), Bytes(f.bytes.begin(), f.bytes.begin() + 32));
    const vtest::Mp4Box* stco = vtest::FindMp4Box(boxes, "stbl/stco");
    ASSERT_NE(stco, nullptr);
    const std::vector<uint64_t> offsets = vtest::Mp4TableEntries(vtest::Mp4BoxContent(moved, *stco), 4, 4);
    ASSERT_EQ(offsets.size(), c.samples);
    for (size_t i = 0; i < c.samples; ++i) {
        ASSERT_LE(offsets[i] + f.samples[i].size(), moved.size()) << i;
        EXPECT_TRUE(std::equal(f.samples[i].begin(), f.samples[i].end(), moved.begin() + offsets[i])) << "sample " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, Mp4FaststartTest,
    ::testing::Values(
        // More data than the move buffer holds, in pieces that do not
        // line up with it.
        FaststartCase{"free_box_several_pieces", true, 7, kMoveBufferSize / 3 + 5},
        // No free box to take the place of: the data moves by the whole
        // moov box and the file keeps its length.
        FaststartCase{"no_free_box", false, 3, 1000},
        // Less than one piece.
        FaststartCase{"one_piece", true, 2, 10}),
    [](const ::testing::TestParamInfo<FaststartCase>& info) { return std::string(info.param.name); });

TEST(Mp4FaststartRefusalTest, AFileWithoutItsMoovAtTheEndStaysAsItIs)
{
    const Layout f = MakeFile(true, 2, 10);
    const std::string path = vtest::ScratchDir("mp4_faststart") + "/refused.mp4";
    COutputFile file;
    ASSERT_TRUE(file.Create(path));
    ASSERT_TRUE(file.WriteAt(0, SEEK_SET, f.bytes.data(), static_cast<uint32_t>(f.bytes.size())));
    uint64_t newEnd = 0;
    // The position given is that of an mdat box.
    EXPECT_FALSE(MoveMoovToFront(&file, 40, f.bytes.size(), &newEnd));
    EXPECT_EQ(file.Error(), 0);
    ASSERT_TRUE(file.Close());
    Bytes after;
    ASSERT_TRUE(vtest::ReadFile(path, &after));
    EXPECT_EQ(after, f.bytes);
}

}  // namespace
