/*
 * Drives the frame scan of CFormatParser with a tiny made-up format, so that its buffering and
 * resynchronising can be checked byte by byte. CTinyParser supplies the hooks: signature test,
 * header, trailer check and the length of a broken stretch. A table of inputs is cut into blocks
 * in many ways, and every cut must give the same frames. The fixture instead feeds one
 * CStreamParser by hand and looks at the frames and the bytes it keeps; frames must be pulled
 * before the next block, which discards them. The closing tests cover frames of length zero and
 * null arguments.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "parse/core/parser_api.h"
#include "parse/core/parser_base.h"
#include "parse/core/stream_parser.h"
#include "support/parse_harness.h"

namespace {

using vtest::BlockSchedule;
using vtest::Bytes;
using vtest::CapturedFrame;

// The scan hands over four bytes as one number with the earliest byte on top, so 'T' (0x54) is the
// highest. The length field in the same frame runs the other way, lowest byte first.
constexpr uint32_t kTinyMagic = 0x54494E59u;    // "TINY"
constexpr uint32_t kTinyTrailer = 0x74696E79u;  // "tiny"

// A test format: "TINY", total length L (32-bit little-endian), L - 12
// payload bytes, "tiny". A broken frame resynchronises on the next "TINY", or
// on a "tiny" trailer whose four following bytes end the broken stretch.
class CTinyParser : public CFormatParser {
public:
    uint32_t GetStreamType() override { return 99; }

protected:
    bool AcceptMagic(uint32_t window) override
    {
        if (window != kTinyMagic)
            return false;
        m_magic = window;
        return true;
    }

    bool ParseHeader(CInputBuffer* input, int32_t pos, FrameInfo* record) override
    {
        // False means that the bytes do not suffice yet and the same position is parsed again when
        // more arrive. Signature and length take 8 bytes, so neither is read before this check.
        const int64_t available = input->Size() - pos;
        if (available < 8)
            return false;
        const uint32_t length = input->ByteAt(pos + 4) | (input->ByteAt(pos + 5) << 8) |
                                (input->ByteAt(pos + 6) << 16) | (static_cast<uint32_t>(input->ByteAt(pos + 7)) << 24);
        // A frame has 12 bytes besides its payload, so a smaller length would make length - 12
        // wrap. One above the buffer's capacity could never be gathered and would wait for ever.
        // Both become status 2 at once, with the 4 signature bytes as a provisional length that
        // resynchronising replaces: the stated length 5 in Cases() ends up as a 12-byte frame.
        if (length < 12 || length > input->Capacity()) {
            record->status = 2;
            record->frameLength = 4;
            return true;
        }
        if (available < length)
            return false;
        record->type = FRAME_TYPE_DATA;
        record->frameLength = length;
        record->frameData = input->Range(pos, length);
        record->payload = record->frameData + 8;
        record->payloadLength = length - 12;
        return true;
    }

    int32_t Validate(CInputBuffer* input, int32_t pos, FrameInfo* record) override
    {
        // The last four bytes of the stated length must spell the trailer. With 30 stated over the
        // 32-byte broken frame in Cases(), bytes 26 to 29 are "ijXX", so the status turns to 2.
        const int64_t end = pos + static_cast<int64_t>(record->frameLength);
        uint32_t tag = 0;
        for (int64_t p = end - 4; p < end; ++p)
            tag = (tag << 8) | input->ByteAt(p);
        if (tag != kTinyTrailer)
            record->status = 2;
        return 0;
    }

    // Wider than AcceptMagic: a trailer can end a broken stretch, but it can never start a frame.
    bool IsMagic(uint32_t window) override { return window == kTinyMagic || window == kTinyTrailer; }

    void ResyncLength(int32_t pos, uint32_t window, int32_t windowEnd, FrameInfo* record) override
    {
        // windowEnd is the index of the trailer's last byte, so 5 counts that byte and the four
        // after it. With pos 0 and a trailer ending at 20 the stretch is 25 bytes long, which may
        // reach beyond the data held so far.
        if (window == kTinyTrailer)
            record->frameLength = static_cast<uint32_t>(windowEnd - pos + 5);
        else
            CFormatParser::ResyncLength(pos, window, windowEnd, record);
    }

    // Numbers are given here, once per delivered frame.
    void EmitFrame(FrameInfo* record) override
    {
        // Counting here and not in ParseHeader leaves no gaps, since a header is parsed again when
        // its frame had to wait. The number is set before the base call passes the record on.
        record->sequence = ++m_count;
        CFormatParser::EmitFrame(record);
    }

private:
    uint32_t m_count = 0;
};

// Each call gives a new parser whose count starts at 0, so every schedule numbers its frames from
// 1.
std::unique_ptr<CParserBase> MakeTiny()
{
    return std::unique_ptr<CParserBase>(new CTinyParser);
}

Bytes Text(const std::string& s)
{
    return Bytes(s.begin(), s.end());
}

// A negative statedLength writes the true length, payload plus 12; any other value is written as
// it is, so that the field can lie about the frame. The trailer must have at least four
// characters. "first" gives 17 bytes with the length field 11 00 00 00 in hex.
Bytes Tiny(const std::string& payload, int64_t statedLength = -1, const char* trailer = "tiny")
{
    const uint32_t length = statedLength < 0 ? static_cast<uint32_t>(payload.size() + 12)
                                             : static_cast<uint32_t>(statedLength);
    Bytes f = Text("TINY");
    for (int i = 0; i < 4; ++i)
        f.push_back(static_cast<uint8_t>(length >> (8 * i)));
    f.insert(f.end(), payload.begin(), payload.end());
    f.insert(f.end(), trailer, trailer + 4);
    return f;
}

std::string Str(const Bytes& b)
{
    return std::string(b.begin(), b.end());
}

// Status 0 is a good frame and 2 a broken one. The bytes of a broken frame run to where the scan
// picks up again, not to its stated length.
struct Expected {
    uint32_t status;
    std::string frame;  // the whole frame's bytes
};

struct LoopCase {
    const char* name;
    Bytes input;
    std::vector<Expected> frames;
};

std::vector<LoopCase> Cases()
{
    const Bytes a = Tiny("first");
    const Bytes b = Tiny("second payload");
    const Bytes c = Tiny(std::string(5000, 'c'));
    // the length says 30, but no trailer ends the frame there
    const Bytes broken = Tiny("0123456789abcdefghij", 30, "XXXX");
    const Bytes badLength = Tiny("", 5, "XXXX");
    // In "noise around frames" a stray "TIN" stands right before a real "TINY", so the scan must
    // drop the false start without losing the true one.
    return {
        {"frames back to back", vtest::Concat({a, b, c}), {{0, Str(a)}, {0, Str(b)}, {0, Str(c)}}},
        {"noise around frames", vtest::Concat({Text("xyTIN"), a, Text("TINTIN"), b, Text("TI")}), {{0, Str(a)}, {0, Str(b)}}},
        {"a broken frame before a good one",
         vtest::Concat({broken, b}),
         {{2, Str(broken)}, {0, Str(b)}}},
        {"a bad length field", vtest::Concat({badLength, a}), {{2, Str(badLength)}, {0, Str(a)}}},
        {"a broken frame ended by a trailer and its four bytes",
         vtest::Concat({Tiny("abc", 0x7FFFFFFF, "XXXX"), Text("__tiny1234"), a}),
         {{2, Str(vtest::Concat({Tiny("abc", 0x7FFFFFFF, "XXXX"), Text("__tiny1234")}))}, {0, Str(a)}}},
        // nothing follows the broken frame's signature: it waits for ever
        {"a broken frame at the end", vtest::Concat({a, broken}), {{0, Str(a)}}},
        {"a frame missing its last byte", vtest::Concat({a, Bytes(b.begin(), b.end() - 1)}), {{0, Str(a)}}},
        {"a signature inside a payload is not a frame",
         vtest::Concat({Tiny("..TINY\x20\0\0\0..") , a}),
         {{0, Str(Tiny("..TINY\x20\0\0\0.."))}, {0, Str(a)}}},
    };
}

TEST(FormatParserLoop, SameFramesForEveryBlockSchedule)
{
    for (const LoopCase& c : Cases()) {
        SCOPED_TRACE(c.name);
        std::vector<BlockSchedule> schedules = vtest::StandardSchedules();
        // The zeros put empty blocks before, between and after very short ones; they must not lose
        // any kept bytes.
        schedules.push_back(BlockSchedule::Sizes({0, 2, 0, 1, 3, 5, 0}));
        const std::vector<CapturedFrame> frames = vtest::ExpectSameFramesForEverySchedule(c.input, MakeTiny, schedules);
        EXPECT_EQ(frames.size(), c.frames.size());
        // The smaller count bounds the loop, so a missing or surplus frame is reported above
        // without indexing past either list.
        for (size_t i = 0; i < std::min(frames.size(), c.frames.size()); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(frames[i].info.status, c.frames[i].status);
            EXPECT_EQ(Str(frames[i].frame), c.frames[i].frame);
            EXPECT_EQ(frames[i].info.frameLength, c.frames[i].frame.size());
            EXPECT_EQ(frames[i].info.sequence, i + 1) << "a frame parsed again takes no second number";
            // Payloads are compared for good frames only: 8 bytes go in front and 4 behind, so a
            // frame of 17 leaves 5.
            if (c.frames[i].status == 0) {
                EXPECT_EQ(Str(frames[i].payload), c.frames[i].frame.substr(8, c.frames[i].frame.size() - 12));
            }
        }
    }
}

// One stream parser with the tiny format, fed block by block.
class FormatParserSteps : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A failed allocation ends the test here, before any block is fed.
        ASSERT_EQ(parser.Allocate(), 0);
        parser.UseFormatParser(MakeTiny());
    }

    // The block lives on until the next one, as a host keeps it while it pulls.
    int32_t Feed(const Bytes& block)
    {
        m_block = block;
        return parser.InputData(m_block.data(), static_cast<uint32_t>(m_block.size()));
    }

    // Takes frames until GetFrame returns non-zero, as it does once the queue is empty. The bytes
    // are copied into strings because frameData may point into the block that the next Feed
    // replaces.
    std::vector<std::string> Pull()
    {
        std::vector<std::string> frames;
        FrameInfo f;
        while (parser.GetFrame(&f) == 0)
            frames.push_back(std::string(reinterpret_cast<const char*>(f.frameData), f.frameLength));
        return frames;
    }

    // The bytes held for the next block show where the scan stopped.
    std::string Kept()
    {
        const uint8_t* data = nullptr;
        uint32_t length = 0;
        EXPECT_EQ(parser.GetRemainder(&data, &length), 0);
        return std::string(reinterpret_cast<const char*>(data), length);
    }

    CStreamParser parser{0x10000};

private:
    Bytes m_block;
};

TEST_F(FormatParserSteps, SignatureSplitAcrossBlocks)
{
    const Bytes a = Tiny("split");
    EXPECT_EQ(Feed(vtest::Concat({Text("...."), Bytes(a.begin(), a.begin() + 3)})), 0);
    EXPECT_TRUE(Pull().empty());
    EXPECT_EQ(Kept(), "TIN") << "the three bytes that may begin a signature stay";
    EXPECT_EQ(Feed(Bytes(a.begin() + 3, a.end())), 0);
    EXPECT_EQ(Pull(), std::vector<std::string>{Str(a)});
    EXPECT_EQ(Kept(), "") << "a frame that ends the block leaves nothing behind";
}

TEST_F(FormatParserSteps, ShortBlocksAreKept)
{
    // The payload itself contains "tiny". That must not end the frame, because the length field
    // decides where the trailer is looked for.
    const Bytes a = Tiny("tiny blocks");
    for (size_t i = 0; i + 1 < a.size(); ++i) {
        EXPECT_EQ(Feed(Bytes{a[i]}), 0) << "byte " << i << " is kept, not refused";
        EXPECT_TRUE(Pull().empty());
    }
    EXPECT_EQ(Feed(Bytes{a.back()}), 0);
    EXPECT_EQ(Pull(), std::vector<std::string>{Str(a)});
}

TEST_F(FormatParserSteps, HeaderWithoutBodyStaysBufferedFromItsFirstByte)
{
    const Bytes a = Tiny("payload that arrives later");
    // Twelve bytes are the header and 4 of the payload, so the length is known but the frame is
    // incomplete. The "zz" is dropped, while everything from the signature on must stay.
    EXPECT_EQ(Feed(vtest::Concat({Text("zz"), Bytes(a.begin(), a.begin() + 12)})), 0);
    EXPECT_TRUE(Pull().empty());
    EXPECT_EQ(Kept(), Str(Bytes(a.begin(), a.begin() + 12)));
    EXPECT_EQ(Feed(Bytes(a.begin() + 12, a.end())), 0);
    const std::vector<std::string> frames = Pull();
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0], Str(a)) << "the frame is whole, read from the carry buffer";
}

TEST_F(FormatParserSteps, BrokenFrameWaitsForTheNextSignature)
{
    const Bytes broken = Tiny("0123456789abcdefghij", 30, "XXXX");
    const Bytes a = Tiny("after");
    EXPECT_EQ(Feed(broken), 0);
    EXPECT_TRUE(Pull().empty());
    // All 32 bytes stay, not the stated 30: the end of the stretch is unknown until another
    // signature appears, so the broken frame comes out together with the one that follows.
    EXPECT_EQ(Kept(), Str(broken));
    EXPECT_EQ(Feed(a), 0);
    EXPECT_EQ(Pull(), (std::vector<std::string>{Str(broken), Str(a)}));
}

TEST_F(FormatParserSteps, ResyncStretchEndingBeyondTheBlockWaits)
{
    // The trailer arrives, the four bytes that end the stretch do not.
    const Bytes broken = vtest::Concat({Tiny("abc", 0x7FFFFFFF, "XXXX"), Text("__tiny")});
    // The stretch needs 25 bytes and 21 are held.
    EXPECT_EQ(Feed(broken), 0) << "not 6: the stretch waits for its last bytes";
    EXPECT_TRUE(Pull().empty());
    EXPECT_EQ(Feed(vtest::Concat({Text("1234"), Tiny("next")})), 0);
    EXPECT_EQ(Pull(), (std::vector<std::string>{Str(broken) + "1234", Str(Tiny("next"))}));
}

TEST_F(FormatParserSteps, StretchLongerThanTheCarryBufferDoesNotStallTheStream)
{
    // A broken frame with no signature after it for longer than the carry
    // buffer holds: waiting can never finish it, so the scan must move on.
    const Bytes broken = Tiny("0123456789abcdefghij", 30, "XXXX");
    const Bytes input = vtest::Concat({broken, Bytes(700000, '.'), Tiny("after the damage")});
    std::vector<std::string> frames;
    // The 700060 bytes go in as ten full blocks and one of 44700.
    for (size_t pos = 0; pos < input.size(); pos += 65536) {
        const size_t n = std::min<size_t>(65536, input.size() - pos);
        EXPECT_EQ(Feed(Bytes(input.begin() + pos, input.begin() + pos + n)), 0) << "block at " << pos;
        for (std::string& f : Pull())
            frames.push_back(f);
    }
    ASSERT_FALSE(frames.empty());
    // Only the last frame is fixed; how the damaged stretch itself is cut up is left open.
    EXPECT_EQ(frames.back(), Str(Tiny("after the damage")));
}

TEST_F(FormatParserSteps, UnpulledFramesAreDiscardedByTheNextBlock)
{
    EXPECT_EQ(Feed(vtest::Concat({Tiny("one"), Tiny("two")})), 0);
    EXPECT_EQ(parser.QueuedFrames(), 2u);
    EXPECT_EQ(Feed(Tiny("three")), 0);
    EXPECT_EQ(Pull(), std::vector<std::string>{Str(Tiny("three"))});
    FrameInfo f;
    // 14 is the answer of an empty queue, the non-zero result that ends the loop in Pull.
    EXPECT_EQ(parser.GetFrame(&f), 14);
}

TEST_F(FormatParserSteps, EmptyBlocks)
{
    EXPECT_EQ(Feed(Bytes()), 6) << "nothing held and nothing given";
    EXPECT_EQ(Feed(Text("xxTI")), 0);
    EXPECT_EQ(Feed(Bytes()), 0) << "an empty block parses the kept data again";
    // Three bytes are the most that can begin a four-byte signature, so the first x is given up.
    EXPECT_EQ(Kept(), "xTI");
}

// A parser that claims its good frames have no length at all.
class CZeroLengthParser : public CTinyParser {
protected:
    bool ParseHeader(CInputBuffer* input, int32_t pos, FrameInfo* record) override
    {
        const bool ready = CTinyParser::ParseHeader(input, pos, record);
        // The header is read and checked as usual, then the length of a good frame is falsified.
        if (record->status == 0)
            record->frameLength = 0;
        return ready;
    }
    // With length 0 the inherited check would read the four bytes before pos, which do not exist
    // at the start of the input.
    int32_t Validate(CInputBuffer*, int32_t, FrameInfo*) override { return 0; }
};

TEST(FormatParser, ZeroLengthFramesStillMoveTheScanOn)
{
    const Bytes input = vtest::Concat({Tiny("one"), Tiny("two")});
    const std::vector<CapturedFrame> frames = vtest::ExpectSameFramesForEverySchedule(
        input, [] { return std::unique_ptr<CParserBase>(new CZeroLengthParser); });
    // Moving on by frameLength alone would meet the same signature without end, so two frames show
    // that the scan steps past it.
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0].info.status, 0u);
    EXPECT_EQ(frames[1].info.status, 0u);
}

TEST(FormatParser, NullArguments)
{
    // Parse is called directly, so the parser's own argument checks give the answer.
    CTinyParser tiny;
    CInputBuffer input;
    ASSERT_EQ(input.Allocate(0), 0);
    CStreamParser sink(0);
    EXPECT_EQ(tiny.Parse(nullptr, &sink), 6);
    EXPECT_EQ(tiny.Parse(&input, nullptr), 6);
    input.Append(nullptr, 0);
    EXPECT_EQ(tiny.Parse(&input, &sink), 6) << "no data at all";
}

}  // namespace
