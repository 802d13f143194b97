/*
 * Checks the reading of MPEG-1 and MPEG-2 video headers from frames put together by the builder
 * functions. ReadMpegVideoFrame gathers the facts of one frame: its sequence header if there is
 * one, whether it has a group header, its first picture and the number of pictures. Its result
 * tells damaged headers from a frame without a picture. FindMpegSequenceHeaders finds the byte
 * range that serves as decoder configuration.
 */
#include "media/mpeg_video_headers.h"

#include <gtest/gtest.h>

#include "support/mpeg_video_builder.h"

namespace vtest {
namespace {

Bytes IFrame(const Bytes& sequence)
{
    return Concat({sequence, MpegGroupHeader(), MpegPictureHeader(0, 1), MpegSlice(1)});
}

TEST(MpegVideoHeaders, SequenceHeaderAndExtension)
{
    struct Case {
        const char* name;
        Bytes frame;
        bool mpeg2;
        // Sizes are the combined values: 0x100 with a size extension of 1 becomes 0x1000 + 0x100 =
        // 0x1100. The object type follows the profile: 0x60 Simple, 0x61 Main, 0x64 High, 0x65 for
        // 4:2:2, and 0x6A for MPEG-1.
        uint32_t width, height, rateNum, rateDen, objectType;
    };
    const Case cases[] = {
        {"MPEG-1: no extension", IFrame(MpegSequenceHeader(352, 288, 1, 3)), false, 352, 288, 25, 1, 0x6A},
        {"MPEG-2 Main profile at 29.97",
         IFrame(Concat({MpegSequenceHeader(720, 480, 2, 4), MpegSequenceExtension(0x48)})), true, 720, 480, 30000,
         1001, 0x61},
        {"MPEG-2 Simple profile", IFrame(Concat({MpegSequenceHeader(352, 288), MpegSequenceExtension(0x58)})), true,
         352, 288, 25, 1, 0x60},
        {"MPEG-2 High profile", IFrame(Concat({MpegSequenceHeader(1920, 1088), MpegSequenceExtension(0x14)})), true,
         1920, 1088, 25, 1, 0x64},
        {"MPEG-2 4:2:2 profile (escaped)",
         IFrame(Concat({MpegSequenceHeader(720, 576), MpegSequenceExtension(0x85)})), true, 720, 576, 25, 1, 0x65},
        // frame_rate_extension: 30 x (1 + 1) / (0 + 1)
        {"rate extension doubles 30", IFrame(Concat({MpegSequenceHeader(640, 480, 2, 5), MpegSequenceExtension(0x48, true, 1, 0)})),
         true, 640, 480, 60, 1, 0x61},
        // horizontal and vertical size extensions add bits 12 and 13
        {"size extension", IFrame(Concat({MpegSequenceHeader(0x100, 0x70), MpegSequenceExtension(0x48, true, 0, 0, 1, 1)})),
         true, 0x1100, 0x1070, 25, 1, 0x61},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MpegVideoFrameFacts facts;
        // An ASSERT leaves the whole test, so a row that cannot be read ends the loop; its facts
        // would mean nothing.
        ASSERT_EQ(ReadMpegVideoFrame(c.frame.data(), c.frame.size(), &facts), MPEG_VIDEO_OK);
        ASSERT_TRUE(facts.hasSequence);
        EXPECT_TRUE(facts.hasGroup);
        EXPECT_EQ(facts.sequence.mpeg2, c.mpeg2);
        EXPECT_EQ(facts.sequence.width, c.width);
        EXPECT_EQ(facts.sequence.height, c.height);
        EXPECT_EQ(facts.sequence.rateNum, c.rateNum);
        EXPECT_EQ(facts.sequence.rateDen, c.rateDen);
        EXPECT_EQ(MpegVideoObjectType(facts.sequence), c.objectType);
        EXPECT_EQ(facts.first.codingType, uint32_t{MPEG_PICTURE_I});
    }
}

TEST(MpegVideoHeaders, PicturesFieldsAndRepeatedFields)
{
    // Two field pictures, top then bottom, with the same temporal reference 5 make up one frame.
    // The count is therefore 2, while the facts in first describe the top field.
    const Bytes fields = Concat({MpegPictureHeader(5, 2), MpegPictureCodingExtension(1, true), MpegSlice(1),
                                 MpegPictureHeader(5, 2), MpegPictureCodingExtension(2, true), MpegSlice(1)});
    MpegVideoFrameFacts facts;
    ASSERT_EQ(ReadMpegVideoFrame(fields.data(), fields.size(), &facts), MPEG_VIDEO_OK);
    EXPECT_FALSE(facts.hasSequence);
    EXPECT_EQ(facts.pictureCount, 2u);
    EXPECT_EQ(facts.first.temporalReference, 5u);
    EXPECT_EQ(facts.first.codingType, uint32_t{MPEG_PICTURE_P});
    EXPECT_EQ(facts.first.structure, uint32_t{MPEG_FIELD_TOP});

    const Bytes pulldown = Concat({MpegPictureHeader(2, 3), MpegPictureCodingExtension(3, false, true), MpegSlice(1)});
    // The facts of the field pair are reused here, so the read must replace them: the structure
    // has to change from top field to frame picture.
    ASSERT_EQ(ReadMpegVideoFrame(pulldown.data(), pulldown.size(), &facts), MPEG_VIDEO_OK);
    EXPECT_EQ(facts.first.structure, uint32_t{MPEG_FRAME_PICTURE});
    EXPECT_TRUE(facts.first.repeatFirstField);
    EXPECT_FALSE(facts.first.topFieldFirst);
}

TEST(MpegVideoHeaders, DamagedHeadersAreNamed)
{
    const Bytes sequence = MpegSequenceHeader(352, 288);
    // Eight bytes are the start code and half of the eight bytes that follow it in a header
    // without matrices.
    Bytes cut(sequence.begin(), sequence.begin() + 8);
    Bytes badType = MpegPictureHeader(0, 1);
    // Clears the three bits of the coding type, 0x38, and keeps the bits of the temporal reference
    // and the delay on either side.
    badType[5] &= 0xC7;  // picture_coding_type 0
    Bytes badMarker = sequence;
    // The bit rate takes 18 bits: bytes 8 and 9 and the top two bits of byte 10. The marker is the
    // next bit, 0x20.
    badMarker[10] &= ~0x20;  // the marker bit after bit_rate_value
    struct Case {
        const char* name;
        Bytes frame;
        MpegVideoResult result;
    };
    const Case cases[] = {
        // the header runs into the next start code
        {"sequence header cut short", Concat({cut, MpegPictureHeader(0, 1), MpegSlice(1)}), MPEG_VIDEO_DAMAGED},
        {"picture size 0", IFrame(MpegSequenceHeader(0, 288)), MPEG_VIDEO_DAMAGED},
        {"frame rate code 0 is forbidden", IFrame(MpegSequenceHeader(352, 288, 2, 0)), MPEG_VIDEO_DAMAGED},
        {"reserved frame rate code", IFrame(MpegSequenceHeader(352, 288, 2, 9)), MPEG_VIDEO_DAMAGED},
        {"aspect ratio 0 is forbidden", IFrame(MpegSequenceHeader(352, 288, 0, 3)), MPEG_VIDEO_DAMAGED},
        {"marker bit missing", IFrame(badMarker), MPEG_VIDEO_DAMAGED},
        {"picture coding type 0", Concat({badType, MpegSlice(1)}), MPEG_VIDEO_DAMAGED},
        {"picture structure 0", Concat({MpegPictureHeader(0, 1), MpegPictureCodingExtension(0), MpegSlice(1)}),
         MPEG_VIDEO_DAMAGED},
        {"slices without a picture header", MpegSlice(1), MPEG_VIDEO_NO_PICTURE},
        {"nothing", Bytes(), MPEG_VIDEO_NO_PICTURE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MpegVideoFrameFacts facts;
        const char* what = nullptr;
        // The last argument receives a text that names the damage. It is optional, as the calls
        // above leave it out, and it is required to be set only for MPEG_VIDEO_DAMAGED.
        EXPECT_EQ(ReadMpegVideoFrame(c.frame.data(), c.frame.size(), &facts, &what), c.result);
        if (c.result == MPEG_VIDEO_DAMAGED) {
            EXPECT_NE(what, nullptr);
        }
    }
}

TEST(MpegVideoHeaders, DecoderConfigurationEndsBeforeTheGroupOrPicture)
{
    const Bytes headers = Concat({MpegSequenceHeader(720, 576), MpegSequenceExtension()});
    // The stray byte in front moves the headers to offset 1, so a search that simply reports the
    // start of the frame fails. The end is exclusive and falls on the group's start code.
    const Bytes frame = Concat({Bytes{0xAA}, headers, MpegGroupHeader(), MpegPictureHeader(0, 1), MpegSlice(1)});
    size_t begin = 0;
    size_t end = 0;
    ASSERT_TRUE(FindMpegSequenceHeaders(frame.data(), frame.size(), &begin, &end));
    EXPECT_EQ(begin, 1u);
    EXPECT_EQ(end, 1 + headers.size());
    // A frame without a sequence header gives false, and the offsets are not looked at.
    const Bytes picture = Concat({MpegPictureHeader(0, 2), MpegSlice(1)});
    EXPECT_FALSE(FindMpegSequenceHeaders(picture.data(), picture.size(), &begin, &end));
}

}  // namespace
}  // namespace vtest
