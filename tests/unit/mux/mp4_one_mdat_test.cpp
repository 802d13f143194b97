// The MP4 file form with "faststart": every sample in one mdat box after the
// head, its size written at the end, with a 64-bit size once it passes 4 GiB.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "mux/common/mux.h"
#include "output_capture.h"
#include "support/mp4_boxes.h"

namespace {

using vtest::Bytes;

// The file image while it is small; beyond that only the head, the end and
// the last record (the moov box).
struct Receiver {
    static constexpr uint64_t kImageLimit = 64u << 20;
    Bytes image;
    Bytes head = Bytes(64, 0);
    Bytes last;
    uint64_t lastOffset = 0;
    uint64_t end = 0;

    static int Receive(MuxOutput* record, void* user)
    {
        auto* self = static_cast<Receiver*>(user);
        const uint64_t recordEnd = record->offset + record->length;
        for (uint64_t pos = record->offset; pos < recordEnd && pos < self->head.size(); ++pos)
            self->head[pos] = record->data[pos - record->offset];
        if (recordEnd <= kImageLimit) {
            if (self->image.size() < recordEnd)
                self->image.resize(recordEnd);
            std::memcpy(self->image.data() + record->offset, record->data, record->length);
        }
        self->end = std::max(self->end, recordEnd);
        self->last.assign(record->data, record->data + record->length);
        self->lastOffset = record->offset;
        return 0;
    }
};

struct Destroy {
    void operator()(CMuxerBase* muxer) const { Mux_Destroy(muxer); }
};

struct OneMdatCase {
    const char* name;
    size_t sampleSize;
    int samples;
    bool largeSize;  // the mdat box needs a 64-bit size
};

void PrintTo(const OneMdatCase& c, std::ostream* os)
{
    *os << c.name;
}

class Mp4OneMdatTest : public ::testing::TestWithParam<OneMdatCase> {};

TEST_P(Mp4OneMdatTest, SamplesFollowEachOtherInOneBox)
{
    const OneMdatCase& c = GetParam();
    Receiver receiver;
    MuxParams params{20, &receiver, nullptr, nullptr, &Receiver::Receive};
    std::unique_ptr<CMuxerBase, Destroy> muxer(Mux_Create(MUX_TYPE_MP4, &params));
    ASSERT_TRUE(muxer);
    ASSERT_EQ(Mux_SetOption(muxer.get(), "faststart", "1"), MUX_OK);
    ASSERT_EQ(Mux_Start(muxer.get(), 0), 0);
    // Too late once the head is written.
    EXPECT_NE(Mux_SetOption(muxer.get(), "faststart", "0"), MUX_OK);
    // One buffer for every sample: sample i is its first sampleSize + i bytes, all 0x40 + i.
    Bytes buffer(c.sampleSize + c.samples);
    auto sizeOf = [&c](int i) { return c.sampleSize + i; };
    uint64_t dataBytes = 0;
    for (int i = 0; i < c.samples; ++i) {
        std::fill(buffer.begin(), buffer.begin() + sizeOf(i), static_cast<uint8_t>(0x40 + i));
        MuxFrame frame = vtest::VideoFrame(buffer, i == 0 ? 0 : 1, 3, 25, 64, 64);
        frame.length = static_cast<uint32_t>(sizeOf(i));
        ASSERT_EQ(Mux_InputFrame(muxer.get(), &frame), 0);
        dataBytes += sizeOf(i);
    }
    ASSERT_EQ(Mux_End(muxer.get(), 0), 0);
    // ftyp (32) and free (8), then the mdat header; a 64-bit one replaces the free box.
    const uint64_t mdatStart = c.largeSize ? 32 : 40;
    const uint64_t firstSample = 48;
    const Bytes& h = receiver.head;
    EXPECT_EQ(std::string(h.begin() + 4, h.begin() + 8), "ftyp");
    EXPECT_EQ(std::string(h.begin() + mdatStart + 4, h.begin() + mdatStart + 8), "mdat");
    if (c.largeSize) {
        EXPECT_EQ(vtest::GetU32BE(h, 32), 1u);
        EXPECT_EQ(vtest::GetU64BE(h, 40), 16 + dataBytes);
    } else {
        EXPECT_EQ(std::string(h.begin() + 36, h.begin() + 40), "free");
        EXPECT_EQ(vtest::GetU32BE(h, 40), 8 + dataBytes);
    }
    EXPECT_EQ(receiver.lastOffset, firstSample + dataBytes) << "the moov box follows the last sample";

    const std::vector<vtest::Mp4Box> boxes = vtest::ParseMp4Boxes(receiver.last, receiver.lastOffset);
    const char* table = c.largeSize ? "stbl/co64" : "stbl/stco";
    const vtest::Mp4Box* box = vtest::FindMp4Box(boxes, table);
    ASSERT_NE(box, nullptr) << vtest::DumpMp4Boxes(boxes);
    const std::vector<uint64_t> offsets =
        vtest::Mp4TableEntries(vtest::Mp4BoxContent(receiver.last, *box, receiver.lastOffset), 4, c.largeSize ? 8 : 4);
    ASSERT_EQ(offsets.size(), static_cast<size_t>(c.samples));
    uint64_t expected = firstSample;
    for (int i = 0; i < c.samples; ++i) {
        EXPECT_EQ(offsets[i], expected) << i;
        // The small file is kept whole: each sample's bytes are where its offset says.
        if (expected + sizeOf(i) <= receiver.image.size()) {
            const Bytes::const_iterator at = receiver.image.begin() + expected;
            const long matching = std::count(at, at + sizeOf(i), static_cast<uint8_t>(0x40 + i));
            EXPECT_EQ(matching, static_cast<long>(sizeOf(i))) << i;
        }
        expected += sizeOf(i);
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, Mp4OneMdatTest,
                         ::testing::Values(OneMdatCase{"small", 100, 5, false},
                                           // 4.5 GiB: the box's size and the last offsets need 64 bits.
                                           OneMdatCase{"past_4_gib", 64u << 20, 72, true}),
                         [](const ::testing::TestParamInfo<OneMdatCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
