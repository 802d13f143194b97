// H.265 access units cut by the frame assembler however the payloads divide
// the stream: at delimiters, and without them at the parameter sets and at
// first_slice_segment_in_pic_flag, in pieces of any size and one NAL unit
// per payload.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "parse/mpeg/es_frame_assembler.h"
#include "parse/mpeg/time_stamp_rate.h"
#include "support/h265_media.h"

namespace vtest {
namespace {

class CaptureSink : public CFrameSink {
public:
    void PushFrame(const FrameInfo* record) override
    {
        frames.emplace_back(record->payload, record->payload + record->payloadLength);
        keys.push_back(record->subType == 0);
        widths.push_back(record->width);
    }
    std::vector<Bytes> frames;
    std::vector<bool> keys;
    std::vector<uint32_t> widths;
};

// Each unit with its start code, from one start code to the next.
std::vector<Bytes> NalUnits(const Bytes& stream)
{
    std::vector<size_t> begins;
    for (size_t i = 0; i + 3 < stream.size(); ++i) {
        if (stream[i] == 0 && stream[i + 1] == 0 && stream[i + 2] == 1) {
            begins.push_back(i > 0 && stream[i - 1] == 0 ? i - 1 : i);
            i += 2;
        }
    }
    std::vector<Bytes> units;
    for (size_t k = 0; k < begins.size(); ++k) {
        const size_t end = k + 1 < begins.size() ? begins[k + 1] : stream.size();
        units.emplace_back(stream.begin() + static_cast<long>(begins[k]), stream.begin() + static_cast<long>(end));
    }
    return units;
}

int NalType(const Bytes& unit)
{
    const size_t header = unit[2] == 1 ? 3 : 4;
    return (unit[header] >> 1) & 0x3F;
}

struct Case {
    const char* name;
    bool delimiters;  // keep the access unit delimiters
    bool perUnit;     // one NAL unit per payload, else payloads of 1 to 700 bytes
};

class H265AccessUnits : public ::testing::TestWithParam<Case> {};

TEST_P(H265AccessUnits, OneFramePerAccessUnit)
{
    const Case& c = GetParam();
    H265Options o;
    o.width = 320;
    o.height = 240;
    o.frames = 12;
    o.gop = 6;
    o.bframes = 2;
    const std::vector<H265AccessUnit> units = SplitH265AccessUnits(MakeH265(o));
    ASSERT_EQ(units.size(), 12u);
    std::vector<Bytes> expected;
    Bytes stream;
    std::vector<Bytes> payloads;
    for (const H265AccessUnit& unit : units) {
        Bytes kept;
        for (const Bytes& nal : NalUnits(unit.bytes)) {
            if (!c.delimiters && NalType(nal) == 35)
                continue;
            kept.insert(kept.end(), nal.begin(), nal.end());
            if (c.perUnit)
                payloads.push_back(nal);
        }
        expected.push_back(kept);
        stream.insert(stream.end(), kept.begin(), kept.end());
    }
    if (!c.perUnit) {
        std::mt19937 random(7);
        for (size_t pos = 0; pos < stream.size();) {
            const size_t n = std::min<size_t>(stream.size() - pos, 1 + random() % 700);
            payloads.emplace_back(stream.begin() + static_cast<long>(pos), stream.begin() + static_cast<long>(pos + n));
            pos += n;
        }
    }
    CEsFrameAssembler assembler;
    CaptureSink sink;
    assembler.SetSink(&sink);
    assembler.SetEncoding(ENC_H265);
    for (const Bytes& p : payloads)
        ASSERT_EQ(assembler.PushData(p.data(), static_cast<uint32_t>(p.size()), PesTimes()), 0);
    assembler.Flush();
    ASSERT_EQ(sink.frames.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE("access unit " + std::to_string(i));
        EXPECT_EQ(sink.frames[i], expected[i]);
        const int type = FirstH265SliceType(units[i].bytes);
        EXPECT_EQ(sink.keys[i], type >= 16 && type <= 23);
        EXPECT_EQ(sink.widths[i], 320u);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Payloads, H265AccessUnits,
    ::testing::Values(Case{"delimiters_any_pieces", true, false}, Case{"no_delimiters_any_pieces", false, false},
                      Case{"no_delimiters_one_unit_each", false, true}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vtest
