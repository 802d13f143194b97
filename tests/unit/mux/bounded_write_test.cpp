// Writing through the bounded sink: a size mistake in a box costs its bytes
// and reports the box's message, but never reaches past the buffer. The
// buffers are heap blocks of exactly the computed size, so that an overrun is
// an AddressSanitizer error in the sanitizer build.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "media/frame_info.h"
#include "mux/common/byte_sink.h"
#include "mux/mp4/mp4_boxes_table.h"
#include "support/diagnostics_capture.h"

namespace {

using Bytes = std::vector<uint8_t>;

TEST(ByteSink, StoresWhatFitsAndCountsEveryByteAskedFor)
{
    std::unique_ptr<uint8_t[]> block(new uint8_t[7]());
    CByteSink out(block.get(), 7);
    out.PutU16BE(0x0102);
    out.PutU24BE(0x030405);
    EXPECT_FALSE(out.Overflow());
    out.PutU32BE(0x06070809);  // 4 bytes where 2 are left: none is stored
    out.PutU8(0x0A);           // would fit, but the record is already broken
    EXPECT_TRUE(out.Overflow());
    EXPECT_EQ(out.Position(), 10u);
    EXPECT_EQ(Bytes(block.get(), block.get() + 7), (Bytes{1, 2, 3, 4, 5, 0, 0}));
}

TEST(ByteSink, BytesMayAlreadyStandWhereTheyGo)
{
    Bytes buffer = {9, 9, 1, 2, 3, 4};
    CByteSink out(buffer.data(), buffer.size());
    out.PutU16BE(0x0A0B);
    out.PutBytes(buffer.data() + 2, 4);  // in place: left as it is
    EXPECT_EQ(buffer, (Bytes{0x0A, 0x0B, 1, 2, 3, 4}));

    CByteSink shifted(buffer.data(), buffer.size());
    shifted.PutBytes(buffer.data() + 2, 4);  // overlapping, one place forward
    EXPECT_EQ(buffer, (Bytes{1, 2, 3, 4, 3, 4}));
    EXPECT_EQ(shifted.Position(), 4u);
    EXPECT_FALSE(shifted.Overflow());
}

// Writes box into a heap block of exactly its computed size and returns what
// it reported.
std::string WriteIntoItsComputedSize(CBox* box, uint32_t* written, bool* overflow)
{
    const uint32_t size = box->GetSize();
    std::unique_ptr<uint8_t[]> block(new uint8_t[size]);
    CByteSink out(block.get(), size);
    vtest::DiagnosticsCapture diagnostics;
    *written = box->Write(out);
    *overflow = out.Overflow();
    return diagnostics.Text();
}

Mp4SampleParams KeySample(const Bytes& data)
{
    return Mp4SampleParams{data.data(), static_cast<uint32_t>(data.size()), VIDEO_INTRA, 0, 1000, 0};
}

// Samples added after the last refresh make the computed sizes too small.
TEST(Mp4BoxOverrun, TableBoxWithStaleSizePrintsItsMessage)
{
    const Bytes data = {0, 0, 0, 2, 0x65, 0x88};
    struct Case {
        std::unique_ptr<CBox> box;
        uint32_t staleSize;  // computed before the samples
        uint32_t written;    // what the samples make it
        const char* message;
    } cases[] = {
        {std::make_unique<CBox_stsz>(), 20, 32, "CBox_stsz:WriteData error!\n"},
        {std::make_unique<CBox_stco>(), 16, 28, "CBox_stco:WriteData error!\n"},
    };
    for (Case& c : cases) {
        c.box->Refresh();
        for (int i = 0; i < 3; ++i) {
            Mp4SampleParams sample = KeySample(data);
            c.box->AddSample(MP4_TRACK_VIDEO, &sample);
        }
        ASSERT_EQ(c.box->GetSize(), c.staleSize);
        uint32_t written = 0;
        bool overflow = false;
        EXPECT_EQ(WriteIntoItsComputedSize(c.box.get(), &written, &overflow), c.message);
        EXPECT_EQ(written, c.written);
        EXPECT_TRUE(overflow);
    }
}

TEST(Mp4BoxOverrun, ContainerReportsEveryBoxThatOutgrewItsSize)
{
    CBox_stbl stbl;
    Mp4TrackParams params{};
    params.codec = ENC_H264;
    params.frameRate = 25;
    stbl.Init(MP4_TRACK_VIDEO, params);
    stbl.Refresh();
    const Bytes data = {0, 0, 0, 2, 0x65, 0x88};
    for (int i = 0; i < 2; ++i) {
        Mp4SampleParams sample = KeySample(data);
        stbl.AddSample(MP4_TRACK_VIDEO, &sample);
    }
    uint32_t written = 0;
    bool overflow = false;
    const std::string printed = WriteIntoItsComputedSize(&stbl, &written, &overflow);
    EXPECT_EQ(printed,
              "CBox_stss:WriteData error!\n"
              "CBox_stsz:WriteData error!\n"
              "CBox_stco:WriteData error!\n"
              "CBox_stbl:WriteData error!\n");
    EXPECT_TRUE(overflow);
    // Two entries of four bytes in each of stss, stsz and stco.
    EXPECT_EQ(written, stbl.GetSize() + 24);

    // Refreshed, the same tree fits exactly and prints nothing.
    stbl.Refresh();
    EXPECT_EQ(WriteIntoItsComputedSize(&stbl, &written, &overflow), "");
    EXPECT_EQ(written, stbl.GetSize());
    EXPECT_FALSE(overflow);
}

}  // namespace
