// Time stamps for H.264 pictures whose PES packet gave them none. Muxers that
// pack several small pictures into one PES packet stamp only the first, so a
// stream with B-frames loses the order in which most of its pictures are
// shown. The picture order count, read over the whole stream, gives that
// order back: an unstamped picture is decoded a frame period after the one
// before it and shown as many frame periods later as its place in output
// order says, measured against the stamps of the pictures that have them.
// Pictures wait here only while one of them, or one before them, still
// waits for its place; a fully stamped stream passes straight through.
// A muxer leaves out a DTS that would lie before zero, so the first pictures
// of a stream with B-frames may carry their PTS alone: until a DTS shows
// whether the stream has any, those pictures wait, and the first DTS gives
// them theirs, a frame period apart.
#ifndef VINTREL_PARSE_MPEG_H264_VIDEO_STAMPS_H
#define VINTREL_PARSE_MPEG_H264_VIDEO_STAMPS_H

#include <cstdint>
#include <deque>
#include <vector>

#include "media/frame_info.h"
#include "parse/es/presentation_order.h"
#include "parse/mpeg/pes_header.h"

struct H264Stream;

class CH264VideoStamps {
public:
    struct Released {
        FrameInfo record;  // payload points into bytes, or to the bytes given to Take
        PesTimes times;
        std::vector<uint8_t> bytes;
    };

    CH264VideoStamps() = default;
    ~CH264VideoStamps();
    CH264VideoStamps(const CH264VideoStamps&) = delete;
    CH264VideoStamps& operator=(const CH264VideoStamps&) = delete;

    // Takes the next picture in decoding order with its own stamps and the
    // frame period in 90 kHz ticks (0 when unknown); appends to out the
    // pictures that may go on, in decoding order. A picture that goes on at
    // once keeps its payload where record says; held ones are copied.
    void Take(const FrameInfo& record, const PesTimes& times, uint64_t frameTicks, std::deque<Released>* out);
    // No picture follows: every held one goes on.
    void Finish(std::deque<Released>* out);

private:
    struct Held {
        FrameInfo record;
        PesTimes times;
        std::vector<uint8_t> bytes;
        bool delivered;    // went on at once, with its own stamps
        bool stamped;
        // A PTS alone before any DTS: its decoding time is not known yet.
        bool provisional;
        uint64_t dts;      // its own, or a frame period after the picture before it
        uint64_t frameTicks;
    };

    CPresentationOrder::Picture Order(const FrameInfo& record);
    void Release(std::deque<Released>* out);
    // The provisional pictures held take their decoding times from the
    // first DTS, counted back by frame periods of frameTicks.
    void DateProvisional(uint64_t dts, uint64_t frameTicks);
    // No DTS came soon enough: the stream stamps its pictures by PTS alone.
    void SettleProvisional();

    H264Stream* m_stream = nullptr;
    CPresentationOrder m_order;
    std::deque<Held> m_held;
    bool m_haveDts = false;
    uint64_t m_lastDts = 0;
    // Whether the stream has shown a DTS, or that it has none.
    bool m_sawDts = false;
    // The reordering the stream's SPS allows: -1 when it does not say.
    int32_t m_reorderLimit = -1;
    bool m_ptsOnly = false;
    uint32_t m_provisional = 0;
    // How much later than the counted order says the stamped pictures are
    // shown, ticks: the stream's own reordering delay.
    int64_t m_stampLead = 0;
};

#endif
