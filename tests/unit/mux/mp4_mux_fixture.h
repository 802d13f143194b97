// An MP4 muxer whose output is kept in memory at the positions it names, and
// builders of the frames fed to it.
#ifndef VINTREL_TESTS_UNIT_MUX_MP4_MUX_FIXTURE_H
#define VINTREL_TESTS_UNIT_MUX_MP4_MUX_FIXTURE_H

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "mux/common/mux.h"
#include "output_capture.h"
#include "support/diagnostics_capture.h"
#include "support/mp4_boxes.h"
#include "support/test_env.h"

namespace mp4test {

using vtest::Bytes;

using Capture = vtest::OutputCapture;

class Mp4MuxTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        MuxParams params = m_capture.Params();
        m_muxer = Mux_Create(MUX_TYPE_MP4, &params);
        ASSERT_NE(m_muxer, nullptr);
        ASSERT_EQ(Mux_Start(m_muxer, 0), 0);
    }
    void TearDown() override { Mux_Destroy(m_muxer); }

    int32_t Video(const Bytes& data, uint32_t kind, uint32_t codec = 4, uint32_t frameRate = 25,
                  uint32_t width = 352, uint32_t height = 288)
    {
        const MuxFrame frame = vtest::VideoFrame(data, kind, codec, frameRate, width, height);
        return Mux_InputFrame(m_muxer, &frame);
    }

    int32_t Audio(const Bytes& data, uint32_t codec = 26, uint32_t sampleRate = 16000, uint32_t channels = 1)
    {
        const MuxFrame frame = vtest::AudioFrame(data, sampleRate, codec, 16, channels);
        return Mux_InputFrame(m_muxer, &frame);
    }

    // Ends the muxer and parses what it wrote. A box whose written size
    // differs from its computed one reports its "WriteData error!" message.
    void End()
    {
        vtest::DiagnosticsCapture diagnostics;
        int32_t result = Mux_End(m_muxer, 0);
        ASSERT_EQ(result, 0);
        EXPECT_EQ(diagnostics.Text(), "");
        m_boxes = vtest::ParseMp4Boxes(m_capture.image);
        uint64_t covered = 0;
        for (const vtest::Mp4Box& box : m_boxes)
            covered += box.depth == 0 ? box.size : 0;
        EXPECT_EQ(covered, m_capture.image.size()) << vtest::DumpMp4Boxes(m_boxes);
    }

    Bytes Content(const std::string& suffix, int nth = 0)
    {
        const vtest::Mp4Box* box = vtest::FindMp4Box(m_boxes, suffix, nth);
        if (!box) {
            ADD_FAILURE() << "no box " << suffix << " in\n" << vtest::DumpMp4Boxes(m_boxes);
            return Bytes(64, 0);
        }
        return vtest::Mp4BoxContent(m_capture.image, *box);
    }

    Capture m_capture;
    MuxHandle m_muxer = nullptr;
    std::vector<vtest::Mp4Box> m_boxes;
};

// An access unit of one NAL unit after a four-byte start code, total bytes long.
inline Bytes H264Unit(uint8_t header, size_t total)
{
    Bytes unit = {0, 0, 0, 1, header};
    unit.resize(total, 0xAB);
    return unit;
}

// An ADTS frame of frameLength bytes (header included).
inline Bytes AdtsFrame(uint32_t frameLength, uint32_t frequencyIndex, uint32_t channels, bool crc = false,
                       bool mpeg2 = false)
{
    Bytes frame(frameLength, 0x5A);
    frame[0] = 0xFF;
    frame[1] = static_cast<uint8_t>(0xF0 | (mpeg2 ? 0x08 : 0) | (crc ? 0 : 1));
    frame[2] = static_cast<uint8_t>(1 << 6 | frequencyIndex << 2 | channels >> 2);
    frame[3] = static_cast<uint8_t>((channels & 3) << 6 | frameLength >> 11);
    frame[4] = static_cast<uint8_t>(frameLength >> 3);
    frame[5] = static_cast<uint8_t>((frameLength & 7) << 5 | 0x1F);
    frame[6] = 0xFC;
    return frame;
}

// An MPEG audio frame: its four header bytes, then filler up to frameLength.
inline Bytes MpegAudioFrame(const Bytes& header, uint32_t frameLength)
{
    Bytes frame = header;
    frame.resize(frameLength, 0x33);
    return frame;
}

using vtest::Concat;

}  // namespace mp4test

#endif
