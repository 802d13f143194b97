/*
 * Runs the MPEG audio and AC-3 header readers over tables of raw header bytes. Each row states
 * whether the header is accepted and, if so, the values to be read from it. Rejected rows cover
 * reserved codes, a wrong sync pattern and input one byte too short, and for those only the return
 * value is checked.
 */
#include "media/audio_header.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(MpegAudioHeader, FormatAndFrameLength)
{
    struct Case {
        const char* name;
        std::vector<uint8_t> header;
        bool valid;
        uint32_t sampleRate, channels, frameSamples, frameLength;
        bool mpeg1;
    };
    const Case cases[] = {
        {"MPEG-1 layer II 48 kHz 128 kbit/s", {0xFF, 0xFD, 0x84, 0x00}, true, 48000, 2, 1152, 384, true},
        {"MPEG-1 layer III 44.1 kHz, padded", {0xFF, 0xFB, 0x92, 0xC0}, true, 44100, 1, 1152, 418, true},
        {"MPEG-1 layer I 32 kHz 128 kbit/s", {0xFF, 0xFF, 0x48, 0x00}, true, 32000, 2, 384, 192, true},
        {"MPEG-1 layer I 44.1 kHz, padded by a slot of 4", {0xFF, 0xFF, 0x42, 0x00}, true, 44100, 2, 384, 140, true},
        {"MPEG-2 layer II 24 kHz 64 kbit/s", {0xFF, 0xF5, 0x84, 0x00}, true, 24000, 2, 1152, 384, false},
        {"MPEG-2 layer III 22.05 kHz 32 kbit/s", {0xFF, 0xF3, 0x40, 0xC4}, true, 22050, 1, 576, 104, false},
        {"MPEG-2.5 layer III 8 kHz 8 kbit/s", {0xFF, 0xE3, 0x18, 0xC0}, true, 8000, 1, 576, 72, false},
        {"free format: no length", {0xFF, 0xFD, 0x04, 0x00}, true, 48000, 2, 1152, 0, true},
        {"bit rate index 15 is reserved", {0xFF, 0xFD, 0xF4, 0x00}, false, 0, 0, 0, 0, false},
        {"version 01 is reserved", {0xFF, 0xED, 0x84, 0x00}, false, 0, 0, 0, 0, false},
        {"layer 00 is reserved", {0xFF, 0xF9, 0x84, 0x00}, false, 0, 0, 0, 0, false},
        {"rate index 3 is reserved", {0xFF, 0xFD, 0x8C, 0x00}, false, 0, 0, 0, 0, false},
        {"no sync", {0xFF, 0x1D, 0x84, 0x00}, false, 0, 0, 0, 0, false},
        {"too short", {0xFF, 0xFD, 0x84}, false, 0, 0, 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MpegAudioHeader h{};
        ASSERT_EQ(ReadMpegAudioHeader(c.header.data(), c.header.size(), &h), c.valid);
        if (!c.valid)
            continue;
        EXPECT_EQ(h.sampleRate, c.sampleRate);
        EXPECT_EQ(h.channels, c.channels);
        EXPECT_EQ(h.frameSamples, c.frameSamples);
        // Free format is accepted with length 0, so a caller cannot step to the next frame by this
        // value without testing it first.
        EXPECT_EQ(h.frameLength, c.frameLength);
        EXPECT_EQ(h.mpeg1, c.mpeg1);
    }
}

TEST(Ac3Header, RateChannelsAndFrameSize)
{
    struct Case {
        const char* name;
        std::vector<uint8_t> header;
        bool valid;
        uint32_t sampleRate, channels, frameLength, acmod, lfeon;
    };
    // Channels include the LFE: acmod 2 gives 2 + 1 = 3 and acmod 7 gives 5 + 1 = 6. Lengths are
    // in bytes, two per word. The mixing fields before the LFE flag vary with acmod, so its bit
    // moves: 0x44 holds it at bit 2, 0xE1 at bit 0.
    const Case cases[] = {
        // 128 kbit/s: 256 words; acmod 2 has dsurmod before the LFE flag
        {"48 kHz stereo with LFE", {0x0B, 0x77, 0, 0, 0x10, 0x40, 0x44, 0x00}, true, 48000, 3, 512, 2, 1},
        // odd frmsizecod at 44.1 kHz carries one word of padding
        {"44.1 kHz mono, padded", {0x0B, 0x77, 0, 0, 0x51, 0x40, 0x20, 0x00}, true, 44100, 1, 558, 1, 0},
        // acmod 7 has cmixlev and surmixlev before the LFE flag
        {"32 kHz 3/2 with LFE", {0x0B, 0x77, 0, 0, 0x80, 0x40, 0xE1, 0x00}, true, 32000, 6, 192, 7, 1},
        {"fscod 3 is reserved", {0x0B, 0x77, 0, 0, 0xC0, 0x40, 0x44, 0x00}, false, 0, 0, 0, 0, 0},
        {"frmsizecod 38 is past the table", {0x0B, 0x77, 0, 0, 0x26, 0x40, 0x44, 0x00}, false, 0, 0, 0, 0, 0},
        {"bsid 16 is enhanced AC-3", {0x0B, 0x77, 0, 0, 0x10, 0x80, 0x44, 0x00}, false, 0, 0, 0, 0, 0},
        {"no sync word", {0x0B, 0x78, 0, 0, 0x10, 0x40, 0x44, 0x00}, false, 0, 0, 0, 0, 0},
        {"too short", {0x0B, 0x77, 0, 0, 0x10, 0x40, 0x44}, false, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Ac3Header h{};
        ASSERT_EQ(ReadAc3Header(c.header.data(), c.header.size(), &h), c.valid);
        if (!c.valid)
            continue;
        EXPECT_EQ(h.sampleRate, c.sampleRate);
        EXPECT_EQ(h.channels, c.channels);
        EXPECT_EQ(h.frameLength, c.frameLength);
        EXPECT_EQ(h.acmod, c.acmod);
        EXPECT_EQ(h.lfeon, c.lfeon);
        // Every accepted row has 0x40 as its sixth byte, whose upper five bits are 8.
        EXPECT_EQ(h.bsid, 8u);
    }
}

}  // namespace
