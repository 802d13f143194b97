// The stream parser's carry buffer joined with the host's current block.
#ifndef VINTREL_PARSE_INPUT_BUFFER_H
#define VINTREL_PARSE_INPUT_BUFFER_H

#include <cstdint>
#include <memory>

// Positions are logical: the unfinished bytes of the carry buffer followed by
// the host block's bytes, read in place. Position 0 is the first byte that the
// last Commit kept (or the first byte ever, before any Commit).
class CInputBuffer {
public:
    static constexpr uint32_t kExtraCapacity = 512000;

    // 13 when the carry buffer of bufferSize + kExtraCapacity bytes cannot be
    // allocated.
    int32_t Allocate(uint32_t bufferSize);
    // Drops what the last Commit declared finished and joins the new block;
    // the block is read in place, so it must stay valid until the next Commit.
    int32_t Append(const uint8_t* data, uint32_t length);
    uint32_t Size() const { return (m_held - m_consumed) + m_callerLength; }
    uint32_t Capacity() const { return m_capacity; }
    // 0 outside the held data.
    uint8_t ByteAt(int64_t p) const
    {
        const int64_t carried = CarryLength();
        if (p >= 0 && p < carried)
            return m_carry[m_consumed + static_cast<uint32_t>(p)];
        if (p >= carried && p < carried + static_cast<int64_t>(m_callerLength))
            return m_callerData[p - carried];
        return 0;
    }
    // The four bytes from p as a big-endian window, the way start codes and
    // chunk ids are matched; bytes outside the held data count as 0.
    uint32_t WindowAt(int64_t p) const
    {
        return static_cast<uint32_t>(ByteAt(p)) << 24 | static_cast<uint32_t>(ByteAt(p + 1)) << 16 |
               static_cast<uint32_t>(ByteAt(p + 2)) << 8 | ByteAt(p + 3);
    }
    // The same, false unless all four bytes are held.
    bool WindowAt(int64_t p, uint32_t* window) const
    {
        if (p < 0 || p + 4 > static_cast<int64_t>(Size()))
            return false;
        *window = WindowAt(p);
        return true;
    }
    // The bytes from p up to the end of the part (carry or host block) that
    // holds p, read in place and without moving anything; null outside the
    // held data.
    const uint8_t* Span(int64_t p, int64_t* count) const
    {
        const int64_t carried = CarryLength();
        if (p >= 0 && p < carried) {
            *count = carried - p;
            return m_carry.get() + m_consumed + p;
        }
        if (p >= carried && p < carried + static_cast<int64_t>(m_callerLength)) {
            *count = carried + static_cast<int64_t>(m_callerLength) - p;
            return m_callerData + (p - carried);
        }
        *count = 0;
        return nullptr;
    }
    // Position of the first 00 00 01 at or after from whose next byte is
    // buffered too, or -1; both parts are searched in place.
    int64_t FindStartCode(int64_t from) const;
    // The first start code at or after from whose code byte is at least
    // least, with its code byte in the buffer; -1 when there is none.
    int64_t FindStartCodeAtLeast(int64_t from, uint8_t least) const;
    // n contiguous bytes from p, or null; a range that straddles the carry
    // buffer and the host block is moved into the carry buffer. Pointers
    // handed out stay valid until the next Append or Reset.
    const uint8_t* Range(int64_t p, int64_t n);
    // Everything before p is finished; the rest is kept in the carry buffer.
    // 0; 6 for p outside 0..Size() or an empty buffer; 12 when the rest does
    // not fit (the host block's part of it is lost); 13 without a carry buffer.
    // Committing at Size() keeps nothing.
    int32_t Commit(int64_t p);
    // Everything before p is finished and position p becomes position 0 at
    // once, without moving any bytes; the parse goes on over the rest. False
    // for p outside 0..Size().
    bool Skip(int64_t p);
    // Everything before p is dropped at once and the rest kept, moved to the
    // front of the carry buffer: for a caller that holds no pointer into the
    // buffer (the probe). 0; 6 for p outside 0..Size() or an empty buffer;
    // 12 when the rest does not fit (nothing is kept then).
    int32_t Keep(int64_t p);
    // Whether a Commit at p would find room for what it keeps.
    bool CanKeepFrom(int64_t p) const;
    void Reset();
    // Forgets the host block once an input step is over: bytes of it that no
    // Commit kept are not read again.
    void DetachBlock()
    {
        m_callerData = nullptr;
        m_callerLength = 0;
    }
    // The bytes kept for the next block.
    const uint8_t* RemainderData() const { return m_carry ? m_carry.get() + m_consumed : nullptr; }
    uint32_t RemainderLength() const { return m_held - m_consumed; }
    // Offset of position p counted from the first byte ever appended (since
    // the last Reset); a parser can tell by it that it meets a frame again.
    uint64_t StreamPosition(int64_t p) const { return m_streamOffset + static_cast<uint64_t>(p); }
    void RecordFrame(int64_t start, int64_t end);
    uint64_t LastFrameStart() const { return m_frameStart; }
    uint64_t LastFrameEnd() const { return m_frameEnd; }

private:
    uint32_t CarryLength() const { return m_held - m_consumed; }

    const uint8_t* m_callerData = nullptr;
    uint32_t m_callerLength = 0;
    std::unique_ptr<uint8_t[]> m_carry;
    uint32_t m_capacity = 0;
    uint32_t m_held = 0;
    uint32_t m_consumed = 0;
    uint32_t m_lastCommit = 0;
    uint64_t m_frameStart = 0;
    uint64_t m_frameEnd = 0;
    uint64_t m_streamOffset = 0;
};

#endif
