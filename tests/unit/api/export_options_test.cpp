// The texts of the cut and split options, and what the cut hands the writer
// behind it, frame by frame, with a writer that records what it is given.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "api/audio_split.h"
#include "api/cut_writer.h"
#include "api/export_options.h"
#include "api/time_bound.h"
#include "media/frame_info.h"

namespace {

constexpr uint64_t kFrame = 3600;  // ticks of a picture at 25 per second
constexpr uint64_t kSecond = 90000;

struct TimeCase {
    const char* text;
    bool valid;
    TimeBound::Kind kind;
    uint64_t ticks;  // TIME_OFFSET
};

const TimeCase kTimeCases[] = {
    {"90", true, TimeBound::TIME_OFFSET, 90 * kSecond},
    {"90.5", true, TimeBound::TIME_OFFSET, 90 * kSecond + kSecond / 2},
    {"0", true, TimeBound::TIME_OFFSET, 0},
    {"01:30", true, TimeBound::TIME_OFFSET, 90 * kSecond},
    {"1:02:03.250", true, TimeBound::TIME_OFFSET, (3723 * 4 + 1) * kSecond / 4},
    // Hours are not bounded; minutes and seconds of a field are.
    {"100:00:00", true, TimeBound::TIME_OFFSET, 360000 * kSecond},
    {"1:60", false, TimeBound::TIME_NONE, 0},
    {"1:60:00", false, TimeBound::TIME_NONE, 0},
    {"1:2:3:4", false, TimeBound::TIME_NONE, 0},
    {"-5", false, TimeBound::TIME_NONE, 0},
    {"+5", false, TimeBound::TIME_NONE, 0},
    {"5s", false, TimeBound::TIME_NONE, 0},
    {"5.", false, TimeBound::TIME_NONE, 0},
    {"", false, TimeBound::TIME_NONE, 0},
    {":30", false, TimeBound::TIME_NONE, 0},
    {"2024-03-01T08:00:21", true, TimeBound::TIME_CLOCK, 0},
    {"2024-03-01T08:00:21.500", true, TimeBound::TIME_CLOCK, 0},
    {"2024-13-01T08:00:21", false, TimeBound::TIME_NONE, 0},
    {"2024-03-01 08:00:21", false, TimeBound::TIME_NONE, 0},
    {"2024-03-01T08:00", false, TimeBound::TIME_NONE, 0},
};

TEST(TimeBound, ReadsOffsetsAndDatesAndNothingElse)
{
    for (const TimeCase& c : kTimeCases) {
        TimeBound bound;
        EXPECT_EQ(ParseTimeBound(c.text, &bound), c.valid) << c.text;
        if (!c.valid)
            continue;
        EXPECT_EQ(bound.kind, c.kind) << c.text;
        if (c.kind == TimeBound::TIME_OFFSET) {
            EXPECT_EQ(bound.ticks, c.ticks) << c.text;
        }
    }
    TimeBound a;
    TimeBound b;
    ASSERT_TRUE(ParseTimeBound("2024-03-01T08:00:21.500", &a));
    ASSERT_TRUE(ParseTimeBound("2024-03-01T08:00:20", &b));
    EXPECT_EQ(a.clockMs - b.clockMs, 1500);
    EXPECT_EQ(a.clockMs, RecorderClockMs(2024, 3, 1, 8, 0, 21, 500));
}

struct OptionStep {
    const char* key;
    const char* value;
    int32_t expected;
};

struct OptionCase {
    const char* name;
    bool fileOutput;
    std::vector<OptionStep> steps;
};

const OptionCase kOptionCases[] = {
    {"window", true, {{"start", "10", VT_OK}, {"end", "20", VT_OK}, {"segment", "5", VT_OK}}},
    // An end and a length exclude each other, in either order.
    {"end_then_duration", true, {{"end", "20", VT_OK}, {"duration", "5", VT_ERR_OPTION_VALUE}}},
    {"duration_then_end", true, {{"duration", "5", VT_OK}, {"end", "20", VT_ERR_OPTION_VALUE}}},
    // A window that holds nothing; the refused value leaves the one before.
    {"end_at_start", true, {{"start", "20", VT_OK}, {"end", "20", VT_ERR_OPTION_VALUE}, {"end", "21", VT_OK}}},
    {"clock_end_before_start", true,
     {{"start", "2024-03-01T08:00:21", VT_OK}, {"end", "2024-03-01T08:00:20", VT_ERR_OPTION_VALUE}}},
    // A start by the clock and an end by seconds are not compared.
    {"mixed_kinds", true, {{"start", "2024-03-01T08:00:21", VT_OK}, {"end", "5", VT_OK}}},
    {"zero_lengths", true, {{"duration", "0", VT_ERR_OPTION_VALUE}, {"segment", "0", VT_ERR_OPTION_VALUE}}},
    // Parts are files: a host's callback gets one stream.
    {"segment_without_a_file", false, {{"segment", "10", VT_ERR_OPTION_VALUE}, {"start", "10", VT_OK}}},
};

TEST(ExportOptions, TakesConsistentWindowsOnly)
{
    for (const OptionCase& c : kOptionCases) {
        CExportOptions options;
        for (const OptionStep& step : c.steps)
            EXPECT_EQ(options.Set(step.key, step.value, c.fileOutput), step.expected)
                << c.name << ": " << step.key << " " << step.value;
    }
}

struct BoundaryCase {
    const char* name;
    uint32_t encoding;
    uint32_t channels;
    std::vector<uint8_t> payload;
    uint64_t ticks;
    AudioBoundary expected;
};

// An ADTS frame of n bytes: sync word, 16 kHz, one channel, the length.
std::vector<uint8_t> Adts(uint32_t n)
{
    std::vector<uint8_t> frame(n, 0);
    frame[0] = 0xFF;
    frame[1] = 0xF1;
    frame[2] = 0x60;  // AAC LC, 16000 Hz
    frame[3] = static_cast<uint8_t>(0x40 | ((n >> 11) & 3));
    frame[4] = static_cast<uint8_t>(n >> 3);
    frame[5] = static_cast<uint8_t>(((n & 7) << 5) | 0x1F);
    frame[6] = 0xFC;
    return frame;
}

std::vector<uint8_t> Join(std::vector<std::vector<uint8_t>> parts)
{
    std::vector<uint8_t> joined;
    for (const auto& p : parts)
        joined.insert(joined.end(), p.begin(), p.end());
    return joined;
}

TEST(AudioSplit, PartsBetweenCodedFramesOrSamples)
{
    const BoundaryCase cases[] = {
        // 8 kHz G.711: 11.25 ms is 90 samples.
        {"alaw_inside", ENC_G711_ALAW, 1, std::vector<uint8_t>(320, 0xD5), 1012, {90, 1012}},
        {"alaw_past_the_end", ENC_G711_ALAW, 1, std::vector<uint8_t>(320, 0xD5), kSecond, {320, 3600}},
        // 16-bit stereo at 32 kHz: four bytes a sample, 1 ms is 32 samples.
        {"pcm16_stereo", ENC_PCM16, 2, std::vector<uint8_t>(400, 0), 90, {128, 90}},
        // Three AAC frames of 64 ms: 70 ms lies in the second, which goes after.
        {"aac_inside_a_frame", ENC_AAC, 1, Join({Adts(20), Adts(30), Adts(25)}), 6300, {50, 11520}},
        {"aac_on_a_boundary", ENC_AAC, 1, Join({Adts(20), Adts(30), Adts(25)}), 5760, {20, 5760}},
        {"aac_at_the_start", ENC_AAC, 1, Join({Adts(20), Adts(30)}), 0, {0, 0}},
        // Bytes that are not whole frames are not parted.
        {"aac_damaged", ENC_AAC, 1, std::vector<uint8_t>(50, 0x11), 6300, {50, 0}},
    };
    for (const BoundaryCase& c : cases) {
        WriterFrameParams params{};
        params.kind = WRITER_AUDIO;
        params.encoding = c.encoding;
        params.sampleRate = c.encoding == ENC_AAC ? 16000 : 8000;
        params.channels = c.channels;
        params.bitsPerSample = c.encoding == ENC_PCM16 ? 16 : 8;
        if (c.encoding == ENC_PCM16)
            params.sampleRate = 32000;
        const AudioBoundary got =
            AudioBoundaryAt(c.payload.data(), static_cast<uint32_t>(c.payload.size()), params, c.ticks);
        EXPECT_EQ(got.offset, c.expected.offset) << c.name;
        EXPECT_EQ(got.ticks, c.expected.ticks) << c.name;
    }
}

// What the cut hands on: every frame with its timing.
class CRecordingWriter : public CWriterBase {
public:
    struct Taken {
        uint32_t kind;
        uint64_t position;
        uint32_t gapBefore;
        uint32_t length;
        uint8_t firstByte;
    };
    std::vector<Taken> taken;
    uint64_t presentationStart = 0;

    int32_t InputFrame(uint8_t*, uint32_t*, const uint8_t* payload, uint32_t length, const WriterFrameParams* params,
                       const WriterFrameTiming& timing) override
    {
        taken.push_back({params->kind, timing.position, timing.gapBefore, length, payload[0]});
        return WRITER_FRAME_TAKEN;
    }
    uint32_t GetType() override { return 3; }
    int32_t Open(const WriterTarget&, int32_t) override { return 0; }
    void Finish() override {}
    const char* Refusal(bool, uint32_t) const override { return nullptr; }
    bool OutputCreated() const override { return !taken.empty(); }
    void SetPresentationStart(uint64_t ticks) override { presentationStart = ticks; }
    uint64_t DurationMs() const override { return 0; }
    int OutputError() const override { return 0; }
};

// A second of recording: a key frame every 5 pictures, and 40 ms of 8 kHz
// G.711 after each picture; the recorder's clock reads 08:00:00 at the
// first frame. Each payload's first byte is its picture's number (audio:
// 100 + the number).
struct Recording {
    std::unique_ptr<CCutWriter> cut;
    CRecordingWriter* inner = nullptr;

    explicit Recording(const CutWindow& window)
    {
        auto recorder = std::make_unique<CRecordingWriter>();
        inner = recorder.get();
        cut = std::make_unique<CCutWriter>(std::move(recorder), window);
    }

    void Feed(bool dated)
    {
        for (uint32_t i = 0; i < 25 && !cut->Ended(); ++i) {
            WriterFrameTiming timing{};
            timing.position = i * kFrame;
            timing.recorderClockMs = dated ? RecorderClockMs(2024, 3, 1, 8, 0, 0, 0) + i * 40 : 0;
            WriterFrameParams video{};
            video.kind = i % 5 == 0 ? WRITER_KEY_VIDEO : WRITER_VIDEO;
            video.encoding = ENC_H264;
            const std::vector<uint8_t> picture(100, static_cast<uint8_t>(i));
            cut->InputFrame(nullptr, nullptr, picture.data(), 100, &video, timing);
            WriterFrameParams audio{};
            audio.kind = WRITER_AUDIO;
            audio.encoding = ENC_G711_ALAW;
            audio.sampleRate = 8000;
            audio.channels = 1;
            const std::vector<uint8_t> sound(320, static_cast<uint8_t>(100 + i));
            cut->InputFrame(nullptr, nullptr, sound.data(), 320, &audio, timing);
        }
    }
};

struct CutCase {
    const char* name;
    const char* start;
    const char* end;
    bool dated;
    uint64_t presentationStart;
    uint32_t firstPicture;  // of the output; 99 for none
    uint32_t lastPicture;
    bool ended;             // the cut told the host to stop before the end
};

const CutCase kCutCases[] = {
    // 7.5 pictures in: from the key frame at 5, shown from 2.5 pictures after it.
    {"between_key_frames", "0.3", "0.48", true, 9000, 5, 11, true},
    {"on_a_key_frame", "0.4", nullptr, true, 0, 10, 24, false},
    {"end_only", nullptr, "0.2", true, 0, 0, 4, true},
    // The clock's 08:00:00.300 is picture 7.5; the first frame it dates is 8.
    {"by_the_clock", "2024-03-01T08:00:00.300", "2024-03-01T08:00:00.480", true, 3 * kFrame, 5, 11, true},
    // Without dates a date cannot be met: nothing at all.
    {"clock_without_dates", "2024-03-01T08:00:00.300", nullptr, false, 0, 99, 99, true},
};

TEST(CutWriter, HandsOnTheWindowFromItsKeyFrame)
{
    for (const CutCase& c : kCutCases) {
        SCOPED_TRACE(c.name);
        CutWindow window;
        if (c.start) {
            ASSERT_TRUE(ParseTimeBound(c.start, &window.start));
        }
        if (c.end) {
            ASSERT_TRUE(ParseTimeBound(c.end, &window.end));
        }
        Recording r(window);
        r.Feed(c.dated);
        EXPECT_EQ(r.cut->Ended(), c.ended);
        EXPECT_EQ(r.inner->presentationStart, c.presentationStart);
        if (c.firstPicture == 99) {
            EXPECT_TRUE(r.inner->taken.empty());
            continue;
        }
        std::vector<uint32_t> pictures;
        std::vector<uint32_t> sounds;
        for (const CRecordingWriter::Taken& t : r.inner->taken) {
            const bool audio = t.kind == WRITER_AUDIO;
            const uint32_t number = audio ? t.firstByte - 100u : t.firstByte;
            // Everything lands where it was, less the output's start.
            EXPECT_EQ(t.position, (number - c.firstPicture) * kFrame) << (audio ? "sound " : "picture ") << number;
            (audio ? sounds : pictures).push_back(number);
        }
        ASSERT_FALSE(pictures.empty());
        EXPECT_EQ(pictures.front(), c.firstPicture);
        EXPECT_EQ(pictures.back(), c.lastPicture);
        EXPECT_EQ(pictures.size(), c.lastPicture - c.firstPicture + 1) << "each picture once";
        EXPECT_EQ(sounds, pictures) << "the sound of the same pictures";
        EXPECT_EQ(r.inner->taken.front().kind, uint32_t{WRITER_KEY_VIDEO});
    }
}

// Audio that reaches into the output from before its first picture keeps
// the part from there on, placed at the picture.
TEST(CutWriter, PartsTheAudioAcrossTheStart)
{
    CutWindow window;
    ASSERT_TRUE(ParseTimeBound("0.2", &window.start));
    Recording r(window);
    WriterFrameParams video{};
    video.kind = WRITER_KEY_VIDEO;
    video.encoding = ENC_H264;
    WriterFrameParams audio{};
    audio.kind = WRITER_AUDIO;
    audio.encoding = ENC_G711_ALAW;
    audio.sampleRate = 8000;
    audio.channels = 1;
    const std::vector<uint8_t> bytes(800, 7);
    WriterFrameTiming timing{};
    timing.position = 5 * kFrame;
    r.cut->InputFrame(nullptr, nullptr, bytes.data(), 100, &video, timing);
    // 100 ms of sound from 60 ms before the picture.
    timing.position = 5 * kFrame - 5400;
    r.cut->InputFrame(nullptr, nullptr, bytes.data(), 800, &audio, timing);
    ASSERT_EQ(r.inner->taken.size(), 2u);
    EXPECT_EQ(r.inner->taken[1].position, 0u);
    EXPECT_EQ(r.inner->taken[1].gapBefore, 0u);
    EXPECT_EQ(r.inner->taken[1].length, 800u - 480u);
}

}  // namespace
