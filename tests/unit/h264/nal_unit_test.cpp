/*
 * Checks decode_nal_unit, which reads a NAL unit's header and yields its raw payload. Extract
 * makes the call and gathers payload, bytes consumed and printed text into one NalResult. Two
 * table tests cover header refusals and payload endings; the last compares random units with
 * ReferenceExtract, a plain byte loop that fills the same result type.
 */
#include <gtest/gtest.h>

#include <memory>

#include "h264/h264_stream.h"
#include "support/diagnostics_capture.h"

namespace {

using Bytes = std::vector<uint8_t>;

struct StreamDeleter {
    void operator()(H264Stream* s) const { H264_Stream_Close(s); }
};
using StreamPtr = std::unique_ptr<H264Stream, StreamDeleter>;

struct NalResult {
    Bytes rbsp;
    uint32_t consumed = 0;
    bool ok = false;
    bool inPlace = false;
    std::string output;
};

// Copies the payload out, because the returned pointer leads into either the caller's unit or the
// stream's work buffer, which is handed over again on the next call.
NalResult Extract(H264Stream* stream, const Bytes& unit, bool capture = true)
{
    NalResult r;
    uint32_t length = 0;
    std::unique_ptr<vtest::DiagnosticsCapture> diagnostics;
    if (capture)
        diagnostics = std::make_unique<vtest::DiagnosticsCapture>();
    const uint8_t* rbsp = decode_nal_unit(stream, unit.data(), static_cast<uint32_t>(unit.size()), &stream->work,
                                          &length, &r.consumed);
    if (capture)
        r.output = diagnostics->Text();
    r.ok = rbsp != nullptr;
    if (rbsp) {
        r.rbsp.assign(rbsp, rbsp + length);
        // The header is one byte, so a payload with nothing to strip starts at the second byte of
        // the unit.
        r.inPlace = rbsp == unit.data() + 1;
    }
    return r;
}

TEST(H264NalUnit, HeaderChecks)
{
    struct Case {
        uint8_t header;
        bool ok;
        const char* output;
    };
    const Case cases[] = {
        {0x85, true, ""},  // forbidden bit with a slice type passes
        {0x82, false, "forbidden_zero_bit (0) and  nal_unit_type(2)\n"},
        {0x80, false, "forbidden_zero_bit (0) and  nal_unit_type(0)\n"},
        {0x8E, false, "forbidden_zero_bit (0) and  nal_unit_type(14)\n"},
        {0x94, false, "forbidden_zero_bit (0) and  nal_unit_type(20)\n"},
        {0x93, true, ""},  // type 19 is not in the forbidden list
        {0x02, true, ""},
        {0x05, false, "IDR nal with nal_ref_idc(0)\n"},
        {0x25, true, ""},
    };
    StreamPtr stream(H264_Stream_Open());
    ASSERT_TRUE(stream);
    for (const Case& c : cases) {
        NalResult r = Extract(stream.get(), {c.header, 0x88, 0x80});
        EXPECT_EQ(r.ok, c.ok) << std::hex << int(c.header);
        EXPECT_EQ(r.output, c.output) << std::hex << int(c.header);
        EXPECT_EQ(stream->nalUnitType, c.header & 0x1Fu);
        // The shift keeps the forbidden bit: 0x85 >> 5 is 4, while 0x05 >> 5 is 0. Both fields are
        // compared for refused headers too.
        EXPECT_EQ(stream->nalRefIdc, uint32_t(c.header >> 5));
    }
}

TEST(H264NalUnit, PayloadEndsAndEmulationPrevention)
{
    // consumed counts the header and the dropped 0x03 bytes but not a following start code: 1 + 6
    // + 2 = 9 in the case with two emulation bytes.
    struct Case {
        const char* name;
        Bytes unit;
        Bytes rbsp;
        uint32_t consumed;
        bool inPlace;
    };
    const Case cases[] = {
        {"plain to the end", {0x65, 0x25, 0x11, 0x80}, {0x25, 0x11, 0x80}, 4, true},
        {"ends at a start code", {0x65, 0x25, 0x00, 0x00, 0x01, 0x68}, {0x25}, 2, true},
        {"ends at a four-byte start code", {0x65, 0x25, 0x80, 0x00, 0x00, 0x00, 0x01}, {0x25, 0x80}, 3, true},
        {"one emulation byte", {0x65, 0x25, 0x00, 0x00, 0x03, 0x01}, {0x25, 0x00, 0x00, 0x01}, 6, false},
        {"emulation then start code",
         {0x65, 0x00, 0x00, 0x03, 0x00, 0x00, 0x03, 0x02, 0x80, 0x00, 0x00, 0x01, 0x41},
         {0x00, 0x00, 0x00, 0x00, 0x02, 0x80},
         9,
         false},
        {"zero pair at the very end", {0x65, 0x25, 0x00, 0x00}, {0x25, 0x00, 0x00}, 4, true},
    };
    for (const Case& c : cases) {
        // Needs a new stream per case, or a work buffer left by an earlier one would spoil the
        // last check.
        StreamPtr stream(H264_Stream_Open());
        NalResult r = Extract(stream.get(), c.unit);
        ASSERT_TRUE(r.ok) << c.name;
        EXPECT_EQ(r.rbsp, c.rbsp) << c.name;
        EXPECT_EQ(r.consumed, c.consumed) << c.name;
        EXPECT_EQ(r.inPlace, c.inPlace) << c.name;
        // The work buffer exists only once a unit needed it.
        EXPECT_EQ(stream->work.data != nullptr, !c.inPlace) << c.name;
    }
}

// The payload read one byte at a time, as a check on the word-wise scan.
NalResult ReferenceExtract(const Bytes& unit)
{
    NalResult r;
    r.ok = true;
    uint32_t zeros = 0;
    size_t i = 1;
    for (; i < unit.size(); ++i) {
        uint8_t b = unit[i];
        // Two zeros followed by 0, 1 or 2 end the payload. The zeros were already stored, so they
        // are taken back: 65 25 00 00 01 stops at i = 4, leaving i = 2 and a payload of 25.
        if (zeros >= 2 && b <= 2) {
            r.rbsp.resize(r.rbsp.size() - 2);
            i -= 2;
            break;
        }
        // The count restarts after a dropped 0x03, otherwise the first 00 in 00 00 03 00 would be
        // taken for the end.
        if (zeros >= 2 && b == 3) {
            zeros = 0;
            continue;
        }
        r.rbsp.push_back(b);
        zeros = b == 0 ? zeros + 1 : 0;
    }
    r.consumed = static_cast<uint32_t>(i);
    return r;
}

TEST(H264NalUnit, MatchesBytewiseExtractionOnRandomPayloads)
{
    StreamPtr stream(H264_Stream_Open());
    uint32_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) & 0x7FFF;
    };
    for (int round = 0; round < 20000; ++round) {
        Bytes unit = {0x65};
        size_t length = next() % 48;
        for (size_t k = 0; k < length; ++k) {
            uint32_t pick = next() % 8;
            // Half the bytes are zero and a quarter lie in 0 to 3, so start codes and emulation
            // bytes turn up often even in short units.
            unit.push_back(pick < 4 ? 0 : pick < 6 ? static_cast<uint8_t>(next() % 4) : static_cast<uint8_t>(next()));
        }
        NalResult got = Extract(stream.get(), unit, false);
        NalResult want = ReferenceExtract(unit);
        ASSERT_TRUE(got.ok);
        ASSERT_EQ(got.rbsp, want.rbsp) << "round " << round;
        ASSERT_EQ(got.consumed, want.consumed) << "round " << round;
    }
}

}  // namespace
