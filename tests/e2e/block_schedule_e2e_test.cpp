// Every output form of a conversion is the same, byte for byte, however the
// host cuts the input into blocks; only the creation times that the muxers
// take from the clock may differ.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e_conversion.h"
#include "support/test_env.h"

namespace {

using vtest::Bytes;

struct ScheduleCase {
    const vtest::InputFormat* format;
    const vtest::Recording* recording;
    std::string name;
};

void PrintTo(const ScheduleCase& c, std::ostream* os)
{
    *os << c.name;
}

std::vector<ScheduleCase> Cases()
{
    std::vector<ScheduleCase> cases;
    for (const vtest::InputFormat& format : vtest::ConvertedInputFormats()) {
        for (const vtest::Recording& recording : vtest::E2eRecordings()) {
            if ((recording.checks & vtest::kUnderSchedules) != 0 && format.carries(recording))
                cases.push_back({&format, &recording, std::string(format.name) + "_" + recording.name});
        }
    }
    return cases;
}

// Empty when the two are equal; otherwise where they first differ.
std::string Difference(const Bytes& a, const Bytes& b)
{
    size_t i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i])
        ++i;
    if (i == a.size() && i == b.size())
        return "";
    return "sizes " + std::to_string(a.size()) + " and " + std::to_string(b.size()) + ", first difference at byte " +
           std::to_string(i);
}

size_t DifferingBytes(const Bytes& a, const Bytes& b)
{
    size_t n = a.size() == b.size() ? 0 : 1;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        n += a[i] != b[i];
    return n;
}

class OutputScheduleTest : public ::testing::TestWithParam<ScheduleCase> {};

TEST_P(OutputScheduleTest, EveryFormIsTheSameForEveryBlockSchedule)
{
    const ScheduleCase& c = GetParam();
    const vtest::BuiltInput input = vtest::MakeInput(*c.format, *c.recording);
    ASSERT_FALSE(input.bytes.empty()) << "ffmpeg did not make the recording";
    std::vector<const vtest::OutputForm*> forms;
    for (const vtest::OutputForm& form : vtest::OutputForms()) {
        if (vtest::Carries(form, *c.recording))
            forms.push_back(&form);
    }
    const std::string stem = vtest::ScratchDir("e2e") + "/schedules_" + c.name;
    const std::vector<vtest::ConversionResult> whole =
        vtest::ConvertSideBySide(input.bytes, forms, vtest::BlockSchedule::Whole(), stem);
    std::vector<Bytes> reference;
    for (size_t i = 0; i < forms.size(); ++i) {
        SCOPED_TRACE(forms[i]->name);
        ASSERT_TRUE(whole[i].opened);
        EXPECT_EQ(whole[i].stats.videoFrames, input.videoFrames);
        EXPECT_EQ(whole[i].stats.audioFrames, input.audioFrames);
        EXPECT_EQ(whole[i].stats.droppedFrames, 0u);
        ASSERT_GT(whole[i].output.size(), 1000u);
        reference.push_back(vtest::MaskCreationTimes(whole[i].output, *forms[i]));
        // The mask finds the clock's values and nothing else: the creation and
        // modification times of mvhd and of each track's tkhd and mdhd (in the
        // fragmented forms' initialisation segment too); the ASF file's
        // creation date.
        const size_t masked = DifferingBytes(reference.back(), whole[i].output);
        if (forms[i]->container == vtest::kInMp4 || forms[i]->container == vtest::kInFmp4) {
            EXPECT_GT(masked, 0u);
            EXPECT_LE(masked, 8u * 5);
        } else {
            EXPECT_EQ(masked > 0, forms[i]->container == vtest::kInAsf && !forms[i]->stream);
            EXPECT_LE(masked, 8u);
        }
    }
    // The stream form is the same into a file and through the callback, so the
    // readers that check the file check both. The two conversions may fall in
    // different seconds: creation times stay masked.
    for (size_t i = 0; i < forms.size(); ++i) {
        for (size_t j = 0; j < forms.size(); ++j) {
            if (forms[i]->callback && !forms[j]->callback && forms[j]->type == forms[i]->type) {
                EXPECT_EQ(Difference(reference[i], reference[j]), "")
                    << forms[i]->name << " and " << forms[j]->name;
            }
        }
    }
    const vtest::BlockSchedule schedules[] = {
        vtest::BlockSchedule::Fixed(1),    vtest::BlockSchedule::Fixed(7),
        vtest::BlockSchedule::Fixed(4096), vtest::BlockSchedule::Fixed(vtest::kHostBlock),
        vtest::BlockSchedule::Random(9000, 42),
    };
    for (const vtest::BlockSchedule& schedule : schedules) {
        const std::vector<vtest::ConversionResult> results =
            vtest::ConvertSideBySide(input.bytes, forms, schedule, stem);
        for (size_t i = 0; i < forms.size(); ++i) {
            EXPECT_EQ(Difference(vtest::MaskCreationTimes(results[i].output, *forms[i]), reference[i]), "")
                << forms[i]->name << " with " << schedule.Name();
        }
    }
}

std::string CaseName(const ::testing::TestParamInfo<ScheduleCase>& info)
{
    return info.param.name;
}

INSTANTIATE_TEST_SUITE_P(Recordings, OutputScheduleTest, ::testing::ValuesIn(Cases()), CaseName);

}  // namespace
