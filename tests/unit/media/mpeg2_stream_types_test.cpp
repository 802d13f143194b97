/*
 * Checks which kind of frame and which encoding a stream type byte stands for. The second argument
 * says whether the private range is read as a recorder's own: 0x80 and 0x90 have a meaning only
 * when it is true, while 0x81 is AC-3 either way.
 */
#include "media/mpeg2_stream_types.h"

#include <gtest/gtest.h>

#include "media/frame_info.h"

namespace {

TEST(Mpeg2StreamTypes, KindAndEncodingOfEachType)
{
    // Unknown types give FRAME_TYPE_NONE together with ENC_NONE.
    const struct {
        uint8_t type;
        bool recorderPrivate;
        uint32_t kind;
        uint32_t encoding;
    } cases[] = {
        {0x03, false, FRAME_TYPE_AUDIO, ENC_MPEG_AUDIO},
        {0x04, true, FRAME_TYPE_AUDIO, ENC_MPEG_AUDIO},
        {0x0F, false, FRAME_TYPE_AUDIO, ENC_AAC},
        {0x10, false, FRAME_TYPE_VIDEO, ENC_MPEG4},
        {0x1B, true, FRAME_TYPE_VIDEO, ENC_H264},
        {0x80, true, FRAME_TYPE_VIDEO, ENC_VIDEO_11},   // a recorder's program stream
        {0x90, true, FRAME_TYPE_AUDIO, ENC_G711_ALAW},
        {0x80, false, FRAME_TYPE_NONE, ENC_NONE},       // private in a transport stream: any maker's
        {0x90, false, FRAME_TYPE_NONE, ENC_NONE},
        {0x01, false, FRAME_TYPE_VIDEO, ENC_MPEG1_VIDEO},
        {0x02, true, FRAME_TYPE_VIDEO, ENC_MPEG2_VIDEO},
        {0x81, false, FRAME_TYPE_AUDIO, ENC_AC3},       // private, but AC-3 in every maker's streams
        {0x81, true, FRAME_TYPE_AUDIO, ENC_AC3},
        {0x24, true, FRAME_TYPE_VIDEO, ENC_H265},       // H.265
        {0x00, false, FRAME_TYPE_NONE, ENC_NONE},
    };
    for (const auto& c : cases) {
        const Mpeg2StreamCoding coding = CodingOfStreamType(c.type, c.recorderPrivate);
        // The type is widened to int because a uint8_t would be printed as a character.
        EXPECT_EQ(coding.kind, c.kind) << int{c.type} << " " << c.recorderPrivate;
        EXPECT_EQ(coding.encoding, c.encoding) << int{c.type} << " " << c.recorderPrivate;
    }
}

}  // namespace
