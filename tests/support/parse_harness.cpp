/*
 * Runs an input through a parser once for each block schedule and compares the frames with those
 * of the whole input fed at once. Both FeedInBlocks overloads wrap their parser in a Driver, and
 * Drive does the feeding and pulling for them. Frames are copied as they are pulled, so they can
 * still be compared after the parser is gone. Each run makes a new parser, so no parser object is
 * shared between schedules.
 */
#include "support/parse_harness.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <utility>

#include "parse/core/parser_api.h"
#include "parse/core/stream_parser.h"

namespace vtest {

namespace {

CapturedFrame Capture(const FrameInfo& info)
{
    CapturedFrame c;
    c.info = info;
    // Recorded before the pointers are cleared: a null pointer and a non-null one with length 0
    // both end as empty Bytes, and only these flags keep them apart.
    c.hasPayload = info.payload != nullptr;
    c.hasFrameData = info.frameData != nullptr;
    if (info.payload != nullptr)
        c.payload.assign(info.payload, info.payload + info.payloadLength);
    if (info.frameData != nullptr)
        c.frame.assign(info.frameData, info.frameData + info.frameLength);
    c.info.payload = nullptr;
    c.info.frameData = nullptr;
    return c;
}

// Pushes blocks and pulls frames; the two ways of reaching a stream parser
// differ only in these three steps.
struct Driver {
    std::function<int32_t(const uint8_t*, uint32_t)> input;
    std::function<int32_t(FrameInfo*)> getFrame;
    std::function<int32_t()> endInput;
};

std::vector<CapturedFrame> Drive(const Bytes& input, const BlockSchedule& schedule, const Driver& driver)
{
    std::vector<CapturedFrame> frames;
    // Pulls until the parser returns anything other than PARSER_OK, so one block may give no
    // frame, one or several. The info is zeroed once per drain and then reused for each pull.
    auto drain = [&] {
        FrameInfo info;
        std::memset(&info, 0, sizeof info);
        while (driver.getFrame(&info) == PARSER_OK)
            frames.push_back(Capture(info));
    };
    size_t pos = 0;
    for (size_t n : schedule.Split(input.size())) {
        driver.input(input.data() + pos, static_cast<uint32_t>(n));
        pos += n;
        // Draining has to come before the next block, since that block may overwrite the buffers
        // the frames point into.
        drain();
    }
    // Frames that the parser holds back until it knows that no more data follows can only be
    // pulled after this.
    driver.endInput();
    drain();
    return frames;
}

void ExpectSame(const std::vector<CapturedFrame>& reference, const std::vector<CapturedFrame>& frames,
                const BlockSchedule& schedule)
{
    EXPECT_EQ(frames.size(), reference.size()) << "frame count with " << schedule.Name();
    // With unequal counts the frames both runs have are still compared, which shows where they
    // part.
    const size_t n = std::min(frames.size(), reference.size());
    for (size_t i = 0; i < n; ++i) {
        std::string difference = FrameDifference(reference[i], frames[i]);
        if (!difference.empty()) {
            ADD_FAILURE() << "frame " << i << " with " << schedule.Name() << ": " << difference
                          << "\n  whole input: " << DescribeFrame(reference[i])
                          << "\n  this schedule: " << DescribeFrame(frames[i]);
            // One lost or extra frame shifts the ones after it, so only the first difference is
            // reported for a schedule.
            return;
        }
    }
}

template <typename Feed>
std::vector<CapturedFrame> CompareAll(const std::vector<BlockSchedule>& schedules, Feed feed)
{
    std::vector<CapturedFrame> reference = feed(BlockSchedule::Whole());
    for (const BlockSchedule& schedule : schedules) {
        // A whole schedule would only compare the reference with a second run of the same feeding.
        if (schedule.kind != BlockSchedule::kWhole)
            ExpectSame(reference, feed(schedule), schedule);
    }
    return reference;
}

// The single-value fields of FrameInfo, listed once for both comparing and printing. A field that
// is not listed here is neither compared nor printed, unless FrameDifference handles it itself, as
// it does with the arrays.
#define VT_FRAME_FIELDS(X)                                                                                         \
    X(type) X(subType) X(encoding) X(streamType) X(payloadLength) X(frameLength) X(year) X(month) X(day) X(hour) \
        X(minute) X(second) X(millisecond) X(timeStamp) X(sequence) X(frameRate) X(width) X(height) X(fieldMode) \
            X(encodingDetail) X(sampleRate) X(bitsPerSample) X(channels) X(status) X(rec93Present)               \
                X(rec92Word1) X(rec92Word2) X(extIndex) X(extLength) X(rec85Pad) X(timeFlags) X(ptsLow)      \
                    X(ptsHigh) X(dtsLow) X(dtsHigh) X(frameRateNum) X(frameRateDen)

// Taking the arrays by reference keeps their length, so sizeof covers the whole array and arrays
// of different lengths do not compile.
template <typename T, size_t N>
bool SameArray(const T (&a)[N], const T (&b)[N])
{
    return std::memcmp(a, b, sizeof a) == 0;
}

}  // namespace

std::vector<CapturedFrame> FeedInBlocks(const Bytes& input, const BlockSchedule& schedule, uint32_t streamType)
{
    const int32_t handle = streamType == 0 ? Parser_CreateStream(kHarnessBufferSize)
                                           : Parser_CreateStreamOfType(streamType, kHarnessBufferSize);
    EXPECT_NE(handle, 0) << "no parser handle";
    // EXPECT_NE records the failure but does not leave the function, so the return is needed to
    // keep a zero handle from being used.
    if (handle == 0)
        return {};
    Driver driver{[handle](const uint8_t* d, uint32_t n) { return Parser_InputData(handle, d, n); },
                  [handle](FrameInfo* f) { return Parser_GetFrame(handle, f); },
                  [handle] { return Parser_EndInput(handle); }};
    std::vector<CapturedFrame> frames = Drive(input, schedule, driver);
    // The captured frames own their bytes, so the parser can be destroyed before they are
    // returned.
    Parser_Destroy(handle);
    return frames;
}

std::vector<CapturedFrame> FeedInBlocks(const Bytes& input, const BlockSchedule& schedule, const ParserMaker& maker)
{
    CStreamParser parser(kHarnessBufferSize);
    EXPECT_EQ(parser.Allocate(), PARSER_OK);
    parser.UseFormatParser(maker());
    // The lambdas hold a reference to the local parser, so the driver must not outlive this
    // function.
    Driver driver{[&parser](const uint8_t* d, uint32_t n) { return parser.InputData(d, n); },
                  [&parser](FrameInfo* f) { return parser.GetFrame(f); }, [&parser] { return parser.EndInput(); }};
    return Drive(input, schedule, driver);
}

std::vector<CapturedFrame> ExpectSameFramesForEverySchedule(const Bytes& input, uint32_t streamType,
                                                            const std::vector<BlockSchedule>& schedules)
{
    return CompareAll(schedules, [&](const BlockSchedule& s) { return FeedInBlocks(input, s, streamType); });
}

std::vector<CapturedFrame> ExpectSameFramesForEverySchedule(const Bytes& input, const ParserMaker& maker,
                                                            const std::vector<BlockSchedule>& schedules)
{
    return CompareAll(schedules, [&](const BlockSchedule& s) { return FeedInBlocks(input, s, maker); });
}

// Checks the single-value fields first, then the arrays, then whether the pointers were null, and
// the bytes last. A changed length is therefore reported by its field name and not as differing
// bytes.
std::string FrameDifference(const CapturedFrame& a, const CapturedFrame& b)
{
    std::ostringstream out;
// The unary plus turns 8-bit fields into int, so that they print as numbers and not as characters.
// A difference reads like "width 352 != 320".
#define VT_COMPARE_FIELD(name)                                                                      \
    if (a.info.name != b.info.name) {                                                             \
        out << #name << " " << +a.info.name << " != " << +b.info.name;                              \
        return out.str();                                                                         \
    }
    VT_FRAME_FIELDS(VT_COMPARE_FIELD)
#undef VT_COMPARE_FIELD
    if (!SameArray(a.info.rec93Bytes, b.info.rec93Bytes) || !SameArray(a.info.rec94Bytes, b.info.rec94Bytes) ||
        !SameArray(a.info.rec96Bytes, b.info.rec96Bytes) || !SameArray(a.info.rec85Bytes, b.info.rec85Bytes) ||
        !SameArray(a.info.reserved, b.info.reserved))
        return "extension record fields differ";
    if (a.hasPayload != b.hasPayload)
        return "payload pointer null in one only";
    if (a.hasFrameData != b.hasFrameData)
        return "frame pointer null in one only";
    if (a.payload != b.payload)
        return "payload bytes differ";
    if (a.frame != b.frame)
        return "frame bytes differ";
    return std::string();
}

// Prints only fields that are not zero, to keep failure messages short. The array fields are left
// out, so "all zero" speaks for the listed fields only.
std::string DescribeFrame(const CapturedFrame& frame)
{
    std::ostringstream out;
    bool first = true;
#define VT_PRINT_FIELD(name)                      \
    if (frame.info.name != 0) {                   \
        out << (first ? "" : " ") << #name << "=" << +frame.info.name; \
        first = false;                            \
    }
    VT_FRAME_FIELDS(VT_PRINT_FIELD)
#undef VT_PRINT_FIELD
    if (first)
        out << "all zero";
    return out.str();
}

std::vector<uint32_t> Statuses(const std::vector<CapturedFrame>& frames)
{
    std::vector<uint32_t> out;
    for (const CapturedFrame& f : frames)
        out.push_back(f.info.status);
    return out;
}

}  // namespace vtest
