// Feeds one input to a stream parser in blocks and captures every frame, so
// that a test can check that the frames do not depend on the block schedule.
#ifndef VINTREL_TESTS_SUPPORT_PARSE_HARNESS_H
#define VINTREL_TESTS_SUPPORT_PARSE_HARNESS_H

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "media/frame_info.h"
#include "parse/core/parser_base.h"
#include "support/block_schedule.h"
#include "support/test_env.h"

namespace vtest {

// A delivered frame with its bytes copied out; the pointers in info are
// cleared, since they point into buffers that the next block reuses.
struct CapturedFrame {
    FrameInfo info;
    bool hasPayload = false;  // payload pointer was not null
    bool hasFrameData = false;
    Bytes payload;            // payloadLength bytes at payload
    Bytes frame;              // frameLength bytes at frameData
};

using ParserMaker = std::function<std::unique_ptr<CParserBase>()>;

constexpr uint32_t kHarnessBufferSize = 0x100000;

// Through Parser_CreateStream (streamType 0) or Parser_CreateStreamOfType:
// every frame is pulled after each block, then after Parser_EndInput.
std::vector<CapturedFrame> FeedInBlocks(const Bytes& input, const BlockSchedule& schedule, uint32_t streamType = 0);
// The same through a stream parser that uses the parser made by maker.
std::vector<CapturedFrame> FeedInBlocks(const Bytes& input, const BlockSchedule& schedule, const ParserMaker& maker);

// Feeds the input with every schedule and adds a gtest failure for each
// schedule whose frames differ from those of the whole input. Returns the
// frames of the whole input, for the caller's own checks.
std::vector<CapturedFrame> ExpectSameFramesForEverySchedule(const Bytes& input, uint32_t streamType = 0,
                                                            const std::vector<BlockSchedule>& schedules =
                                                                StandardSchedules());
std::vector<CapturedFrame> ExpectSameFramesForEverySchedule(const Bytes& input, const ParserMaker& maker,
                                                            const std::vector<BlockSchedule>& schedules =
                                                                StandardSchedules());

// Empty when the two frames are the same in every field and byte; otherwise
// the first difference, in words.
std::string FrameDifference(const CapturedFrame& a, const CapturedFrame& b);
std::string DescribeFrame(const CapturedFrame& frame);

// The status of each frame, in order.
std::vector<uint32_t> Statuses(const std::vector<CapturedFrame>& frames);

}  // namespace vtest

#endif
