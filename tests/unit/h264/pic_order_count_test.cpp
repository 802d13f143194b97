// Picture order counts of the three methods, one stream per case, each
// picture a frame of its own so that the counts carry from frame to frame.
#include <gtest/gtest.h>

#include <memory>

#include "h264/h264_stream.h"
#include "h264_builders.h"

namespace {

using namespace h264test;

struct StreamDeleter {
    void operator()(H264Stream* s) const { H264_Stream_Close(s); }
};

struct Picture {
    uint8_t header;  // 0x65 IDR, 0x41 reference, 0x01 non-reference
    uint32_t sliceType;
    uint32_t frameNum;
    uint32_t pocLsb;
    int32_t deltaPoc;
    int32_t expected;
};

struct OrderCase {
    const char* name;
    uint32_t pocType;
    std::vector<Picture> pictures;
};

const OrderCase kCases[] = {
    // lsb of 6 bits: the high bits step when the low bits wrap past half their range
    {"type 0",
     0,
     {{0x65, 7, 0, 0, 0, 0},
      {0x41, 5, 1, 8, 0, 8},
      {0x01, 6, 2, 4, 0, 4},
      {0x41, 5, 2, 28, 0, 28},
      {0x41, 5, 3, 48, 0, 48},
      {0x41, 5, 4, 4, 0, 68},
      {0x01, 6, 5, 2, 0, 66},
      // a jump of more than half the range is taken backwards
      {0x41, 5, 5, 40, 0, 40},
      // an IDR starts the counts again
      {0x65, 7, 0, 10, 0, 10}}},
    // one reference frame a cycle, 2 apart; non-reference pictures take the
    // count of the reference before them plus their delta
    {"type 1",
     1,
     {{0x65, 7, 0, 0, 0, 0}, {0x41, 5, 1, 0, 0, 2}, {0x01, 6, 2, 0, -1, 1}, {0x41, 5, 2, 0, 0, 4}}},
    // output order is decoding order; non-reference pictures lie between
    {"type 2",
     2,
     {{0x65, 7, 0, 0, 0, 0}, {0x41, 5, 1, 0, 0, 2}, {0x01, 5, 2, 0, 0, 3}, {0x41, 5, 2, 0, 0, 4}}},
};

TEST(PicOrderCount, EachMethodOverAStream)
{
    for (const OrderCase& c : kCases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<H264Stream, StreamDeleter> stream(H264_Stream_Open());
        ASSERT_TRUE(stream);
        SpsSpec sps;
        sps.pocType = c.pocType;
        sps.pocCycle = c.pocType == 1 ? 1 : 0;
        sps.maxRefFrames = 2;
        PpsSpec pps;
        for (size_t i = 0; i < c.pictures.size(); ++i) {
            const Picture& p = c.pictures[i];
            SliceSpec slice;
            slice.header = p.header;
            slice.sliceType = p.sliceType;
            slice.frameNum = p.frameNum;
            slice.pocLsb = p.pocLsb;
            slice.deltaPoc = p.deltaPoc;
            Bytes frame = SliceNal(slice, sps, pps);
            if (i == 0)
                frame = Concat({SpsNal(sps), PpsNal(pps), frame});
            const Outcome o = Analyse(stream.get(), frame);
            ASSERT_EQ(o.rc, 0) << "picture " << i << ": " << o.output;
            EXPECT_EQ(o.info.picOrderCnt, p.expected) << "picture " << i;
            EXPECT_EQ(o.info.orderRestart, p.header == 0x65 ? 1 : 0) << "picture " << i;
        }
    }
}

// The order counts of a frame's two fields differ by the coded bottom delta;
// the frame's count is the smaller one.
TEST(PicOrderCount, FrameCountIsTheSmallerFieldCount)
{
    H264OrderState state;
    SeqParamSet record{};
    record.pic_order_cnt_type = 0;
    record.log2_max_pic_order_cnt_lsb = 6;
    H264OrderFields fields{};
    fields.structure = kStructureFrame;
    fields.idr = true;
    fields.reference = true;
    fields.picOrderCntLsb = 6;
    fields.deltaPicOrderCntBottom = -2;
    EXPECT_EQ(h264_picture_order_count(record, fields, &state), 4);
    fields.deltaPicOrderCntBottom = 3;
    EXPECT_EQ(h264_picture_order_count(record, fields, &state), 6);
}

// Operation 5 makes the picture's count 0, and the counts after it follow
// from there.
TEST(PicOrderCount, MemoryManagementFiveRestartsTheCounts)
{
    H264OrderState state;
    SeqParamSet record{};
    record.pic_order_cnt_type = 0;
    record.log2_max_pic_order_cnt_lsb = 6;
    H264OrderFields fields{};
    fields.structure = kStructureFrame;
    fields.reference = true;
    fields.picOrderCntLsb = 20;
    fields.idr = true;
    EXPECT_EQ(h264_picture_order_count(record, fields, &state), 20);
    fields.idr = false;
    fields.picOrderCntLsb = 24;
    fields.memoryManagement5 = true;
    EXPECT_EQ(h264_picture_order_count(record, fields, &state), 0);
    fields.memoryManagement5 = false;
    fields.picOrderCntLsb = 2;
    EXPECT_EQ(h264_picture_order_count(record, fields, &state), 2);
}

}  // namespace
