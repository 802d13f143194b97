/*
 * Checks the QRAV parser on frames assembled field by field, so that a test can spoil one field
 * and see which status comes out. Plain and KeyFrame fill in a frame description, the builder
 * turns it into bytes, and ParseWhole feeds these as one block and returns the captured frames.
 * Good frames must give status 0, their header fields and the bare payload; broken ones must give
 * a failure status while reading goes on at the next frame. The later tests mix frames and damage
 * in one stream, vary the block sizes and read a bundled sample.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "parse/core/parser_api.h"
#include "support/media.h"
#include "support/parse_harness.h"
#include "support/qrav_builder.h"
#include "support/recorder_builders.h"

namespace vtest {
namespace {

// The stream type number of this format. Tests that start from a known format create the parser
// with it; 0 is passed where the probe has to choose.
constexpr uint32_t kQrav = 8;

std::vector<CapturedFrame> ParseWhole(const Bytes& input, uint32_t streamType = kQrav)
{
    return FeedInBlocks(input, BlockSchedule::Whole(), streamType);
}

// Six pictures with a key frame every three, so units 0 and 3 are the intra frames. The static
// runs ffmpeg once, on first use, and the returned reference stays valid for the rest of the run.
// Tests assert the count before they index the list.
const std::vector<Bytes>& H264Units()
{
    static const std::vector<Bytes> units = [] {
        H264Options o;
        o.frames = 6;
        o.gop = 3;
        return SplitAccessUnits(MakeH264(o));
    }();
    return units;
}

// One byte per sample makes 0.2 s at 8000 Hz 1600 bytes, which is five of the 320-byte frames used
// further down.
const Bytes& Alaw()
{
    static const Bytes audio = MakeAudio("alaw", 8000, 1, 0.2);
    return audio;
}

// An intra frame with the two records that give a picture its geometry, a size of 352x288 and
// H.264 at 25 pictures per second. Other fields keep the builder's defaults until a test sets
// them.
QravFrame KeyFrame(uint32_t sequence, const Bytes& payload)
{
    QravFrame f;
    f.kind = kQravIntra;
    f.sequence = sequence;
    f.records = Concat({QravSize82(0, 352, 288), QravVideoFormat(kQravVideoH264, 25)});
    f.payload = payload;
    return f;
}

// A frame without extension records. The sequence number matters for video kinds: the parser
// inserts a marker where their numbers skip, which shifts the indices of all later results, so
// tests number video frames without gaps unless they want one.
QravFrame Plain(uint8_t kind, uint32_t sequence, const Bytes& payload = Bytes(16, 0xA5))
{
    QravFrame f;
    f.kind = kind;
    f.sequence = sequence;
    f.payload = payload;
    return f;
}

TEST(QravParser, GoodFramesGiveHeaderFieldsAndBarePayloads)
{
    ASSERT_GE(H264Units().size(), 2u) << "ffmpeg did not make the H.264 input";
    QravFrame key = KeyFrame(10, H264Units()[0]);
    // Cut from the top into 6, 4, 5, 5, 6 and 6 bits, the word reads 12, 7, 15, 23, 59 and 58,
    // with the year counted from 2000. There is no finer part, so the millisecond is expected to
    // be 0.
    key.packedTime = 0x31DF7EFA;  // 2012-07-15 23:59:58
    key.timeStamp = 0xBEEF;
    QravFrame next = Plain(kQravPredicted, 11, H264Units()[1]);
    const Bytes keyBytes = BuildQravFrame(key);
    const auto frames = ParseWhole(Concat({keyBytes, BuildQravFrame(next)}));
    ASSERT_EQ(frames.size(), 2u);
    const FrameInfo& a = frames[0].info;
    EXPECT_EQ(a.status, 0u);
    EXPECT_EQ(a.type, 1u);
    EXPECT_EQ(a.subType, 0u);
    EXPECT_EQ(a.streamType, 8u);
    EXPECT_EQ(a.sequence, 10u);
    EXPECT_EQ(a.timeStamp, 0xBEEFu);
    // H.264 comes out as encoding 4 with detail 1, the same pair that format value 8 gives in the
    // table of records below.
    EXPECT_EQ(a.encoding, 4u);
    EXPECT_EQ(a.encodingDetail, 1u);
    EXPECT_EQ(a.frameRate, 25u);
    EXPECT_EQ(a.width, 352u);
    EXPECT_EQ(a.height, 288u);
    // The length counts the entire frame with header, records and trailer, and the frame member
    // holds those same bytes; the payload member holds the picture alone.
    EXPECT_EQ(a.frameLength, keyBytes.size());
    EXPECT_EQ(frames[0].frame, keyBytes);
    EXPECT_EQ(frames[0].payload, H264Units()[0]);
    EXPECT_EQ(std::vector<uint32_t>({a.year, a.month, a.day, a.hour, a.minute, a.second, a.millisecond}),
              std::vector<uint32_t>({2012, 7, 15, 23, 59, 58, 0}));
    const FrameInfo& b = frames[1].info;
    EXPECT_EQ(b.status, 0u);
    EXPECT_EQ(b.subType, 1u);
    EXPECT_EQ(b.sequence, 11u);
    EXPECT_EQ(frames[1].payload, H264Units()[1]);
}

// The expect function writes just the fields its records should change into a zeroed FrameInfo.
// Each case therefore also states that the other compared fields are left alone.
struct RecordCase {
    const char* name;
    uint8_t kind;
    Bytes records;
    std::function<void(FrameInfo*)> expect;  // sets the fields the records give
};

// The fields the extension records reach, compared as one line.
std::string RecordFields(const FrameInfo& f)
{
    // Text in a fixed order makes a mismatch show every compared field by name. A field that is
    // not added here is not compared, so a new record type needs its fields in this list.
    std::string s;
    auto add = [&s](const char* name, uint32_t v) { s += std::string(name) + "=" + std::to_string(v) + " "; };
    add("encoding", f.encoding);
    add("detail", f.encodingDetail);
    add("fieldMode", f.fieldMode);
    add("width", f.width);
    add("height", f.height);
    add("rate", f.frameRate);
    add("channels", f.channels);
    add("sampleRate", f.sampleRate);
    add("bits", f.bitsPerSample);
    add("streamType", f.streamType);
    add("extIndex", f.extIndex);
    add("extLength", f.extLength);
    add("rec93", f.rec93Present);
    for (uint32_t v : f.rec93Bytes)
        add("b93", v);
    add("w92a", f.rec92Word1);
    add("w92b", f.rec92Word2);
    for (uint8_t v : f.rec94Bytes)
        add("b94", v);
    for (uint8_t v : f.rec96Bytes)
        add("b96", v);
    for (uint8_t v : f.rec85Bytes)
        add("b85", v);
    return s;
}

TEST(QravParser, ExtensionRecords)
{
    // A const integer with a constant initialiser can be read in the lambdas below without being
    // captured. If it became an ordinary variable they would no longer compile.
    const uint32_t payloadLength = 16;
    // Records are applied in the order they stand in, and a later one overwrites what it sets:
    // size structure 2 alone gives field mode 0, but an MPEG-4 format record after it turns that
    // into 2. Values of several bytes are little-endian: in the 0x92 case 34 12 becomes 0x1234,
    // and in the first 0x95 case 10 20 30 40 becomes 0x40302010. Indexes are reported one higher,
    // 1 as 2, and an index out of range as 0.
    const std::vector<RecordCase> cases = {
        {"0x80 structure 0", kQravIntra, QravSize80(0, 704, 576),
         [](FrameInfo* f) { f->fieldMode = 2, f->width = 704, f->height = 576; }},
        {"0x80 structure 1", kQravIntra, QravSize80(1, 64, 32),
         [](FrameInfo* f) { f->fieldMode = 1, f->width = 64, f->height = 32; }},
        {"0x80 structure 2", kQravIntra, QravSize80(2, 64, 32),
         [](FrameInfo* f) { f->fieldMode = 0, f->width = 64, f->height = 32; }},
        {"0x80 structure 9", kQravIntra, QravSize80(9, 8, 8),
         [](FrameInfo* f) { f->fieldMode = 2, f->width = 8, f->height = 8; }},
        {"0x81 MPEG-4 forces field mode 2", kQravIntra, Concat({QravSize80(2, 8, 8), QravVideoFormat(1, 30)}),
         [](FrameInfo* f) { f->encoding = 1, f->fieldMode = 2, f->width = 8, f->height = 8, f->frameRate = 30; }},
        {"0x81 encoding 2", kQravIntra, QravVideoFormat(2, 25),
         [](FrameInfo* f) { f->encoding = 2, f->encodingDetail = 2, f->fieldMode = 2, f->frameRate = 25; }},
        {"0x81 encoding 5", kQravIntra, QravVideoFormat(5, 12),
         [](FrameInfo* f) { f->encoding = 3, f->encodingDetail = 5, f->frameRate = 12; }},
        {"0x81 encoding 8", kQravIntra, QravVideoFormat(8, 25),
         [](FrameInfo* f) { f->encoding = 4, f->encodingDetail = 1, f->frameRate = 25; }},
        {"0x81 encoding 11 keeps the detail", kQravIntra, Concat({QravVideoFormat(5, 1), QravVideoFormat(11, 2)}),
         [](FrameInfo* f) { f->encoding = 11, f->encodingDetail = 5, f->frameRate = 2; }},
        {"0x81 unknown encoding", kQravIntra, QravVideoFormat(99, 7),
         [](FrameInfo* f) { f->encoding = 12, f->encodingDetail = 15, f->frameRate = 7; }},
        {"0x82 16-bit size", kQravIntra, QravSize82(2, 1920, 1080),
         [](FrameInfo* f) { f->fieldMode = 0, f->width = 1920, f->height = 1080; }},
        {"0x83 A-law stereo 44100", kQravAudio, QravAudioFormat(2, 14, 8),
         [](FrameInfo* f) { f->channels = 2, f->encoding = 14, f->bitsPerSample = 16, f->sampleRate = 44100; }},
        {"0x83 encoding 10 is µ-law", kQravAudio, QravAudioFormat(1, 10, 1),
         [](FrameInfo* f) { f->channels = 1, f->encoding = 22, f->bitsPerSample = 16, f->sampleRate = 4000; }},
        {"0x83 PCM8", kQravAudio, QravAudioFormat(1, 7, 9),
         [](FrameInfo* f) { f->channels = 1, f->encoding = 7, f->bitsPerSample = 8, f->sampleRate = 48000; }},
        {"0x83 encoding 30", kQravAudio, QravAudioFormat(1, 30, 3),
         [](FrameInfo* f) { f->channels = 1, f->encoding = 30, f->bitsPerSample = 8, f->sampleRate = 11025; }},
        {"0x83 rate index 12", kQravAudio, QravAudioFormat(1, 16, 12),
         [](FrameInfo* f) { f->channels = 1, f->encoding = 16, f->bitsPerSample = 16, f->sampleRate = 8000; }},
        {"0x84 has no effect", kQravIntra, QravRecord(0x84, {1, 2, 3}), [](FrameInfo*) {}},
        {"0x85", kQravIntra, QravRecord(0x85, {7, 8, 9}),
         [](FrameInfo* f) { f->rec85Bytes[0] = 7, f->rec85Bytes[1] = 8, f->rec85Bytes[2] = 9; }},
        {"0x89 index 1", kQravIntra, QravRecord(0x89, {1}),
         [](FrameInfo* f) { f->extIndex = 2, f->extLength = payloadLength; }},
        {"0x89 index 3 is out of range", kQravIntra, QravRecord(0x89, {3}),
         [](FrameInfo* f) { f->extIndex = 0, f->extLength = payloadLength; }},
        {"0x92", kQravIntra, QravRecord(0x92, {0, 0x34, 0x12, 0x78, 0x56}),
         [](FrameInfo* f) { f->rec92Word1 = 0x1234, f->rec92Word2 = 0x5678; }},
        {"0x93", kQravIntra, QravRecord(0x93, {1, 2, 3, 4, 5}),
         [](FrameInfo* f) {
             // The record raises a flag besides storing its bytes. It has five bytes, of which the
             // first four are kept; the fifth must not show up in a compared field.
             f->rec93Present = 1;
             for (uint32_t i = 0; i < 4; ++i)
                 f->rec93Bytes[i] = i + 1;
         }},
        {"0x94 changes the stream type", kQravIntra, QravRecord(0x94, {0xAA, 0xBB}),
         [](FrameInfo* f) { f->rec94Bytes[0] = 0xAA, f->rec94Bytes[1] = 0xBB, f->streamType = 13; }},
        {"0x95", kQravIntra, QravRecord(0x95, {0, 9, 9, 0x10, 0x20, 0x30, 0x40}),
         [](FrameInfo* f) { f->extIndex = 1, f->extLength = 0x40302010; }},
        {"0x89 after 0x95 gives the payload length", kQravIntra,
         Concat({QravRecord(0x95, {2, 0, 0, 5}), QravRecord(0x89, {0})}),
         [](FrameInfo* f) { f->extIndex = 1, f->extLength = payloadLength; }},
        {"0x96", kQravIntra, QravRecord(0x96, {0x11, 0x22}),
         [](FrameInfo* f) { f->rec96Bytes[0] = 0x11, f->rec96Bytes[1] = 0x22; }},
        {"an unknown byte is skipped alone", kQravAudio, Concat({Bytes{0x7E}, QravAudioFormat(1, 14, 0)}),
         [](FrameInfo* f) { f->channels = 1, f->encoding = 14, f->bitsPerSample = 16, f->sampleRate = 8000; }},
        {"a record cut off by the end of the records is not applied", kQravIntra,
         Concat({QravSize80(0, 16, 16), Bytes{0x82, 0, 0, 0, 0x80, 0x07}}),
         [](FrameInfo* f) { f->fieldMode = 2, f->width = 16, f->height = 16; }},
    };
    for (const RecordCase& c : cases) {
        SCOPED_TRACE(c.name);
        QravFrame f = Plain(c.kind, 1, Bytes(payloadLength, 0x33));
        f.records = c.records;
        const auto frames = ParseWhole(BuildQravFrame(f));
        ASSERT_EQ(frames.size(), 1u);
        FrameInfo expected{};
        // Set before the case's own function runs, because the 0x94 case replaces it with 13.
        expected.streamType = 8;
        c.expect(&expected);
        EXPECT_EQ(RecordFields(frames[0].info), RecordFields(expected));
        // None of these records makes the frame fail, not even the unknown byte or the record that
        // is cut off, and the payload is found behind them in each case.
        EXPECT_EQ(frames[0].info.status, 0u);
        EXPECT_EQ(frames[0].info.payloadLength, payloadLength);
        EXPECT_EQ(frames[0].payload, f.payload);
    }
}

TEST(QravParser, FrameKinds)
{
    struct Case {
        uint8_t kind, subKind;
        uint32_t type, subType;
    };
    // A row holds kind and sub-kind, then the expected type and subtype. For 0xF1 the sub-kind is
    // translated, for instance 5 to 7 and 13 to 14. For 0x55 it is passed on, 9 as 9, except that
    // 0 becomes 256. The last row has a kind without a type, which gives 0 and 0 but still a good
    // status.
    const Case cases[] = {
        {0xFD, 0, 1, 0},  {0xFC, 0, 1, 1},  {0xFE, 0, 1, 2},   {0xFB, 0, 1, 8},  {0xF0, 0, 2, 0},
        {0xF1, 0, 3, 15}, {0xF1, 5, 3, 7},  {0xF1, 8, 3, 13},  {0xF1, 13, 3, 14}, {0xF1, 14, 3, 0},
        {0x55, 0, 3, 256}, {0x55, 9, 3, 9}, {0x42, 1, 0, 0},
    };
    for (const Case& c : cases) {
        // The unary plus turns the uint8_t values into int, so the trace prints numbers and not
        // characters.
        SCOPED_TRACE(testing::Message() << "kind " << +c.kind << " sub-kind " << +c.subKind);
        QravFrame f = Plain(c.kind, 3);
        f.subKind = c.subKind;
        const auto frames = ParseWhole(BuildQravFrame(f));
        ASSERT_EQ(frames.size(), 1u);
        EXPECT_EQ(frames[0].info.type, c.type);
        EXPECT_EQ(frames[0].info.subType, c.subType);
        EXPECT_EQ(frames[0].info.status, 0u);
    }
}

TEST(QravParser, NonKeyFramesTakeTheLastIntraFramesGeometry)
{
    // Structure 1 gives field mode 1, which none of the other frames here has by itself, so
    // inherited geometry can be told from a frame's own.
    QravFrame key = Plain(kQravIntra, 2);
    key.records = Concat({QravSize80(1, 704, 576), QravVideoFormat(kQravVideoH264, 25)});
    QravFrame other = Plain(kQravKeyOther, 5);
    other.records = Concat({QravSize82(2, 1280, 720), QravVideoFormat(kQravVideoMpeg4, 30)});
    // The sequence numbers run from 1 to 8 without a gap. A gap marker would shift the indices
    // used below.
    const auto frames = ParseWhole(BuildQravStream({
        Plain(kQravPredicted, 1),       // before any intra frame
        key,
        Plain(kQravPredicted, 3),
        Plain(kQravBidirectional, 4),
        other,                          // 0xFB keeps its own geometry and is not remembered
        Plain(kQravPredicted, 6),
        Plain(kQravIntra, 7),           // an intra frame without records is remembered too
        Plain(kQravPredicted, 8),
    }));
    ASSERT_EQ(frames.size(), 8u);
    auto geometry = [](const FrameInfo& f) {
        return std::vector<uint32_t>({f.encoding, f.frameRate, f.width, f.height, f.fieldMode, f.encodingDetail});
    };
    const std::vector<uint32_t> none = {0, 0, 0, 0, 0, 0};
    const std::vector<uint32_t> fromKey = {4, 25, 704, 576, 1, 1};
    EXPECT_EQ(geometry(frames[0].info), none);
    EXPECT_EQ(geometry(frames[1].info), fromKey);
    EXPECT_EQ(geometry(frames[2].info), fromKey);
    EXPECT_EQ(geometry(frames[3].info), fromKey);
    // The size record with structure 2 first sets field mode 0, then the MPEG-4 format record sets
    // it to 2. The detail stays 0.
    EXPECT_EQ(geometry(frames[4].info), std::vector<uint32_t>({1, 30, 1280, 720, 2, 0}));
    EXPECT_EQ(geometry(frames[5].info), fromKey);
    // This frame follows the intra frame without records, so it inherits zeros and no longer the
    // geometry of the first key frame. An intra frame replaces the remembered values as a whole.
    EXPECT_EQ(geometry(frames[7].info), none);
    EXPECT_EQ(vtest::Statuses(frames), std::vector<uint32_t>(8, 0));
}

TEST(QravParser, FailedChecksGiveTheirStatus)
{
    // Nine bytes do not divide into words of two or four bytes, so a check that works in words
    // also has to handle a remainder.
    const Bytes payload = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    struct Case {
        const char* name;
        std::function<void(QravFrame*)> damage;
        uint32_t status;
    };
    // A wrong header checksum gives 3, a wrong trailer length 11, and a payload check that
    // disagrees with the payload 4. Algorithm 9 is unknown to the parser: it passes with the value
    // 0 and fails with 1. The last case breaks both the checksum and the trailer length and
    // expects 3, which fixes the order of these two checks.
    const std::vector<Case> cases = {
        {"header checksum off by one", [](QravFrame* f) { f->checksumDelta = 1; }, 3},
        {"trailer length", [](QravFrame* f) { f->trailerLength = 999; }, 11},
        {"word sum", [&](QravFrame* f) { f->records = QravPayloadCheck(kQravCheckWordSum, payload); }, 0},
        {"xor", [&](QravFrame* f) { f->records = QravPayloadCheck(kQravCheckXor, payload); }, 0},
        {"crc", [&](QravFrame* f) { f->records = QravPayloadCheck(kQravCheckCrc, payload); }, 0},
        {"wrong word sum", [](QravFrame* f) { f->records = QravPayloadCheckValue(kQravCheckWordSum, 1); }, 4},
        {"wrong xor", [](QravFrame* f) { f->records = QravPayloadCheckValue(kQravCheckXor, 0x100); }, 4},
        {"wrong crc", [&](QravFrame* f) { f->records = QravPayloadCheckValue(kQravCheckCrc, 7); }, 4},
        {"unknown algorithm with value 0", [](QravFrame* f) { f->records = QravPayloadCheckValue(9, 0); }, 0},
        {"unknown algorithm with a value", [](QravFrame* f) { f->records = QravPayloadCheckValue(9, 1); }, 4},
        {"checksum before trailer length", [](QravFrame* f) { f->checksumDelta = 1, f->trailerLength = 1; }, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QravFrame f = Plain(kQravAudio, 1, payload);
        c.damage(&f);
        const Bytes bad = BuildQravFrame(f);
        const auto frames = ParseWhole(Concat({bad, BuildQravFrame(Plain(kQravAudio, 2))}));
        ASSERT_EQ(frames.size(), 2u);
        EXPECT_EQ(frames[0].info.status, c.status);
        // The failed frame is stepped over whole and the next one read normally.
        EXPECT_EQ(frames[0].info.frameLength, bad.size());
        EXPECT_EQ(frames[1].info.status, 0u);
        EXPECT_EQ(frames[1].info.sequence, 2u);
    }
}

TEST(QravParser, BadLengthsResynchroniseAtTheNextSignature)
{
    // 0 and 20 are less than the 40 payload bytes alone, and the others are far more than the
    // frame holds. The 64-bit type keeps 0xFFFFFFFF positive; as a signed 32-bit value it would be
    // -1.
    const int64_t lengths[] = {0x7FFFFFFF, 0, 20, 0x100000 + 512001, 0xFFFFFFFF};
    for (int64_t length : lengths) {
        SCOPED_TRACE(length);
        QravFrame f = Plain(kQravAudio, 1, Bytes(40, 0x11));
        f.lengthField = length;
        const Bytes bad = BuildQravFrame(f);
        const Bytes good = BuildQravFrame(Plain(kQravAudio, 2));
        // Cut the trailer off, so that the next signature is the next frame.
        const Bytes stretch(bad.begin(), bad.end() - 8);
        const auto frames = ParseWhole(Concat({stretch, good}));
        ASSERT_EQ(frames.size(), 2u);
        // Status 2 marks a stretch without a usable length. Everything up to the next signature
        // comes out as one frame, and its payload is the same bytes, because no header is split
        // off.
        EXPECT_EQ(frames[0].info.status, 2u);
        EXPECT_EQ(frames[0].frame, stretch);
        EXPECT_EQ(frames[0].payload, stretch);
        EXPECT_EQ(frames[1].info.status, 0u);
        EXPECT_EQ(frames[1].frame, good);
    }
}

TEST(QravParser, ResynchronisesOnATrailerThroughItsLengthField)
{
    // The length field points into the payload; the frame's own trailer ends the stretch.
    QravFrame f = Plain(kQravAudio, 1, Bytes(64, 0x22));
    const Bytes whole = BuildQravFrame(f);
    // The frame is built twice because its true size is needed first. Sixteen bytes short is the
    // 8-byte trailer and 8 bytes of payload, so the stated end falls among the 0x22 bytes, where
    // no trailer stands.
    f.lengthField = static_cast<int64_t>(whole.size()) - 16;
    const Bytes bad = BuildQravFrame(f);
    const Bytes good = BuildQravFrame(Plain(kQravAudio, 2));
    const auto frames = ParseWhole(Concat({bad, good}));
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0].info.status, 2u);
    // The stretch includes the trailer, which is still intact here. With the trailer cut off, as
    // in the test before, it is the next frame's signature that ends the stretch.
    EXPECT_EQ(frames[0].frame, bad);
    EXPECT_EQ(frames[1].info.status, 0u);
    EXPECT_EQ(frames[1].frame, good);
}

TEST(QravParser, BrokenFrameWithoutAFurtherSignatureWaits)
{
    QravFrame f = Plain(kQravAudio, 1, Bytes(64, 0x22));
    f.breakTrailerTag = true;
    const Bytes bad = BuildQravFrame(f);
    // Alone, the broken frame yields nothing, not even a failure, because its end cannot be told
    // before another signature arrives. With a good frame behind it, it is delivered with status 2
    // and the good one with 0.
    EXPECT_TRUE(ParseWhole(bad).empty());
    const auto frames = ParseWhole(Concat({bad, BuildQravFrame(Plain(kQravAudio, 2))}));
    EXPECT_EQ(vtest::Statuses(frames), std::vector<uint32_t>({2, 0}));
}

TEST(QravParser, LoneTrailerIsSteppedOver)
{
    const Bytes good = BuildQravFrame(Plain(kQravAudio, 4));
    // A stream picked up in the middle of a frame: its tail, then a whole frame.
    const Bytes tail(good.end() - 12, good.end());
    const auto frames = ParseWhole(Concat({tail, good}));
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0].info.status, 5u);
    // The tail is 4 payload bytes and the 8-byte trailer. Those 4 bytes come out with status 5,
    // and the trailer is passed over without an entry of its own.
    EXPECT_EQ(frames[0].info.frameLength, 4u);
    EXPECT_EQ(frames[1].info.status, 0u);
    EXPECT_EQ(frames[1].frame, good);
}

TEST(QravParser, SequenceGapsGiveAMarker)
{
    // Audio number 77 between 10 and 11 causes no marker, since audio numbers are not followed.
    // The step from 11 to 13 gives one in front of 13, and the repeated 13 gives none. Six frames
    // and one marker make seven results.
    const auto frames = ParseWhole(BuildQravStream({
        Plain(kQravIntra, 10),
        Plain(kQravAudio, 77),
        Plain(kQravPredicted, 11),
        Plain(kQravPredicted, 13),
        Plain(kQravPredicted, 13),
        Plain(kQravPredicted, 14),
    }));
    ASSERT_EQ(frames.size(), 7u);
    EXPECT_EQ(vtest::Statuses(frames), std::vector<uint32_t>({0, 0, 0, 7, 0, 0, 0}));
    const FrameInfo& marker = frames[3].info;
    // The marker is reported as video under the skipped number but stands for no bytes. Code that
    // reads the results has to look at the status or hasPayload before it uses a payload.
    EXPECT_EQ(marker.type, 1u);
    EXPECT_EQ(marker.sequence, 12u);
    EXPECT_EQ(marker.frameLength, 0u);
    EXPECT_FALSE(frames[3].hasPayload);
    EXPECT_EQ(frames[4].info.sequence, 13u);
}

TEST(QravParser, GapMarkerComesWithItsFrame)
{
    // Frame 13 is broken and waits for the next signature: its gap marker
    // must not be handed out a block ahead of it.
    QravFrame broken = Plain(kQravPredicted, 13, Bytes(30, 0x31));
    broken.breakTrailerTag = true;
    const Bytes first = vtest::Concat({BuildQravFrame(Plain(kQravIntra, 10)), BuildQravFrame(broken)});
    const Bytes second = BuildQravFrame(Plain(kQravPredicted, 14));
    // The test drives the handle itself because it matters which block releases which frames, and
    // one list for the whole input would not show that.
    const int32_t h = Parser_CreateStreamOfType(8, 0x100000);
    ASSERT_NE(h, 0);
    std::vector<std::vector<uint32_t>> pulled;
    // Pointers avoid copying the blocks into the list. Each block's frames are drained before the
    // next block goes in, so every inner list belongs to one block.
    for (const Bytes* block : {&first, &second}) {
        ASSERT_EQ(Parser_InputData(h, block->data(), static_cast<uint32_t>(block->size())), PARSER_OK);
        std::vector<uint32_t> statuses;
        FrameInfo f;
        while (Parser_GetFrame(h, &f) == PARSER_OK)
            statuses.push_back(f.status);
        pulled.push_back(statuses);
    }
    Parser_Destroy(h);
    EXPECT_EQ(pulled[0], std::vector<uint32_t>({0}));
    // The marker, the broken frame and the good one all come with the second block. No marker
    // precedes 14, so the number 13 of the broken frame has been counted.
    EXPECT_EQ(pulled[1], std::vector<uint32_t>({7, 2, 0}));
}

TEST(QravParser, PictureHeader)
{
    const Bytes picture = {'p', 'i', 'x', 'e', 'l', 's', 0, 1, 2};
    struct Case {
        const char* name;
        Bytes payload;
        uint32_t subType, status;
        bool narrowed;
    };
    // The changes hit the picture header's CRC at offset 4 and its length at offset 8, behind the
    // four-character tag. The rest of the payload stays right, so each case fails for one reason.
    Bytes badCrc = QravPicture("BMP ", picture);
    badCrc[4] ^= 1;
    Bytes badLength = QravPicture("JPEG", picture);
    badLength[8] += 1;
    // The tag decides the subtype even when the check fails: BMP gives 6 with status 0 and also
    // with status 8. The narrowed flag says whether the picture header is taken off the payload.
    // That happens only when the header is accepted; otherwise the payload is returned as it came.
    const std::vector<Case> cases = {
        {"BMP", QravPicture("BMP ", picture), 6, 0, true},
        {"JPEG", QravPicture("JPEG", picture), 5, 0, true},
        {"TEXT", QravPicture("TEXT", picture), 4, 0, true},
        {"other kind keeps the sub-kind", QravPicture("ABCD", picture), 0, 0, true},
        {"CRC", badCrc, 6, 8, false},
        {"length", badLength, 5, 8, false},
        {"shorter than the picture header", Bytes{'B', 'M', 'P', ' ', 0}, 0, 8, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QravFrame f = Plain(kQravData, 1, c.payload);
        f.subKind = 6;
        // Records without effect keep the shortest frame above the 48 bytes read ahead.
        const Bytes filler = QravRecord(0x84, {});
        f.records = Concat({filler, filler, filler, filler});
        const auto frames = ParseWhole(BuildQravFrame(f));
        ASSERT_EQ(frames.size(), 1u);
        EXPECT_EQ(frames[0].info.type, 3u);
        EXPECT_EQ(frames[0].info.subType, c.subType);
        EXPECT_EQ(frames[0].info.status, c.status);
        EXPECT_EQ(frames[0].payload, c.narrowed ? picture : c.payload);
    }
}

TEST(QravParser, FrameShorterThan48BytesWaitsForMoreData)
{
    const Bytes small = BuildQravFrame(Plain(kQravAudio, 1, Bytes(8, 1)));
    // Guards the premise of the test: a frame of 48 bytes or more would be read at once.
    ASSERT_LT(small.size(), 48u);
    EXPECT_TRUE(ParseWhole(small).empty());
    // The eight zero bytes are enough for the frame to be read, and they yield no frame
    // themselves.
    const auto frames = ParseWhole(Concat({small, Bytes(8, 0)}));
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].frame, small);
}

TEST(QravParser, ProbeChoosesTheParser)
{
    const Bytes stream = BuildQravStream({Plain(kQravIntra, 1), Plain(kQravAudio, 1), Plain(kQravPredicted, 2)});
    EXPECT_EQ(ProbedStreamType(stream), 8);
    // The junk holds the start of a signature twice, as the characters Q and R and again as 0x51
    // 0x52, each time followed by other bytes. The probe has to pass over both.
    const Bytes junk = Concat({Bytes{'Q', 'R', 0x20, 1, 9, 9, 9, 0x51, 0x52, 0, 0x47}, Bytes(500, 0x99)});
    const auto direct = ParseWhole(stream);
    const auto probed = ParseWhole(Concat({junk, stream}), 0);
    // Exactly the three real frames: the junk must not add a failed entry when the probe finds the
    // stream behind it.
    ASSERT_EQ(probed.size(), 3u);
    for (size_t i = 0; i < probed.size(); ++i)
        EXPECT_EQ(FrameDifference(probed[i], direct[i]), "");
    const Bytes start = BuildQravFrame(Plain(kQravAudio, 1));
    // 'QRII' selects this parser, which reads no frames from it.
    Bytes qrii = Concat({start, start});
    // Changes the third and fourth byte of both signatures; the second frame begins at
    // start.size().
    qrii[2] = 'I', qrii[3] = 'I';
    qrii[start.size() + 2] = 'I', qrii[start.size() + 3] = 'I';
    EXPECT_EQ(ProbedStreamType(qrii), 8);
    auto none = ParseWhole(qrii, 0);
    // An empty list passes too. What is ruled out is a frame with a good status.
    for (const CapturedFrame& f : none)
        EXPECT_NE(f.info.status, 0u);
}

TEST(QravParser, SameFramesForEveryBlockSchedule)
{
    ASSERT_GE(H264Units().size(), 3u);
    ASSERT_FALSE(Alaw().empty());
    const Bytes media = MakeQravStream(H264Units(), 352, 288, 25, kQravVideoH264, Alaw(), kQravAudioAlaw, 8000, 1,
                                       8, 320);
    // Audio and data numbers are not followed for gaps, so 90 to 94 cause no markers. Only the
    // video frames 40 and 60 do, and there the gap is wanted.
    QravFrame checksum = Plain(kQravAudio, 90);
    checksum.checksumDelta = 1;
    QravFrame longLength = Plain(kQravAudio, 91, Bytes(40, 7));
    longLength.lengthField = 0x7FFFFFFF;
    QravFrame shortLength = Plain(kQravAudio, 92, Bytes(64, 0x22));
    // Sixty-four bytes end inside the frame's 64-byte payload, because the header comes before it.
    // The frame's own trailer then ends the stretch.
    shortLength.lengthField = 64;
    QravFrame picture = Plain(kQravData, 93, QravPicture("JPEG", Bytes(300, 0x5A)));
    picture.subKind = 6;
    // A gap on a frame that is broken as well: its marker comes once, however
    // often the frame is read while the resynchronisation waits for data.
    QravFrame gapBroken = Plain(kQravPredicted, 60, Bytes(30, 0x31));
    gapBroken.breakTrailerTag = true;
    const Bytes lengthless = BuildQravFrame(longLength);
    // The overlong frame goes in without its trailer, so its stretch ends at the signature of the
    // frame behind it. The twenty 0x42 bytes fall into the stretch of the broken frame in front of
    // them and get no entry of their own.
    const Bytes stream = Concat({
        Bytes{'q', 'r', 'a', 'v', 1, 2},
        media,
        BuildQravFrame(checksum),
        Bytes(lengthless.begin(), lengthless.end() - 8),
        BuildQravFrame(shortLength),
        BuildQravFrame(Plain(kQravPredicted, 40)),  // a gap after the media's video
        BuildQravFrame(picture),
        BuildQravFrame(gapBroken),
        Bytes(20, 0x42),
        BuildQravFrame(Plain(kQravAudio, 94)),
    });
    const auto frames = ExpectSameFramesForEverySchedule(stream, kQrav);
    const auto probed = ExpectSameFramesForEverySchedule(stream, 0);
    ASSERT_EQ(frames.size(), probed.size());
    size_t video = 0, audio = 0;
    std::vector<uint32_t> failed;
    for (const CapturedFrame& f : frames) {
        // The status is tested before the type because gap markers and failed frames can have a
        // video or audio type as well and must not be counted as good.
        if (f.info.status != 0)
            failed.push_back(f.info.status);
        else if (f.info.type == 1)
            ++video;
        else if (f.info.type == 2)
            ++audio;
    }
    // Six units and frame 40 make seven video frames; 1600 / 320 = 5 chunks and frame 94 make six
    // audio frames. The picture has type 3 and is in neither count.
    EXPECT_EQ(video, H264Units().size() + 1);
    EXPECT_EQ(audio, Alaw().size() / 320 + 1);
    // In stream order: 5 for the leading bytes, 3 for the checksum, 2 and 2 for the wrong lengths,
    // 7 for the gap before frame 40, then 7 and 2 for frame 60, which both skips numbers and is
    // broken.
    EXPECT_EQ(failed, std::vector<uint32_t>({5, 3, 2, 2, 7, 7, 2}));
}

TEST(QravParser, BundledSampleParsesIntoGoodVideoAndAudioFrames)
{
    Bytes sample;
    ASSERT_TRUE(ReadFile(std::string(VT_TEST_SOURCE_DIR) + "/examples/sample.qrav", &sample));
    EXPECT_EQ(ProbedStreamType(sample), 8);
    const auto frames = FeedInBlocks(sample, BlockSchedule::Random(9000, 3), 0);
    size_t video = 0, audio = 0, keys = 0;
    for (const CapturedFrame& f : frames) {
        EXPECT_EQ(f.info.status, 0u);
        video += f.info.type == 1;
        audio += f.info.type == 2;
        if (f.info.type == 1) {
            keys += f.info.subType == 0;
            EXPECT_EQ(std::vector<uint32_t>({f.info.encoding, f.info.width, f.info.height, f.info.frameRate}),
                      std::vector<uint32_t>({4, 704, 576, 25}));
        } else {
            // Whatever is not video is held to the audio format, so a frame of a third type would
            // fail here and again in the sum below.
            EXPECT_EQ(std::vector<uint32_t>({f.info.encoding, f.info.sampleRate, f.info.channels}),
                      std::vector<uint32_t>({14, 8000, 1}));
        }
    }
    EXPECT_EQ(video + audio, frames.size());
    // Without these lower bounds an empty result would pass, since the checks in the loop would
    // not run at all.
    EXPECT_GE(video, 50u);
    EXPECT_GE(audio, 50u);
    EXPECT_GE(keys, 2u);
}

TEST(QravParser, StreamBuilderInterleavesMpeg4AndAac)
{
    // Six pictures at 10 per second with a key frame every three: the subtypes are 0, 1, 1 twice,
    // and the last picture starts at 5 * 100 = 500 ms.
    const std::vector<Bytes> frames4 = SplitMpeg4Frames(MakeMpeg4(176, 144, 10, 6, 3));
    const Bytes aac = MakeAdtsAac(16000, 1, 0.6);
    ASSERT_EQ(frames4.size(), 6u) << "ffmpeg did not make the MPEG-4 input";
    ASSERT_FALSE(aac.empty());
    // The last argument is the number of audio bytes per frame, 320 in the A-law stream. With 0,
    // as here, each audio frame carries one whole ADTS frame.
    const Bytes stream = MakeQravStream(frames4, 176, 144, 10, kQravVideoMpeg4, aac, kQravAudioAac, 16000, 1, 16, 0);
    const auto frames = ParseWhole(stream);
    std::vector<uint32_t> keys;
    Bytes audio;
    uint32_t lastAudioStart = 0, lastVideoStart = 0;
    for (const CapturedFrame& f : frames) {
        ASSERT_EQ(f.info.status, 0u);
        if (f.info.type == 1) {
            keys.push_back(f.info.subType);
            EXPECT_EQ(f.info.encoding, 1u);
            EXPECT_EQ(f.info.width, 176u);
            lastVideoStart = f.info.timeStamp;
        } else {
            EXPECT_EQ(f.info.encoding, 26u);
            EXPECT_EQ(f.info.sampleRate, 16000u);
            EXPECT_EQ(f.payload[0], 0xFF);  // each frame is one whole ADTS frame
            audio.insert(audio.end(), f.payload.begin(), f.payload.end());
            lastAudioStart = f.info.timeStamp;
        }
    }
    EXPECT_EQ(keys, std::vector<uint32_t>({0, 1, 1, 0, 1, 1}));
    // Equality of the joined payloads shows that no ADTS frame was lost, repeated or moved.
    EXPECT_EQ(audio, aac);
    EXPECT_EQ(lastVideoStart, 500u);
    // An AAC frame of 1024 samples lasts 64 ms at 16000 Hz, so within 0.6 s the ninth starts at 8
    // * 64 = 512 ms. The audio thus has to reach as far as the last picture.
    EXPECT_GE(lastAudioStart, 500u);
}

}  // namespace
}  // namespace vtest
