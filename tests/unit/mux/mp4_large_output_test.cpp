/*
 * Runs the MP4 muxer at sizes where 32-bit file offsets or a fixed buffer would no longer do. The
 * output is too large to keep, so the receiver checks that the records join up and holds on to the
 * newest one, which after Mux_End is expected to be the whole moov. That record is parsed with its
 * file position as the base, so box offsets compare directly with positions in the full output.
 */
#include <gtest/gtest.h>

#include <memory>

#include "mp4_mux_fixture.h"

using namespace mp4test;

namespace {

// Counts every byte and keeps only the last record, where moov stands.
struct CountingReceiver {
    // Where the next record must begin; equal to the bytes received so far.
    uint64_t end = 0;
    uint64_t lastOffset = 0;
    Bytes last;

    static int Receive(MuxOutput* record, void* user)
    {
        auto* self = static_cast<CountingReceiver*>(user);
        EXPECT_EQ(record->offset, self->end);
        self->end = record->offset + record->length;
        self->lastOffset = record->offset;
        // Replaces the previous record, so memory use stays at one record however long the output
        // gets.
        self->last.assign(record->data, record->data + record->length);
        return 0;
    }
};

class Mp4LargeOutputTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        MuxParams params{20, &m_receiver, nullptr, nullptr, &CountingReceiver::Receive};
        m_muxer.reset(Mux_Create(MUX_TYPE_MP4, &params));
        ASSERT_TRUE(m_muxer);
        ASSERT_EQ(Mux_Start(m_muxer.get(), 0), 0);
    }

    void Frame(const Bytes& data, uint32_t kind)
    {
        MuxFrame frame{};
        frame.size = kMuxFrameSize;
        frame.data = data.data();
        frame.length = static_cast<uint32_t>(data.size());
        frame.mediaType = 1;
        frame.frameKind = kind;
        frame.codec = 3;
        frame.width = 64;
        frame.height = 64;
        frame.frameRate = 25;
        ASSERT_EQ(Mux_InputFrame(m_muxer.get(), &frame), 0);
    }

    std::vector<vtest::Mp4Box> EndAndParse()
    {
        EXPECT_EQ(Mux_End(m_muxer.get(), 0), 0);
        // Valid only while moov arrives as a single record: a moov split over several would leave
        // just its tail here.
        return vtest::ParseMp4Boxes(m_receiver.last, m_receiver.lastOffset);
    }

    Bytes Content(const std::vector<vtest::Mp4Box>& boxes, const std::string& suffix)
    {
        const vtest::Mp4Box* box = vtest::FindMp4Box(boxes, suffix);
        if (!box) {
            ADD_FAILURE() << "no " << suffix << " in\n" << vtest::DumpMp4Boxes(boxes);
            return Bytes(16, 0);
        }
        return vtest::Mp4BoxContent(m_receiver.last, *box, m_receiver.lastOffset);
    }

    struct Destroy {
        void operator()(CMuxerBase* muxer) const { Mux_Destroy(muxer); }
    };
    // Declared before m_muxer so that it is destroyed after it, since the muxer holds a pointer to
    // this receiver.
    CountingReceiver m_receiver;
    std::unique_ptr<CMuxerBase, Destroy> m_muxer;
};

}  // namespace

// Sample 64 is the first to start past 4 GiB, and the last starts at 4764729960. One offset too
// large for 32 bits moves the whole table to co64, so stco must be absent.
TEST_F(Mp4LargeOutputTest, OffsetsPastFourGibibytesUseCo64)
{
    const size_t kSample = 64u << 20;
    const int kCount = 72;  // 4.5 GiB
    Bytes sample(kSample, 0x5C);
    for (int i = 0; i < kCount; ++i)
        Frame(sample, i % 10 == 0 ? 0 : 1);
    std::vector<vtest::Mp4Box> boxes = EndAndParse();
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes[0].type, "moov");
    // The head takes 40 bytes, and each sample adds its own 8-byte mdat header.
    EXPECT_EQ(boxes[0].offset, 40 + kCount * (kSample + 8ull));
    EXPECT_EQ(vtest::FindMp4Box(boxes, "stbl/stco"), nullptr);
    std::vector<uint64_t> offsets = vtest::Mp4TableEntries(Content(boxes, "stbl/co64"), 4, 8);
    ASSERT_EQ(offsets.size(), static_cast<size_t>(kCount));
    for (int i = 0; i < kCount; ++i)
        EXPECT_EQ(offsets[i], 48 + i * (kSample + 8ull)) << i;
    EXPECT_GT(offsets.back(), 0xFFFFFFFFull);
    EXPECT_EQ(m_receiver.end, boxes[0].offset + boxes[0].size);
}

// Each frame is a key frame, so a sample costs four bytes in each of stsz, stco and stss. For
// 300000 samples that is 3.6 million bytes, well over 2 MiB.
TEST_F(Mp4LargeOutputTest, MoovLargerThanTheWorkBufferIsWrittenWhole)
{
    const int kCount = 300000;  // about three hours at 25 frames per second
    Bytes sample(4, 0x11);
    for (int i = 0; i < kCount; ++i)
        Frame(sample, 0);
    std::vector<vtest::Mp4Box> boxes = EndAndParse();
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes[0].type, "moov");
    EXPECT_GT(boxes[0].size, 2u * 1024 * 1024);
    EXPECT_EQ(boxes[0].size, m_receiver.last.size());
    std::vector<uint64_t> offsets = vtest::Mp4TableEntries(Content(boxes, "stbl/stco"), 4, 4);
    ASSERT_EQ(offsets.size(), static_cast<size_t>(kCount));
    // Each sample takes 12 bytes of the file, 8 of them header, so the last one is at 3600036.
    // That fits 32 bits, and the table stays stco.
    EXPECT_EQ(offsets.back(), 48 + (kCount - 1) * 12ull);
    EXPECT_EQ(vtest::Mp4TableEntries(Content(boxes, "stbl/stss"), 4, 4).size(), static_cast<size_t>(kCount));
    EXPECT_EQ(vtest::GetU32BE(Content(boxes, "moov/mvhd"), 16), kCount * 40u);
}
