/*
 * Keeps frames first in, first out within a byte budget: Add charges each frame's cost and
 * PopFront gives it back, so room returns as the queue drains.
 */
#include "api/audio_queue.h"

#include <new>
#include <utility>

bool CAudioQueue::Add(const FrameInfo& frame, const WriterFrameParams& params)
{
    // A record's own keeping counts too, so that tiny frames stay bounded.
    const size_t cost = frame.payloadLength + sizeof(Entry);
    if (m_bytes + cost > kMaxBytes) {
        ++m_overflowed;
        return false;
    }
    try {
        m_entries.push_back(Entry{frame, params, std::vector<uint8_t>(frame.payload, frame.payload + frame.payloadLength)});
    } catch (const std::bad_alloc&) {
        ++m_overflowed;
        return false;
    }
    Entry& kept = m_entries.back();
    // The copied FrameInfo still points into the caller's buffer; a deque leaves its other entries
    // in place on push_back and pop_front, so these pointers stay valid.
    kept.frame.payload = kept.bytes.data();
    kept.frame.frameData = kept.bytes.data();
    m_bytes += cost;
    return true;
}

void CAudioQueue::Clear()
{
    m_entries.clear();
    m_bytes = 0;
}

void CAudioQueue::PopFront()
{
    m_bytes -= m_entries.front().frame.payloadLength + sizeof(Entry);
    m_entries.pop_front();
}
