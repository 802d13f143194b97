// Frames held for the order of their pictures: they leave in the order they
// came, each picture with its frame periods, the bytes copied while held;
// where nothing waits they go straight through.
#include "parse/es/presentation_queue.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class RecordingSink : public CFrameSink {
public:
    void PushFrame(const FrameInfo* record) override
    {
        kinds.push_back(record->type);
        reorder.push_back(record->reorderFrames);
        bytes.emplace_back(record->payload, record->payload + record->payloadLength);
    }
    std::vector<uint32_t> kinds;
    std::vector<int32_t> reorder;
    std::vector<std::string> bytes;
};

// An MPEG-4 Part 2 picture: a VOP start code and its coding type; key
// frames open with a video object layer header of the Advanced Simple
// object, whose vol_control_parameters give low_delay.
std::vector<uint8_t> Picture(char codingType, bool lowDelay)
{
    const uint8_t type = codingType == 'I' ? 0 : codingType == 'P' ? 1 : 2;
    std::vector<uint8_t> bytes;
    if (codingType == 'I') {
        // random_accessible_vol 0, object type 17, no identifier, aspect 1,
        // vol_control_parameters 1, chroma_format 1, low_delay, no vbv,
        // rectangular, resolution 25, no fixed rate, 64 x 48, with markers.
        bytes = {0, 0, 1, 0x20, 0x08, 0x86, static_cast<uint8_t>(lowDelay ? 0xC4 : 0x84), 0x00, 0x66, 0x81, 0x02,
                 0x03, 0x08};
    }
    const std::vector<uint8_t> vop = {0, 0, 1, 0xB6, static_cast<uint8_t>(type << 6), 0x55, 0x55};
    bytes.insert(bytes.end(), vop.begin(), vop.end());
    return bytes;
}

FrameInfo Record(uint32_t type, std::vector<uint8_t>* bytes)
{
    FrameInfo r{};
    r.type = type;
    r.encoding = type == FRAME_TYPE_VIDEO ? ENC_MPEG4 : ENC_G711_ALAW;
    r.frameData = bytes->data();
    r.payload = bytes->data();
    r.frameLength = static_cast<uint32_t>(bytes->size());
    r.payloadLength = r.frameLength;
    return r;
}

struct QueueCase {
    const char* name;
    bool lowDelay;
    const char* frames;            // I, P, B pictures and 'a' audio frames, in decoding order
    std::vector<int32_t> reorder;  // of each frame as it leaves
    std::vector<size_t> leftBy;    // frames handed on once each frame was pushed
};

const QueueCase kCases[] = {
    // low_delay: nothing waits, every frame leaves as it comes
    {"no B-VOPs", true, "IaPaP", {0, 0, 0, 0, 0}, {1, 2, 3, 4, 5}},
    // a reference waits for the next one, and every frame behind it waits
    // too; the last one, with no B-VOP after it, leaves at the end
    {"two B-VOPs", false, "IaPBBaP", {1, 0, 3, 0, 0, 0, 1}, {0, 0, 2, 2, 2, 2, 6}},
};

TEST(PresentationQueue, FramesLeaveInTheirOrderWithTheirPeriods)
{
    for (const QueueCase& c : kCases) {
        SCOPED_TRACE(c.name);
        CPresentationQueue queue;
        RecordingSink sink;
        std::vector<std::string> expected;
        std::vector<size_t> leftBy;
        for (const char* f = c.frames; *f; ++f) {
            std::vector<uint8_t> bytes =
                *f == 'a' ? std::vector<uint8_t>(5, static_cast<uint8_t>(f - c.frames)) : Picture(*f, c.lowDelay);
            expected.emplace_back(bytes.begin(), bytes.end());
            queue.Push(Record(*f == 'a' ? FRAME_TYPE_AUDIO : FRAME_TYPE_VIDEO, &bytes), &sink);
            // The frame's own bytes are gone once it was pushed.
            std::fill(bytes.begin(), bytes.end(), 0xEE);
            leftBy.push_back(sink.kinds.size());
        }
        queue.Finish(&sink);
        EXPECT_EQ(leftBy, c.leftBy);
        EXPECT_EQ(sink.reorder, c.reorder);
        // Held frames are read from the queue's copies.
        EXPECT_EQ(sink.bytes, expected);
    }
}

}  // namespace
