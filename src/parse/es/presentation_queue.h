// Frames of a parser whose container hands video on in decoding order
// without presentation times: each picture waits, with every frame
// delivered after it, until its place in output order is known, and then
// leaves with the frame periods from its decoding to its showing. The frames
// leave in the order they came; while nothing waits a frame goes straight
// through.
#ifndef VINTREL_PARSE_PRESENTATION_QUEUE_H
#define VINTREL_PARSE_PRESENTATION_QUEUE_H

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "parse/core/parser_base.h"
#include "parse/es/picture_order_reader.h"
#include "parse/es/presentation_order.h"

class CPresentationQueue {
public:
    // Takes the next frame the parser delivers. A video frame without
    // failures is a picture of the video stream, read by the reader of its
    // encoding (chosen at the first picture); the others only keep their
    // turn.
    void Push(const FrameInfo& record, CFrameSink* sink);
    // No frame follows: every held one leaves.
    void Finish(CFrameSink* sink);
    // The bytes of the frames that left held stay valid until this is
    // called, at the start of the parser's next call.
    void ReleaseDelivered() { m_delivered.clear(); }

private:
    struct Held {
        FrameInfo record;
        bool picture;
        std::vector<uint8_t> frame;    // the record's frameData bytes
        std::vector<uint8_t> payload;  // its payload, where that lies outside them
        size_t payloadOffset;          // else where the payload begins in frame
    };

    bool IsPicture(const FrameInfo& record);
    void Hold(const FrameInfo& record, bool picture);
    void Deliver(CFrameSink* sink);

    std::unique_ptr<CPictureOrderReader> m_reader;
    bool m_readerChosen = false;
    CPresentationOrder m_order;
    std::deque<Held> m_held;
    std::vector<Held> m_delivered;
};

#endif
