/*
 * Checks how codec configuration reaches the sample description: H.264 parameter sets into avcC,
 * and MPEG-4 headers into esds. It also checks what happens to the sample bytes, where start codes
 * turn into length prefixes and leading MPEG-4 headers are cut off. Each test feeds frames through
 * Video, calls End to finish and parse the file, and then reads boxes by path suffix with Content,
 * which finds nothing before End has run. Sample bytes are looked up in the captured image at the
 * offsets that stco gives.
 */
#include <gtest/gtest.h>

#include "mp4_mux_fixture.h"

using namespace mp4test;
using vtest::GetU16BE;
using vtest::GetU32BE;

namespace {

// Puts a four-byte or three-byte start code before the unit. The tests mix the two, since the
// muxer must accept both.
Bytes WithStartCode(const Bytes& unit, bool fourByte = true)
{
    Bytes out = fourByte ? Bytes{0, 0, 0, 1} : Bytes{0, 0, 1};
    out.insert(out.end(), unit.begin(), unit.end());
    return out;
}

// After the NAL header come the profile, the constraint flags and the level, which avcC repeats:
// 100 is High and 77 is Main.
const Bytes kHighSps = {0x67, 100, 0x00, 40, 0xAC, 0xD9, 0x40, 0x58};
const Bytes kMainSps = {0x67, 77, 0x40, 30, 0x95, 0xA0, 0x58};

}  // namespace

struct AvcCase {
    const char* name;
    Bytes sps;
    Bytes pps;
};

// GoogleTest finds this overload through the type's own namespace, so it has to stay beside
// AvcCase. Without it a failure would print the raw bytes of the struct.
void PrintTo(const AvcCase& c, std::ostream* os)
{
    *os << c.name;
}

class Mp4AvcConfigTest : public Mp4MuxTest, public ::testing::WithParamInterface<AvcCase> {};

// Walks avcC from front to back. The 11 fixed bytes are eight before the SPS (version, three
// profile bytes, length size, SPS count, two-byte length) and three before the PPS (count,
// two-byte length).
TEST_P(Mp4AvcConfigTest, AvcConfigurationKeepsTheParameterSetsAsTheyCame)
{
    const AvcCase& c = GetParam();
    Bytes key = Concat({WithStartCode(c.sps), WithStartCode(c.pps), H264Unit(0x65, 50)});
    ASSERT_EQ(Video(key, 0), 0);
    End();
    Bytes avcC = Content("avc1/avcC");
    ASSERT_EQ(avcC.size(), 11 + c.sps.size() + c.pps.size());
    EXPECT_EQ(avcC[0], 1);
    EXPECT_EQ(avcC[1], c.sps[1]);
    EXPECT_EQ(avcC[2], c.sps[2]);
    EXPECT_EQ(avcC[3], c.sps[3]);
    // Six reserved one bits and the value 3, meaning length prefixes of 3 + 1 = 4 bytes in the
    // samples.
    EXPECT_EQ(avcC[4], 0xFF);
    // Three reserved one bits and a count of one SPS.
    EXPECT_EQ(avcC[5], 0xE1);
    EXPECT_EQ(GetU16BE(avcC, 6), c.sps.size());
    EXPECT_EQ(Bytes(avcC.begin() + 8, avcC.begin() + 8 + static_cast<long>(c.sps.size())), c.sps);
    size_t pps = 8 + c.sps.size();
    EXPECT_EQ(avcC[pps], 1);
    EXPECT_EQ(GetU16BE(avcC, pps + 1), c.pps.size());
    EXPECT_EQ(Bytes(avcC.begin() + static_cast<long>(pps) + 3, avcC.end()), c.pps);
}

// A PPS that ends in 0x80 must keep that byte and not lose it as padding. The first case therefore
// expects 11 + 8 + 7 = 26 bytes.
INSTANTIATE_TEST_SUITE_P(
    ParameterSets, Mp4AvcConfigTest,
    ::testing::Values(AvcCase{"high_pps_ending_in_0x80", kHighSps, {0x68, 0xEB, 0xE3, 0xCB, 0x22, 0xC0, 0x80}},
                      AvcCase{"high_pps_ending_otherwise", kHighSps, {0x68, 0xEB, 0xE3, 0xCB, 0x22, 0xC1}},
                      AvcCase{"main", kMainSps, {0x68, 0xCE, 0x3C, 0x80}}),
    [](const ::testing::TestParamInfo<AvcCase>& info) { return std::string(info.param.name); });

TEST_F(Mp4MuxTest, AvcConfigurationWithoutParameterSets)
{
    ASSERT_EQ(Video(H264Unit(0x65, 50), 0), 0);
    End();
    // The record keeps its 11 fixed bytes with default profile values. 0xE0 is a count of zero
    // SPS, and the zeros after it are the empty lengths and the PPS count.
    EXPECT_EQ(Content("avc1/avcC"), (Bytes{1, 77, 0x40, 30, 0xFF, 0xE0, 0, 0, 0, 0, 0}));
    Bytes avc1 = Content("stsd/avc1");
    // With no SPS to read, the picture size can come only from the frame's own fields.
    EXPECT_EQ(GetU16BE(avc1, 24), 352u);
    EXPECT_EQ(GetU16BE(avc1, 26), 288u);
    // The track header holds the width as 16.16 fixed point, hence the shift.
    EXPECT_EQ(GetU32BE(Content("trak/tkhd"), 76), 352u << 16);
}

// Each unit gets a four-byte length whatever start code it had. Three of the four start codes here
// are three bytes long, so the 31 input bytes become a 34-byte sample. The parameter sets stay in
// the sample besides being copied to avcC.
TEST_F(Mp4MuxTest, ThreeAndFourByteStartCodesBecomeLengthPrefixes)
{
    Bytes aud = {0x09, 0xF0};
    Bytes slice = {0x65, 0x88, 0x84, 0x21, 0x43};
    Bytes key = Concat({WithStartCode(aud, false), WithStartCode(kMainSps), WithStartCode({0x68, 0xCE, 0x3C, 0x80}, false),
                        WithStartCode(slice, false)});
    ASSERT_EQ(Video(key, 0), 0);
    End();
    Bytes expected = Concat({{0, 0, 0, 2}, aud, {0, 0, 0, 7}, kMainSps, {0, 0, 0, 4}, {0x68, 0xCE, 0x3C, 0x80},
                             {0, 0, 0, 5}, slice});
    std::vector<uint64_t> offsets = vtest::Mp4TableEntries(Content("stbl/stco"), 4, 4);
    ASSERT_EQ(offsets.size(), 1u);
    EXPECT_EQ(Bytes(m_capture.image.begin() + static_cast<long>(offsets[0]),
                    m_capture.image.begin() + static_cast<long>(offsets[0] + expected.size())),
              expected);
    EXPECT_EQ(vtest::Mp4TableEntries(Content("stbl/stsz"), 8, 4), (std::vector<uint64_t>{expected.size()}));
    // The parameter sets after three-byte start codes are found as well.
    EXPECT_EQ(Content("avc1/avcC")[5], 0xE1);
}

struct Mpeg4Case {
    const char* name;
    // When this is not empty, the configuration is still copied to esds but the sample is stored
    // uncut.
    Bytes lead;     // before the configuration
    size_t configLength;
    bool cut;       // the stored sample begins with the VOP
};

void PrintTo(const Mpeg4Case& c, std::ostream* os)
{
    *os << c.name;
}

class Mp4Mpeg4ConfigTest : public Mp4MuxTest, public ::testing::WithParamInterface<Mpeg4Case> {};

// The offsets into esds follow its nesting: 4 bytes of version and flags, 5 + 3 for the ES
// descriptor, and a 5-byte decoder config header put the object type at 17. That descriptor's 13
// bytes end at 30, where the configuration's own tag stands.
TEST_P(Mp4Mpeg4ConfigTest, Mpeg4ConfigurationMovesIntoEsds)
{
    const Mpeg4Case& c = GetParam();
    Bytes config = {0x00, 0x00, 0x01, 0xB0, 0x01, 0x00, 0x00, 0x01, 0xB5, 0x09};
    // The filler has no zero byte and so cannot form a start code: the configuration runs until
    // the VOP.
    config.resize(c.configLength, 0x42);
    Bytes vop = {0x00, 0x00, 0x01, 0xB6, 0x10, 0x20, 0x30};
    Bytes key = Concat({c.lead, config, vop});
    ASSERT_EQ(Video(key, 0, 1), 0);
    ASSERT_EQ(Video(vop, 1, 1), 0);
    End();
    Bytes esds = Content("mp4v/esds");
    EXPECT_EQ(esds[17], 0x20);
    EXPECT_EQ(esds[18], 0x11);
    ASSERT_EQ(esds[30], 0x05);
    // The length is spread over four bytes of seven bits each, with the top bit marking that more
    // follow. For 600 the last two hold 4 and 88: 4 * 128 + 88.
    uint32_t size = (esds[31] & 0x7F) << 21 | (esds[32] & 0x7F) << 14 | (esds[33] & 0x7F) << 7 | esds[34];
    ASSERT_EQ(size, c.configLength);
    EXPECT_EQ(Bytes(esds.begin() + 35, esds.begin() + 35 + static_cast<long>(size)), config);
    EXPECT_EQ(esds.size(), 4u + 5 + 3 + 5 + 13 + 5 + c.configLength + 6);
    std::vector<uint64_t> sizes = vtest::Mp4TableEntries(Content("stbl/stsz"), 8, 4);
    ASSERT_EQ(sizes.size(), 2u);
    // With the headers in front, just the 7-byte VOP remains. In the third case the sample keeps
    // all 5 + 40 + 7 = 52 bytes.
    EXPECT_EQ(sizes[0], c.cut ? vop.size() : key.size());
    EXPECT_EQ(sizes[1], vop.size());
}

INSTANTIATE_TEST_SUITE_P(Headers, Mp4Mpeg4ConfigTest,
                         ::testing::Values(Mpeg4Case{"headers_first", {}, 40, true},
                                           // Larger than the 256 bytes such headers usually take.
                                           Mpeg4Case{"long_headers", {}, 600, true},
                                           Mpeg4Case{"headers_after_other_bytes", {0x00, 0x00, 0x01, 0xB2, 0x55}, 40,
                                                     false}),
                         [](const ::testing::TestParamInfo<Mpeg4Case>& info) { return std::string(info.param.name); });

TEST_F(Mp4MuxTest, JpegVideoHasNoDecoderSpecificInfo)
{
    ASSERT_EQ(Video(Bytes(64, 0xD8), 0, 3), 0);
    End();
    Bytes esds = Content("mp4v/esds");
    EXPECT_EQ(esds[17], 0x6C);
    EXPECT_EQ(esds[30], 0x06);  // straight to the SL descriptor
    EXPECT_EQ(esds.size(), 4u + 5 + 3 + 5 + 13 + 6);
}

TEST_F(Mp4MuxTest, UnknownVideoEncodingGivesAnEmptySampleDescription)
{
    ASSERT_EQ(Video(Bytes(64, 0x33), 0, 12), 0);
    End();
    const vtest::Mp4Box* stsd = FindMp4Box(m_boxes, "stbl/stsd");
    ASSERT_NE(stsd, nullptr);
    // A box header of 8 bytes, version and flags, and an entry count: no entry follows.
    EXPECT_EQ(stsd->size, 16u);
    // The frame is still stored and counted, although no description exists for it.
    EXPECT_EQ(vtest::Mp4TableEntries(Content("stbl/stsz"), 8, 4).size(), 1u);
}

// With no start code to replace, no length prefix may be added either: the 48 bytes must appear
// unchanged at the sample's offset.
TEST_F(Mp4MuxTest, H264PayloadWithoutStartCodesIsStoredAsItCame)
{
    Bytes payload(48, 0x7E);
    ASSERT_EQ(Video(payload, 0), 0);
    End();
    std::vector<uint64_t> offsets = vtest::Mp4TableEntries(Content("stbl/stco"), 4, 4);
    ASSERT_EQ(offsets.size(), 1u);
    EXPECT_EQ(Bytes(m_capture.image.begin() + static_cast<long>(offsets[0]),
                    m_capture.image.begin() + static_cast<long>(offsets[0]) + 48),
              payload);
}

TEST_F(Mp4MuxTest, ParameterSetsAfterALargeUnitAreFound)
{
    Bytes sei = {0x06};
    // Longer than 65535 bytes, so a 16-bit length or a search confined to the first 64 KiB would
    // miss the PPS behind it.
    sei.resize(70000, 0x55);
    Bytes pps = {0x68, 0xCE, 0x3C, 0x80};
    Bytes key = Concat({WithStartCode(kMainSps), WithStartCode(sei), WithStartCode(pps), H264Unit(0x65, 50)});
    ASSERT_EQ(Video(key, 0), 0);
    End();
    Bytes avcC = Content("avc1/avcC");
    ASSERT_EQ(avcC.size(), 11 + kMainSps.size() + pps.size());
    EXPECT_EQ(Bytes(avcC.end() - static_cast<long>(pps.size()), avcC.end()), pps);
}
