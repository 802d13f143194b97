/*
 * Gives the concrete muxers their frame dispatch, work buffer and output path. A handler builds
 * its bytes in the work buffer and calls Append, which moves the write position by what the
 * receiver accepted; InputFrame compares that position before and after to see whether the frame
 * counts as written. Output alone leaves the position where it is, so a muxer can use it to write
 * over earlier bytes.
 */
#include "mux/common/muxer_base.h"

#include <cstring>
#include <new>

#include "media/frame_info.h"

namespace {

void* GlobalAlloc(uint32_t byteCount)
{
    // Gives null instead of throwing, since the callers test the pointer.
    return ::operator new(byteCount, std::nothrow);
}

void GlobalFree(void* block, uint32_t)
{
    ::operator delete(block);
}

int DiscardOutput(MuxOutput*, void*)
{
    return 0;
}

}  // namespace

CMuxerBase::CMuxerBase(uint32_t type, const MuxParams* params)
    : m_type(type),
      m_user(params ? params->user : nullptr),
      m_alloc(params && params->alloc ? params->alloc : GlobalAlloc),
      m_free(params && params->free ? params->free : GlobalFree),
      m_output(params && params->output ? params->output : DiscardOutput)
{
    // A failure here leaves the capacity at 0, and ReserveWork then tries again at the first
    // request.
    m_work = static_cast<uint8_t*>(m_alloc(kWorkSize));
    if (m_work)
        m_workCapacity = kWorkSize;
}

CMuxerBase::~CMuxerBase()
{
    if (m_work)
        m_free(m_work, m_workCapacity);
}

int32_t CMuxerBase::InputFrame(const MuxFrame* frame, uint32_t)
{
    if (!frame || !frame->data || frame->length == 0 || (frame->mediaType != FRAME_TYPE_VIDEO && frame->mediaType != FRAME_TYPE_AUDIO))
        return MUX_BAD_ARGUMENT;
    const uint64_t before = m_position;
    if (frame->mediaType == FRAME_TYPE_VIDEO)
        InputVideo(*frame);
    else
        InputAudio(*frame);
    if (m_position > before)
        ++m_framesWritten;
    return MUX_OK;
}

bool CMuxerBase::ReserveWork(uint64_t bytes)
{
    if (bytes <= m_workCapacity)
        return true;
    if (bytes > 0xFFFFFFFFu)
        return false;
    // Sizes are worked out in 64 bits so that doubling cannot wrap on 32-bit
    // builds.
    uint64_t capacity = m_workCapacity ? m_workCapacity : kWorkSize;
    // From 2 MiB, a request for 5 MiB goes through 4 to 8 MiB.
    while (capacity < bytes)
        capacity *= 2;
    if (capacity > 0xFFFFFFFFu)
        capacity = 0xFFFFFFFFu;
    // The old block is given up only after the new one is there, so a failure keeps the buffer and
    // its contents. After a success, pointers taken from Work() earlier are stale.
    auto* grown = static_cast<uint8_t*>(m_alloc(static_cast<uint32_t>(capacity)));
    if (!grown)
        return false;
    if (m_work) {
        std::memcpy(grown, m_work, m_workCapacity);
        m_free(m_work, m_workCapacity);
    }
    m_work = grown;
    m_workCapacity = static_cast<uint32_t>(capacity);
    return true;
}

uint32_t CMuxerBase::Output(const uint8_t* data, uint32_t length, uint64_t offset)
{
    MuxOutput record{};
    record.size = sizeof(MuxOutput);
    record.data = data;
    record.length = length;
    record.origin = 0;
    record.offset = offset;
    record.part = m_part;
    record.number = m_partNumber;
    m_output(&record, m_user);
    return record.length;
}

void CMuxerBase::EndSegment(uint32_t number, uint64_t durationUs, uint32_t flags)
{
    MuxOutput record{};
    record.size = sizeof(MuxOutput);
    record.offset = m_position;
    record.part = MUX_PART_SEGMENT_END;
    record.number = number;
    record.durationUs = durationUs;
    record.flags = flags;
    m_output(&record, m_user);
}

uint32_t CMuxerBase::Append(const uint8_t* data, uint32_t length)
{
    uint32_t written = Output(data, length, m_position);
    m_position += written;
    return written;
}
