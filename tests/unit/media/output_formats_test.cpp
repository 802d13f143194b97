/*
 * Checks the table of output containers and the rules for what each may carry. An entry can be
 * looked up by container number, muxer type, name with form, or file path, and the lookups return
 * pointers into the one table. HandlingOf then says whether an encoding is passed, converted or
 * refused by an entry, and RefusalOf gives the text for a refusal. The last test fixes the display
 * names of encodings.
 */
#include "media/output_formats.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>

#include "media/frame_info.h"

namespace {

TEST(OutputFormats, EveryContainerIsFoundByItsNumberItsMuxerAndItsNameAndForm)
{
    size_t count = 0;
    const OutputFormat* formats = OutputFormats(&count);
    // A new container must be counted here. An ASSERT is used because the loop below relies on the
    // table.
    ASSERT_EQ(count, 10u);
    for (size_t i = 0; i < count; ++i) {
        const OutputFormat& f = formats[i];
        SCOPED_TRACE(f.containerType);
        // Compares addresses, not contents: the lookup must return the entry itself, which also
        // shows that no earlier entry has the same number.
        EXPECT_EQ(OutputFormatOfContainer(f.containerType), &f);
        // The FLV forms with AAC audio share their muxers with the PCM forms.
        const OutputFormat* byMuxer = OutputFormatOfMuxType(f.muxType);
        ASSERT_NE(byMuxer, nullptr);
        EXPECT_EQ(byMuxer->family, f.family);
        EXPECT_EQ(byMuxer->form, f.form);
        // Where two entries share a muxer, the lookup gives the one without AAC. An AAC entry
        // therefore cannot be found again by its muxer, only by its number or by its name, form
        // and AAC flag.
        EXPECT_EQ(byMuxer == &f, !f.audioAsAac);
        EXPECT_EQ(OutputFormatNamed(f.name, f.form, f.audioAsAac), &f);
        // Reads as an implication: an entry with the AAC flag belongs to the FLV family.
        EXPECT_TRUE(!f.audioAsAac || f.family == OUTPUT_FLV);
        // Only a file form can be finished in place.
        EXPECT_FALSE(f.fileOnly && f.form == FORM_STREAM);
    }
    EXPECT_EQ(OutputFormatOfContainer(4), nullptr);
    // A name alone is not enough: mp4 has no stream form, and asf has no entry with the AAC flag.
    EXPECT_EQ(OutputFormatNamed("mp4", FORM_STREAM), nullptr);
    EXPECT_EQ(OutputFormatNamed("asf", FORM_FILE, true), nullptr);
    EXPECT_EQ(OutputFormatNamed("flv", FORM_STREAM, true)->containerType, CONTAINER_FLV_AAC_STREAM);
}

TEST(OutputFormats, PathsNameTheirContainerWhateverTheCase)
{
    // The name is that of the container, not the extension: wmv gives asf and m3u8 gives hls. An
    // m4s path gives none.
    struct Case {
        const char* path;
        const char* name;  // nullptr: the extension names none
    } cases[] = {
        {"out/a.mp4", "mp4"},
        {"A.MP4", "mp4"},
        {"clip.flv", "flv"},
        {"clip.wmv", "asf"},
        {"clip.Asf", "asf"},
        {"live/cam1.m3u8", "hls"},
        {"CAM.M3U8", "hls"},
        {"clip.m4s", nullptr},
        {"mp4", nullptr},  // the name alone is no extension
        {"", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const OutputFormat* f = OutputFormatOfPath(c.path);
        // Rows without a name end here, before the pointer is used.
        if (!c.name) {
            EXPECT_EQ(f, nullptr);
            continue;
        }
        ASSERT_NE(f, nullptr);
        EXPECT_STREQ(f->name, c.name);
    }
}

TEST(OutputFormats, RefusalsGiveTheReasonAUserActsOn)
{
    // The video flag goes only to RefusalOf, where it selects the wording about video or audio;
    // the handling depends on the entry and the encoding. The same encoding can fare differently
    // by container: MPEG audio passes into fragmented MP4 but is converted for ASF.
    struct Case {
        int32_t container;
        bool video;
        uint32_t encoding;
        EncodingHandling handling;
        const char* reason;  // nullptr: carried
    } cases[] = {
        {CONTAINER_FLV_STREAM, true, ENC_H264, ENCODING_PASSED, nullptr},
        {CONTAINER_FLV_FILE, true, ENC_MPEG4, ENCODING_REFUSED, "FLV carries H.264 video only; use --to mp4"},
        {CONTAINER_FLV_FILE, false, ENC_G711_ULAW, ENCODING_CONVERTED, nullptr},
        {CONTAINER_FLV_STREAM, true, ENC_H265, ENCODING_REFUSED, "FLV carries H.264 video only; use --to mp4"},
        {CONTAINER_FMP4_FILE, true, ENC_H265, ENCODING_PASSED, nullptr},
        {CONTAINER_ASF_STREAM, true, ENC_H265, ENCODING_PASSED, nullptr},
        {CONTAINER_ASF_STREAM, false, ENC_AAC, ENCODING_CONVERTED, nullptr},
        {CONTAINER_ASF_FILE, false, ENC_MPEG_AUDIO, ENCODING_CONVERTED, nullptr},
        // FLV takes AAC as it comes; MPEG audio by its layer and rate.
        {CONTAINER_FLV_FILE, false, ENC_AAC, ENCODING_PASSED, nullptr},
        {CONTAINER_FLV_AAC_STREAM, false, ENC_MPEG_AUDIO, ENCODING_CONVERTED, nullptr},
        {CONTAINER_FLV_AAC_FILE, false, ENC_IMA_ADPCM, ENCODING_REFUSED,
         "FLV carries AAC, MPEG, AC-3, G.711 and PCM audio only"},
        {CONTAINER_ASF_FILE, true, ENC_VIDEO_OTHER, ENCODING_REFUSED,
         "ASF carries H.264, H.265, MPEG-4 Part 2, MPEG-2, MPEG-1 and JPEG video only"},
        {CONTAINER_MP4_FILE, false, ENC_PCM16, ENCODING_CONVERTED, nullptr},
        {CONTAINER_FMP4_STREAM, false, ENC_MPEG_AUDIO, ENCODING_PASSED, nullptr},
        {CONTAINER_HLS_FILE, false, ENC_G711_ALAW, ENCODING_CONVERTED, nullptr},
        {CONTAINER_MP4_FILE, false, ENC_IMA_ADPCM, ENCODING_REFUSED,
         "MP4 carries AAC, MPEG, AC-3, G.711 and PCM audio only"},
        // MPEG video and AC-3 pass into MP4; FLV has no place for the video
        // and decodes the audio, as ASF does.
        {CONTAINER_FMP4_FILE, true, ENC_MPEG2_VIDEO, ENCODING_PASSED, nullptr},
        {CONTAINER_ASF_FILE, true, ENC_MPEG1_VIDEO, ENCODING_PASSED, nullptr},
        {CONTAINER_FLV_FILE, true, ENC_MPEG2_VIDEO, ENCODING_REFUSED, "FLV carries H.264 video only; use --to mp4"},
        {CONTAINER_MP4_FILE, false, ENC_AC3, ENCODING_PASSED, nullptr},
        {CONTAINER_ASF_STREAM, false, ENC_AC3, ENCODING_CONVERTED, nullptr},
        {CONTAINER_FLV_FILE, false, ENC_AC3, ENCODING_CONVERTED, nullptr},
        // codings the input names that no container takes yet say so, in every family
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.container) + " " + std::to_string(c.encoding));
        const OutputFormat* f = OutputFormatOfContainer(c.container);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(HandlingOf(*f, c.encoding), c.handling);
        // Both functions are checked on the same row, so they cannot drift apart: a refused
        // encoding must have its text, and one that is passed or converted must give nullptr.
        const char* reason = RefusalOf(*f, c.video, c.encoding);
        if (c.reason)
            EXPECT_STREQ(reason, c.reason);
        else
            EXPECT_EQ(reason, nullptr);
    }
}

TEST(OutputFormats, EncodingsHaveTheNamesTheReportsUse)
{
    // Several codes may share a name, as ENC_H264 and ENC_RECORDER_H264 do. The bytes C2 B5 are
    // the micro sign in UTF-8, written as escapes so that the test does not depend on the source
    // file's encoding.
    const std::pair<uint32_t, const char*> kNames[] = {
        {ENC_H264, "H.264"},          {ENC_RECORDER_H264, "H.264"},  {ENC_MPEG4, "MPEG-4 Part 2"},
        {ENC_H265, "H.265"},          {ENC_MPEG2_VIDEO, "MPEG-2 video"}, {ENC_MPEG1_VIDEO, "MPEG-1 video"},
        {ENC_AAC, "AAC"},             {ENC_MPEG_AUDIO, "MPEG audio"}, {ENC_AC3, "AC-3"},
        {ENC_G711_ALAW, "G.711 A-law"}, {ENC_G711_ULAW, "G.711 \xC2\xB5-law"}, {ENC_PCM16, "PCM"},
    };
    for (const auto& name : kNames)
        EXPECT_STREQ(EncodingName(name.first), name.second) << name.first;
}

}  // namespace
