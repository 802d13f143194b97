// The abstract muxer: memory and output callbacks, a growable work buffer and
// the running write position.
#ifndef VINTREL_MUX_MUXER_BASE_H
#define VINTREL_MUX_MUXER_BASE_H

#include <cstddef>
#include <cstdint>

#include "mux/common/mux.h"

class CMuxerBase {
public:
    static constexpr uint32_t kWorkSize = 2 * 1024 * 1024;

    CMuxerBase(uint32_t type, const MuxParams* params);
    virtual ~CMuxerBase();
    CMuxerBase(const CMuxerBase&) = delete;
    CMuxerBase& operator=(const CMuxerBase&) = delete;

    virtual int32_t Open() = 0;
    virtual int32_t Close() = 0;
    virtual int32_t WriteHeader(uint32_t reserved1, uint32_t reserved2) = 0;
    // 3 for a frame without a payload or of another media type than video and
    // audio; otherwise the frame goes to InputVideo or InputAudio and gives 0.
    virtual int32_t InputFrame(const MuxFrame* frame, uint32_t reserved);
    virtual int32_t WriteTrailer(uint32_t reserved1, uint32_t reserved2) = 0;

    uint32_t Type() const { return m_type; }
    uint64_t Position() const { return m_position; }
    // Frames whose bytes went into the container: a frame that gave no
    // output (before the first key frame, refused) is not one of them.
    virtual uint64_t FramesWritten() const { return m_framesWritten; }
    // The media time the container holds, in milliseconds.
    virtual uint64_t DurationMs() const { return 0; }
    // A named setting; false for a key the muxer does not know or a bad value.
    virtual bool SetOption(const char* key, const char* value)
    {
        (void)key;
        (void)value;
        return false;
    }

protected:
    virtual void InputVideo(const MuxFrame& frame) = 0;
    virtual void InputAudio(const MuxFrame& frame) = 0;
    uint8_t* Work() { return m_work; }
    uint32_t WorkCapacity() const { return m_workCapacity; }
    // Grows the work buffer to at least bytes, keeping its contents; false
    // when no memory could be had.
    bool ReserveWork(uint64_t bytes);
    // Hands bytes to the output callback at offset; returns the length the
    // receiver left in the record.
    uint32_t Output(const uint8_t* data, uint32_t length, uint64_t offset);
    // Output at the write position, which then advances by the returned length.
    uint32_t Append(const uint8_t* data, uint32_t length);
    // The part of a segmented output that the following records belong to.
    void SetPart(uint32_t part, uint32_t number)
    {
        m_part = part;
        m_partNumber = number;
    }
    // Tells the receiver that media segment number is complete; flags are MuxOutputFlags.
    void EndSegment(uint32_t number, uint64_t durationUs, uint32_t flags);

    uint64_t m_position = 0;

private:
    uint64_t m_framesWritten = 0;
    uint32_t m_type;
    void* m_user;
    MuxAllocFn m_alloc;
    MuxFreeFn m_free;
    MuxOutputFn m_output;
    uint8_t* m_work = nullptr;
    uint32_t m_workCapacity = 0;
    uint32_t m_part = MUX_PART_CONTAINER;
    uint32_t m_partNumber = 0;
};

#endif
