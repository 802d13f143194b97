#include "parse/core/signature_registry.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "parse/core/parser_api.h"
#include "support/test_env.h"

namespace {

using vtest::Bytes;

Bytes Text(const std::string& s)
{
    return Bytes(s.begin(), s.end());
}

Bytes Filler(size_t n)
{
    return Bytes(n, 0x11);
}

Bytes Key(uint32_t key)
{
    return {static_cast<uint8_t>(key >> 24), static_cast<uint8_t>(key >> 16), static_cast<uint8_t>(key >> 8),
            static_cast<uint8_t>(key)};
}

// 'Q' 'R', two letters, the total length little-endian, filler up to it.
Bytes QrHeader(uint32_t length, uint32_t stated)
{
    Bytes h = {'Q', 'R', 'Z', 'Z', static_cast<uint8_t>(stated), static_cast<uint8_t>(stated >> 8),
               static_cast<uint8_t>(stated >> 16), static_cast<uint8_t>(stated >> 24)};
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

struct ProbeCase {
    const char* name;
    Bytes input;
    bool matched;
    uint32_t key;
};

std::vector<ProbeCase> Cases()
{
    std::vector<ProbeCase> cases = {
        {"QRAV at the start", vtest::Concat({Text("QRAV"), Filler(40)}), true, kKeyQrav},
        {"after other bytes", vtest::Concat({Filler(9), Text("QRPT"), Filler(3)}), true, kKeyQrpt},
        {"one MPEG-4 VOP start", vtest::Concat({Filler(5), Key(kKeyMpeg4Vop), Filler(20)}), false, 0},
        {"two MPEG-4 VOP starts",
         vtest::Concat({Filler(5), Key(kKeyMpeg4Vop), Filler(20), Key(kKeyMpeg4Vop), Filler(2)}), true, kKeyMpeg4Vop},
        {"one audio frame start", vtest::Concat({Key(kKeyAudioFrame), Filler(30)}), false, 0},
        {"two audio frame starts", vtest::Concat({Key(kKeyAudioFrame), Filler(30), Key(kKeyAudioFrame)}), true,
         kKeyAudioFrame},
        // a key seen first wins over a doubtful one still counting
        {"one VOP, then a pack start", vtest::Concat({Key(kKeyMpeg4Vop), Filler(3), Key(kKeyProgramStream)}), true,
         kKeyProgramStream},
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
        {"MP4 file start", vtest::Concat({Bytes{0, 0, 0, 0x18}, Text("ftypisom"), Filler(12)}), true, kKeyFtyp},
        {"ASF properties identifier", vtest::Concat({Filler(16), Key(kKeyAsfProperties), Filler(12)}), true,
         kKeyAsfProperties},
        // with the window filled with zeros instead of 0xFF these would match 00 00 01 F2
        {"00 01 F2 at the very start", vtest::Concat({Bytes{0x00, 0x01, 0xF2}, Filler(10)}), false, 0},
        {"01 F2 at the very start", vtest::Concat({Bytes{0x01, 0xF2}, Filler(10)}), false, 0},
        {"nothing", Filler(1000), false, 0},
    };
    const uint32_t everyKey[] = {kKeyFixedBlock, kKeyQrpt,      kKeyAvi,          kKeyWave,
                                 kKeyProgramStream, kKeyTransportStream, kKeyFtyp, kKeyQrav,
                                 kKeyQravTrailer, kKeyQrii,      kKeyPrivateFA,    kKeyPrivateFB,
                                 kKeyPrivateFC, kKeyPrivateFD,  kKeyAsfProperties, kKeyQrPrefix};
    for (uint32_t key : everyKey)
        cases.push_back({"a registered key", vtest::Concat({Filler(7), Key(key), Filler(7)}), true, key});
    return cases;
}

TEST(Probe, SignatureRules)
{
    for (const ProbeCase& c : Cases()) {
        SCOPED_TRACE(c.name);
        CInputBuffer input;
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
    const Bytes start = vtest::Concat({Bytes{0, 0, 0, 0x18}, Text("ftypisom"), Filler(12)});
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
    EXPECT_EQ(streamType, 0u);
    EXPECT_EQ(signature, kKeyFtyp);
    EXPECT_EQ(Parser_EndInput(h), PARSER_NOT_RECOGNISED) << "no format parser to tell";
    EXPECT_EQ(Parser_Destroy(h), PARSER_OK);
}

TEST(Probe, EmptyFirstBlockAndOverflowGiveTwelve)
{
    const int32_t h = Parser_CreateStream(0);
    ASSERT_NE(h, 0);
    EXPECT_EQ(Parser_InputData(h, nullptr, 0), PARSER_OVERFLOW);
    const Bytes noise = Filler(300000);
    EXPECT_EQ(Parser_InputData(h, noise.data(), static_cast<uint32_t>(noise.size())), PARSER_NOT_RECOGNISED);
    EXPECT_EQ(Parser_InputData(h, noise.data(), static_cast<uint32_t>(noise.size())), PARSER_OVERFLOW)
        << "600000 bytes kept for recognition pass the 512000-byte carry buffer";
    const uint8_t* data = nullptr;
    uint32_t length = 1;
    EXPECT_EQ(Parser_GetRemainder(h, &data, &length), PARSER_OK);
    EXPECT_EQ(length, 0u) << "all kept data is dropped";
    const Bytes signature = vtest::Concat({Filler(2), Text("QRPT")});
    EXPECT_EQ(Parser_InputData(h, signature.data(), static_cast<uint32_t>(signature.size())), PARSER_OK)
        << "recognition starts afresh";
    EXPECT_EQ(Parser_Destroy(h), PARSER_OK);
}

TEST(Probe, ExplicitStreamTypesSkipProbing)
{
    // 11 and 17 have no direct parser and are probed like 0.
    const int32_t probed = Parser_CreateStreamOfType(11, 0x1000);
    ASSERT_NE(probed, 0);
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
        EXPECT_EQ(signature, 0u);
        EXPECT_EQ(Parser_Destroy(h), PARSER_OK);
    }
}

}  // namespace
