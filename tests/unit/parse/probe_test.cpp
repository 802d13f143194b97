#include "parse/core/signature_registry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "parse/core/parser_api.h"
#include "support/media.h"
#include "support/probe_sightings.h"
#include "support/recorder_builders.h"
#include "support/test_env.h"

namespace {

using vtest::Bytes;

Bytes Text(const std::string& s)
{
    return Bytes(s.begin(), s.end());
}

// Neutral data: a run of 0x11 matches no signature, as the case with 1000 of them confirms. As
// byte 3 of a packet it also gives adaptation field control 01, which is a valid value.
Bytes Filler(size_t n)
{
    return Bytes(n, 0x11);
}

Bytes Key(uint32_t key)
{
    return vtest::KeyBytes(key);
}

Bytes AudioFrame()
{
    return vtest::EsAudioFrame(14, 0, Filler(30));
}

// 'Q' 'R', two letters, the total length little-endian, filler up to it.
Bytes QrHeader(uint32_t length, uint32_t stated)
{
    Bytes h = {'Q', 'R', 'Z', 'Z', static_cast<uint8_t>(stated), static_cast<uint8_t>(stated >> 8),
               static_cast<uint8_t>(stated >> 16), static_cast<uint8_t>(stated >> 24)};
    // length counts the 8 header bytes and must be at least 8: the subtraction is unsigned, and a
    // smaller value would ask for a huge filler. A stated value other than length makes a header
    // that does not lead to the next one.
    Bytes f = Filler(length - h.size());
    h.insert(h.end(), f.begin(), f.end());
    return h;
}

Bytes Packet(uint8_t first = 0x47)
{
    Bytes p = Filler(188);
    p[0] = first;
    return p;
}

// For an input that must not match, key is 0, which is also what ProbeMatch must hold after a
// refused probe.
struct ProbeCase {
    const char* name;
    Bytes input;
    bool matched;
    uint32_t key;
};

// Bare H.264 and H.265 streams open with their parameter sets, at the
// stream's start; nothing else that opens with a start code is one.
std::vector<ProbeCase> NalStreamCases()
{
    using vtest::Concat;
    using vtest::H264Opening;
    using vtest::H265Opening;
    Bytes tsPackets;
    for (int k = 0; k < 3; ++k)
        tsPackets = Concat({tsPackets, Bytes{0x47, 0x41, 0x00, 0x10}, H264Opening(0x67), Filler(184 - H264Opening(0x67).size())});
    std::mt19937 generator(7);
    Bytes noise(600);
    for (uint8_t& b : noise)
        b = static_cast<uint8_t>(generator());
    const Bytes mpeg4Opening = {0, 0, 1, 0xB0, 0x01, 0, 0, 1, 0xB5, 0x09};
    // profile 35 does not parse as a sequence parameter set
    const Bytes badSps = Concat({{0, 0, 0, 1, 0x67, 35, 0, 30, 0xFF, 0xFF}, H264Opening(0x68)});
    const Bytes vpsWithoutReservedBits = {0, 0, 0, 1, 0x40, 0x01, 0x0C, 0x01, 0x12, 0x34, 0x01, 0x60, 0,
                                          0,  0, 1, 0x42, 0x01, 0x01, 0x01, 0,    0,    0,    1,    0x44, 0x01,
                                          0xC1, 0, 0, 1, 0x26, 0x01};
    return {
        {"H.264 opening with a delimiter after zero bytes", Concat({Bytes(6, 0), H264Opening(0x09)}), true,
         kKeyH264Delimiter},
        {"H.264 opening with SEI", H264Opening(0x06), true, kKeyH264Sei},
        {"H.264 opening with its SPS", H264Opening(0x67), true, kKeyH264SpsHigh},
        {"H.264 opening after a byte of other data", Concat({Bytes{0x01}, H264Opening(0x67)}), false, 0},
        {"H.264 SPS that does not parse", badSps, false, 0},
        {"H.264 delimiter then a slice, no parameter sets",
         Concat({Bytes{0, 0, 0, 1, 0x09, 0xF0, 0, 0, 0, 1, 0x65, 0x88, 0x84}, Filler(20), Bytes{0, 0, 1, 0x09, 0xF0}}),
         false, 0},
        {"H.264 SPS start code and random bytes", Concat({Bytes{0, 0, 0, 1, 0x67}, noise}),
         false, 0},
        {"H.265 opening with its VPS", H265Opening(0x40), true, kKeyH265Vps},
        {"H.265 opening with a delimiter", H265Opening(0x46), true, kKeyH265Delimiter},
        {"H.265 VPS without its reserved bits", vpsWithoutReservedBits, false, 0},
        // an MPEG-4 Part 2 stream stays one
        {"MPEG-4 Part 2 opening", Concat({mpeg4Opening, vtest::ProbeSighting(kKeyMpeg4Vop)}), true, kKeyMpeg4Vop},
        // a transport stream whose packets carry an H.264 opening stays one
        {"transport packets of H.264", tsPackets, true, kKeyTransportStream},
    };
}

std::vector<ProbeCase> Cases()
{
    std::vector<ProbeCase> cases = {
        {"QRAV at the start", vtest::Concat({Text("QRAV"), Filler(40)}), true, kKeyQrav},
        {"a QRPT frame whose length leads nowhere",
         vtest::Concat({Filler(9), Text("QRPT"), Bytes{4, 0, 0, 0}, Filler(30)}), false, 0},
        {"one MPEG-4 VOP start", vtest::Concat({Filler(5), Key(kKeyMpeg4Vop), Filler(20)}), false, 0},
        {"two MPEG-4 VOP starts", vtest::Concat({Filler(5), Key(kKeyMpeg4Vop), Filler(20), Key(kKeyMpeg4Vop), Filler(20)}),
         false, 0},
        {"three MPEG-4 VOP starts",  // 0x11: an intra picture, its marker set
         vtest::Concat({Filler(5), Key(kKeyMpeg4Vop), Filler(20), Key(kKeyMpeg4Vop), Filler(20), Key(kKeyMpeg4Vop),
                        Filler(4)}),
         true, kKeyMpeg4Vop},
        {"one audio frame", vtest::Concat({AudioFrame(), Filler(30)}), false, 0},
        {"two audio frames in a row", vtest::Concat({AudioFrame(), AudioFrame()}), true, kKeyAudioFrame},
        {"two audio frames apart", vtest::Concat({AudioFrame(), Filler(3), AudioFrame(), Filler(40)}), false, 0},
        {"two audio frames in the 16-byte form",
         vtest::Concat({vtest::EsAudioFrame(14, 0, Filler(30), true), Key(kKeyAudioFrame)}), true, kKeyAudioFrame},
        // a key seen first wins over a doubtful one still waiting
        {"one VOP, then a pack",
         vtest::Concat({Key(kKeyMpeg4Vop), Filler(3), vtest::ProbeSighting(kKeyProgramStream)}), true,
         kKeyProgramStream},
        // the marker bit after the whole seconds is 0: no picture header
        {"three VOP starts, the second without its marker",
         vtest::Concat({Filler(5), Key(kKeyMpeg4Vop), Filler(20), Key(kKeyMpeg4Vop), Bytes{0x40}, Filler(20),
                        Key(kKeyMpeg4Vop), Filler(4)}),
         false, 0},
        {"VOP starts with a system start code between",
         vtest::Concat({Key(kKeyMpeg4Vop), Filler(20), Bytes{0, 0, 1, 0xE0}, Filler(5), Key(kKeyMpeg4Vop),
                        Filler(20), Key(kKeyMpeg4Vop), Filler(20)}),
         false, 0},
        {"three packets 188 apart", vtest::Concat({Packet(), Packet(), Packet()}), true, kKeyTransportStream},
        {"two packets", vtest::Concat({Packet(), Packet(), Filler(50)}), false, 0},
        // a 0x47 in other data before the packets does not hide them
        {"a stray 0x47 inside the first packet",
         [] {
             Bytes b = vtest::Concat({Packet(), Packet(), Packet(), Packet()});
             b[100] = 0x47;
             return b;
         }(),
         true, kKeyTransportStream},
        {"garbage with 0x47 bytes before the packets",
         vtest::Concat({Bytes{0x47, 1, 0x47, 0x47, 2}, Filler(150), Bytes{0x47}, Filler(40), Packet(), Packet(),
                        Packet()}),
         true, kKeyTransportStream},
        {"a cut in the middle of a packet",
         [] {
             Bytes cut = Packet();
             cut[120] = 0x47;
             cut.erase(cut.begin(), cut.begin() + 77);
             return vtest::Concat({cut, Packet(), Packet(), Packet()});
         }(),
         true, kKeyTransportStream},
        // packets a decoder would drop are no evidence: video data can hold
        // such bytes 188 apart by chance
        {"three packets, one flagged as a transport error",
         [] {
             Bytes b = vtest::Concat({Packet(), Packet(), Packet(), Filler(10)});
             b[188 + 1] |= 0x80;
             return b;
         }(),
         false, 0},
        {"three packets, one with the reserved adaptation field control",
         [] {
             Bytes b = vtest::Concat({Packet(), Packet(), Packet(), Filler(10)});
             b[2 * 188 + 3] &= 0xCF;
             return b;
         }(),
         false, 0},
        {"0x47 bytes 188 apart twice, then 189", vtest::Concat({Packet(), Packet(), Filler(1), Packet(), Filler(10)}),
         false, 0},
        {"three consistent QR headers", vtest::Concat({QrHeader(40, 40), QrHeader(64, 64), QrHeader(20, 20)}), true,
         kKeyQrPrefix},
        {"QR headers with a wrong length", vtest::Concat({QrHeader(40, 40), QrHeader(64, 65), QrHeader(20, 20)}), false, 0},
        {"two QR headers", vtest::Concat({QrHeader(40, 40), QrHeader(64, 64)}), false, 0},
        {"a stray QR before consistent headers",
         vtest::Concat({Filler(3), Text("QR"), Filler(9), QrHeader(40, 40), QrHeader(64, 64), QrHeader(20, 20)}),
         true, kKeyQrPrefix},
        // a run broken in its middle starts again from the header after the break
        {"a wrong length, then three consistent headers",
         vtest::Concat({QrHeader(40, 40), QrHeader(64, 65), QrHeader(30, 30), QrHeader(20, 20), QrHeader(24, 24)}),
         true, kKeyQrPrefix},
        {"MP4 file start", vtest::ProbeSighting(kKeyFtyp), true, kKeyFtyp},
        {"an ftyp box of a wrong size", vtest::Concat({Bytes{0, 0, 0, 0x17}, Text("ftypisom"), Filler(30)}), false, 0},
        {"ftyp with no box after it", vtest::Concat({Bytes{0, 0, 0, 0x10}, Text("ftypisom"), Filler(30)}), false,
         0},
        {"ASF file properties object", vtest::Concat({Filler(16), vtest::ProbeSighting(kKeyAsfProperties)}), true,
         kKeyAsfProperties},
        {"the first bytes of its identifier alone", vtest::Concat({Filler(16), Key(kKeyAsfProperties), Filler(120)}),
         false, 0},
        // with the window filled with zeros instead of 0xFF these would match 00 00 01 F2
        {"00 01 F2 at the very start", vtest::Concat({Bytes{0x00, 0x01, 0xF2}, Filler(10)}), false, 0},
        {"01 F2 at the very start", vtest::Concat({Bytes{0x01, 0xF2}, Filler(10)}), false, 0},
        {"nothing", Filler(1000), false, 0},
    };
    const uint32_t everyKey[] = {kKeyFixedBlock, kKeyQrpt,      kKeyAvi,          kKeyWave,
                                 kKeyProgramStream, kKeyTransportStream, kKeyFtyp, kKeyQrav,
                                 kKeyQravTrailer, kKeyQrii,      kKeyPrivateFA,    kKeyPrivateFB,
                                 kKeyPrivateFC, kKeyPrivateFD,  kKeyAsfProperties, kKeyQrPrefix,
                                 kKeyMpeg4Vop,  kKeyAudioFrame};
    for (uint32_t key : everyKey) {
        // inside other data, a key counts by the frame it opens
        cases.push_back({"a registered key with its frame", vtest::Concat({Filler(7), vtest::ProbeSighting(key)}),
                         true, key});
        // and is no evidence by itself
        cases.push_back({"a registered key alone", vtest::Concat({Filler(7), Key(key), Filler(600)}), false, 0});
    }
    for (const ProbeCase& c : NalStreamCases())
        cases.push_back(c);
    // At the stream's first byte a frame begins: its key counts at once.
    for (uint32_t key : {kKeyFixedBlock, kKeyQrpt, kKeyProgramStream, kKeyQrav, kKeyQravTrailer, kKeyQrii,
                         kKeyPrivateFA, kKeyPrivateFB, kKeyPrivateFC, kKeyPrivateFD})
        cases.push_back({"a registered key at the start", vtest::Concat({Key(key), Filler(600)}), true, key});
    return cases;
}

TEST(Probe, SignatureRules)
{
    for (const ProbeCase& c : Cases()) {
        SCOPED_TRACE(c.name);
        CInputBuffer input;
        // The longest case has 1000 bytes, so each input fits into the 0x1000 allocated here.
        ASSERT_EQ(input.Allocate(0x1000), 0);
        input.Append(c.input.data(), static_cast<uint32_t>(c.input.size()));
        ProbeMatch match;
        EXPECT_EQ(ProbeFormat(input, 0x1000, &match), c.matched);
        EXPECT_EQ(match.key, c.key);
    }
}

// The stream parser probes everything kept so far with every block, so the
// answer does not depend on where the blocks end.
TEST(Probe, SameAnswerForEveryBlockSize)
{
    for (const ProbeCase& c : Cases()) {
        // Blocks of 1 and 3 bytes split signatures and headers, 97 splits packets, and the full
        // size is the undivided input. The last block is shortened to what remains.
        for (size_t block : {size_t(1), size_t(3), size_t(97), c.input.size()}) {
            SCOPED_TRACE(std::string(c.name) + ", blocks of " + std::to_string(block));
            const int32_t h = Parser_CreateStream(0x1000);
            ASSERT_NE(h, 0);
            int32_t last = 0;
            for (size_t pos = 0; pos < c.input.size(); pos += block) {
                const size_t n = std::min(block, c.input.size() - pos);
                last = Parser_InputData(h, c.input.data() + pos, static_cast<uint32_t>(n));
            }
            uint32_t streamType = 99;
            uint32_t signature = 99;
            const int32_t format = Parser_GetFormat(h, &streamType, &signature);
            EXPECT_EQ(format, c.matched ? PARSER_OK : PARSER_NOT_RECOGNISED);
            if (c.matched) {
                EXPECT_EQ(signature, c.key);
                // without a stream parser, the type the signature stands for
                EXPECT_EQ(streamType, Parser_GetStreamType(h) != 0 ? Parser_GetStreamType(h)
                                                                   : SignatureStreamType(c.key));
            } else {
                EXPECT_EQ(last, PARSER_NOT_RECOGNISED);
            }
            EXPECT_EQ(Parser_Destroy(h), PARSER_OK);
        }
    }
}

TEST(Probe, FormatWithoutParserAcceptsEveryBlockAndYieldsNothing)
{
    const int32_t h = Parser_CreateStream(0x1000);
    ASSERT_NE(h, 0);
    const Bytes start = vtest::ProbeSighting(kKeyFtyp);
    EXPECT_EQ(Parser_InputData(h, start.data(), static_cast<uint32_t>(start.size())), PARSER_OK);
    const Bytes more = vtest::Concat({Text("QRAV"), Filler(200)});
    FrameInfo frame;
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(Parser_InputData(h, more.data(), static_cast<uint32_t>(more.size())), PARSER_OK);
        EXPECT_EQ(Parser_GetFrame(h, &frame), PARSER_EMPTY);
    }
    uint32_t streamType = 99;
    uint32_t signature = 0;
    EXPECT_EQ(Parser_GetFormat(h, &streamType, &signature), PARSER_OK);
    EXPECT_EQ(streamType, uint32_t{STREAM_MP4_FILE}) << "named by its row";
    EXPECT_EQ(signature, kKeyFtyp);
    EXPECT_EQ(Parser_EndInput(h), PARSER_NOT_RECOGNISED) << "no format parser to tell";
    EXPECT_EQ(Parser_Destroy(h), PARSER_OK);
}

// Input that never shows a format is kept only as far as the carry buffer
// holds it: every block is "not recognised yet", never an overflow.
TEST(Probe, EmptyFirstBlockGivesTwelveAndLongInputNeverOverflows)
{
    const int32_t h = Parser_CreateStream(0);
    ASSERT_NE(h, 0);
    EXPECT_EQ(Parser_InputData(h, nullptr, 0), PARSER_OVERFLOW);
    const Bytes noise = Filler(300000);
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(Parser_InputData(h, noise.data(), static_cast<uint32_t>(noise.size())), PARSER_NOT_RECOGNISED);
        const uint8_t* data = nullptr;
        uint32_t length = 0;
        EXPECT_EQ(Parser_GetRemainder(h, &data, &length), PARSER_OK);
        EXPECT_LE(length, 512000u) << "the 512000-byte carry buffer bounds what is kept";
        EXPECT_GT(length, 0u);
    }
    const Bytes signature = vtest::Concat({Filler(2), vtest::ProbeSighting(kKeyQrpt)});
    EXPECT_EQ(Parser_InputData(h, signature.data(), static_cast<uint32_t>(signature.size())), PARSER_OK);
    EXPECT_EQ(Parser_GetStreamType(h), uint32_t{STREAM_QRPT});
    EXPECT_EQ(Parser_Destroy(h), PARSER_OK);
}

TEST(Probe, ExplicitStreamTypesSkipProbing)
{
    // 11 and 17 have no direct parser and are probed like 0.
    const int32_t probed = Parser_CreateStreamOfType(11, 0x1000);
    ASSERT_NE(probed, 0);
    // Ten filler bytes hold no signature: with type 11 the answer is that nothing is recognised,
    // while the direct types below accept the very same bytes.
    const Bytes noise = Filler(10);
    EXPECT_EQ(Parser_InputData(probed, noise.data(), 10), PARSER_NOT_RECOGNISED);
    EXPECT_EQ(Parser_Destroy(probed), PARSER_OK);

    // The stream types Parser_CreateStreamOfType makes directly: the parser
    // takes the data at once, without looking for a signature.
    const uint32_t direct[] = {
        16,  // "QR"-prefixed frames
        14,  // AVI
        8,   // QRAV
        7,   // program stream
        12,  // transport stream
        4,   // private start-code frames
        3,   // QRPT
        5,   // fixed blocks
    };
    for (uint32_t type : direct) {
        SCOPED_TRACE(type);
        const int32_t h = Parser_CreateStreamOfType(type, 0x1000);
        ASSERT_NE(h, 0);
        uint32_t streamType = 0;
        uint32_t signature = 99;
        EXPECT_EQ(Parser_InputData(h, noise.data(), 10), PARSER_OK);
        EXPECT_EQ(Parser_GetFormat(h, &streamType, &signature), PARSER_OK);
        EXPECT_EQ(streamType, type);
        EXPECT_EQ(Parser_GetStreamType(h), type);
        // No probe took place, so the signature is 0 where a probed stream would report its key.
        EXPECT_EQ(signature, 0u);
        EXPECT_EQ(Parser_Destroy(h), PARSER_OK);
    }
}

}  // namespace

namespace {

using vtest::Bytes;

// A ZIP archive holding one file, stored as it is.
Bytes StoredZip(const Bytes& content)
{
    Bytes zip = {'P', 'K', 3, 4, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    vtest::PutLe(&zip, content.size(), 4);
    vtest::PutLe(&zip, content.size(), 4);
    vtest::PutLe(&zip, 5, 2);
    vtest::PutLe(&zip, 0, 2);
    zip.insert(zip.end(), {'a', '.', 'b', 'i', 'n'});
    vtest::Append(&zip, content);
    return zip;
}

Bytes RandomBytes(size_t n, uint32_t seed)
{
    std::mt19937 generator(seed);
    Bytes out(n);
    for (uint8_t& b : out)
        b = static_cast<uint8_t>(generator());
    return out;
}

// Every block is "not recognised yet" and none overflows; the format stays
// unknown to the end.
void ExpectNeverRecognised(const Bytes& input, size_t block)
{
    const int32_t h = Parser_CreateStream(0x100000);
    ASSERT_NE(h, 0);
    for (size_t pos = 0; pos < input.size(); pos += block) {
        const size_t n = std::min(block, input.size() - pos);
        ASSERT_EQ(Parser_InputData(h, input.data() + pos, static_cast<uint32_t>(n)), PARSER_NOT_RECOGNISED)
            << "block at " << pos;
    }
    uint32_t streamType = 0, signature = 0;
    EXPECT_EQ(Parser_GetFormat(h, &streamType, &signature), PARSER_NOT_RECOGNISED);
    EXPECT_EQ(Parser_Destroy(h), PARSER_OK);
}

}  // namespace

// Random bytes hold every key somewhere once there are enough of them; none
// of those sightings has a frame behind it.
TEST(Probe, RandomBytesAreNeverRecognised)
{
    const Bytes noise = RandomBytes(24u << 20, 20240301);
    for (size_t block : {size_t(65536), size_t(1000003), noise.size()}) {
        SCOPED_TRACE(block);
        ExpectNeverRecognised(noise, block);
    }
    // Every key, many times over, in the middle of the noise.
    Bytes planted(noise.begin(), noise.begin() + (4 << 20));
    std::mt19937 where(7);
    for (const vtest::Bytes& key : {Key(kKeyFixedBlock), Key(kKeyQrpt), Key(kKeyAvi), Key(kKeyWave),
                                    Key(kKeyProgramStream), Key(kKeyTransportStream), Key(kKeyFtyp), Key(kKeyQrav),
                                    Key(kKeyQravTrailer), Key(kKeyQrii), Key(kKeyPrivateFA), Key(kKeyPrivateFB),
                                    Key(kKeyPrivateFC), Key(kKeyPrivateFD), Key(kKeyMpeg4Vop), Key(kKeyAudioFrame),
                                    Key(kKeyAsfProperties), Key(kKeyQrPrefix)}) {
        for (int k = 0; k < 50; ++k)
            std::copy(key.begin(), key.end(), planted.begin() + 100 + where() % (planted.size() - 200));
    }
    ExpectNeverRecognised(planted, 65536);
}

// Files that other programs write are not recordings: their first bytes say
// what they are, and with those cut off the keys their payload holds by
// chance have no frames behind them.
TEST(Probe, FilesOfOtherKindsAreNotRecognised)
{
    struct Case {
        const char* name;
        Bytes bytes;
        bool cutToo;  // also without its first bytes
    };
    const std::string picture = "-f lavfi -i testsrc=d=2:s=320x240:r=25";
    const std::string sound = "-f lavfi -i sine=d=2:sample_rate=44100";
    const Bytes mp3 = vtest::FfmpegCached("probe_mp3", sound + " -c:a libmp3lame", "mp3");
    const Case cases[] = {
        {"MP3", mp3, true},
        {"Matroska", vtest::FfmpegCached("probe_mkv", picture + " " + sound, "mkv"), true},
        // its pictures are an MPEG-4 elementary stream's, so only the opening tells
        {"Matroska with MPEG-4 Part 2", vtest::FfmpegCached("probe_mkv_mpeg4", picture + " -c:v mpeg4", "mkv"), false},
        {"Ogg", vtest::FfmpegCached("probe_ogg", sound + " -c:a libvorbis", "ogg"), true},
        {"PNG", vtest::FfmpegCached("probe_png", picture + " -frames:v 1", "png"), true},
        {"JPEG", vtest::FfmpegCached("probe_jpg", picture + " -frames:v 1", "jpg"), true},
        {"ZIP", StoredZip(mp3), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_GT(c.bytes.size(), 1000u) << "the input was not made";
        ExpectNeverRecognised(c.bytes, 65536);
        if (c.cutToo)
            ExpectNeverRecognised(Bytes(c.bytes.begin() + 50, c.bytes.end()), 65536);
    }
}

// MP4 and ASF files are recognised as what they are, by their layout.
TEST(Probe, Mp4AndAsfFilesAreNamed)
{
    const std::string picture = "-f lavfi -i testsrc=d=1:s=160x120:r=25";
    struct Case {
        const char* name;
        Bytes bytes;
        uint32_t key;
        uint32_t streamType;
    };
    const Case cases[] = {
        {"MP4", vtest::FfmpegCached("probe_mp4", picture, "mp4"), kKeyFtyp, STREAM_MP4_FILE},
        {"ASF", vtest::FfmpegCached("probe_asf", picture, "asf"), kKeyAsfProperties, STREAM_ASF_FILE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_GT(c.bytes.size(), 1000u) << "the input was not made";
        const int32_t h = Parser_CreateStream(0x100000);
        ASSERT_NE(h, 0);
        EXPECT_EQ(Parser_InputData(h, c.bytes.data(), static_cast<uint32_t>(c.bytes.size())), PARSER_OK);
        uint32_t streamType = 0, signature = 0;
        EXPECT_EQ(Parser_GetFormat(h, &streamType, &signature), PARSER_OK);
        EXPECT_EQ(signature, c.key);
        EXPECT_EQ(streamType, c.streamType);
        ASSERT_NE(FormatOfStreamType(streamType), nullptr);
        EXPECT_FALSE(FormatOfStreamType(streamType)->converted);
        EXPECT_EQ(Parser_Destroy(h), PARSER_OK);
    }
}
