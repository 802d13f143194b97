/*
 * Gives video frames their reorder distance while keeping all frames in arrival order. Push has
 * the codec's reader place a picture and passes that place to m_order; a frame that need not wait
 * goes on with its original pointers, any other is copied into m_held. m_order holds one entry for
 * each picture in m_held, in the same sequence, so Deliver must pop both together.
 */
#include "parse/es/presentation_queue.h"

#include <new>

#include "media/frame_status.h"

bool CPresentationQueue::IsPicture(const FrameInfo& record)
{
    if (record.type != FRAME_TYPE_VIDEO || record.status != FRAME_STATUS_OK)
        return false;
    // The first good video frame fixes the reader for good; where its encoding has none, video
    // passes like audio.
    if (!m_readerChosen) {
        m_reader = CreatePictureOrderReader(record.encoding);
        m_readerChosen = true;
    }
    return m_reader != nullptr;
}

void CPresentationQueue::Push(const FrameInfo& record, CFrameSink* sink)
{
    const bool picture = IsPicture(record);
    if (picture) {
        const CPresentationOrder::Picture place = m_reader->Read(record.payload, record.payloadLength);
        // Read updates the limit, and m_order ignores it once started, so it is set between the
        // two calls.
        m_order.SetReorderLimit(m_reader->ReorderLimit());
        m_order.Push(place);
    }
    if (m_held.empty() && (!picture || m_order.FrontSettled())) {
        FrameInfo passed = record;
        if (picture)
            passed.reorderFrames = m_order.Pop();
        sink->PushFrame(&passed);
        return;
    }
    Hold(record, picture);
    Deliver(sink);
}

void CPresentationQueue::Finish(CFrameSink* sink)
{
    m_order.Finish();
    Deliver(sink);
}

void CPresentationQueue::Hold(const FrameInfo& record, bool picture)
{
    Held held{record, picture, {}, {}, 0};
    try {
        if (record.frameData && record.frameLength > 0)
            held.frame.assign(record.frameData, record.frameData + record.frameLength);
        // A payload inside the frame is kept as an offset, because its pointer refers to the
        // caller's bytes, not the copy.
        const bool payloadInFrame = record.frameData && record.payload && record.payload >= record.frameData &&
                                    record.payload + record.payloadLength <= record.frameData + record.frameLength;
        if (payloadInFrame)
            held.payloadOffset = static_cast<size_t>(record.payload - record.frameData);
        else if (record.payload && record.payloadLength > 0)
            held.payload.assign(record.payload, record.payload + record.payloadLength);
    } catch (const std::bad_alloc&) {
        // Without memory for its bytes the frame leaves empty, in its turn.
        held.frame.clear();
        held.payload.clear();
        held.record.frameLength = 0;
        held.record.payloadLength = 0;
    }
    m_held.push_back(std::move(held));
}

void CPresentationQueue::Deliver(CFrameSink* sink)
{
    while (!m_held.empty()) {
        Held& front = m_held.front();
        if (front.picture) {
            if (!m_order.FrontSettled())
                return;
            // With limit 1, MPEG-4 pictures decoded I, P, B are shown I, B, P and get 1, 2 and 0.
            front.record.reorderFrames = m_order.Pop();
        }
        FrameInfo& record = front.record;
        record.frameData = front.frame.empty() ? nullptr : front.frame.data();
        if (!front.payload.empty())
            record.payload = front.payload.data();
        else
            record.payload = record.frameData ? record.frameData + front.payloadOffset : nullptr;
        m_delivered.push_back(std::move(front));
        m_held.pop_front();
        // The vectors moved with their blocks: the pointers stay good.
        sink->PushFrame(&m_delivered.back().record);
    }
}
