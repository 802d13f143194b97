/*
 * Lets a parser address leftover bytes and the host's new block as one run of positions, copying
 * only when it must. The live carry bytes lie between m_consumed and m_held, with m_consumed <=
 * m_held <= m_capacity, and the block follows them logically. Allocate comes first; then each
 * block goes through Append, searches, Range and Skip, and ends with Commit or Keep, which copy
 * the unfinished tail into the carry buffer. Whatever finishes bytes also advances m_streamOffset,
 * so stream positions stay true while position 0 moves.
 */
#include "parse/core/input_buffer.h"

#include <cstring>
#include <new>

#include "media/parser_codes.h"
#include "media/start_code.h"

int32_t CInputBuffer::Allocate(uint32_t bufferSize)
{
    m_carry.reset();
    m_capacity = 0;
    // Summed in 64 bits because a bufferSize near the 32-bit maximum would wrap to a small
    // capacity and pass the check below.
    const uint64_t capacity = static_cast<uint64_t>(bufferSize) + kExtraCapacity;
    // Positions are signed 32-bit inside the parsers.
    if (capacity > 0x7FFFFFFFu)
        return PARSER_NO_MEMORY;
    m_carry.reset(new (std::nothrow) uint8_t[capacity]);
    if (!m_carry)
        return PARSER_NO_MEMORY;
    m_capacity = static_cast<uint32_t>(capacity);
    Reset();
    return PARSER_OK;
}

int32_t CInputBuffer::Append(const uint8_t* data, uint32_t length)
{
    if (!m_carry)
        return PARSER_NO_MEMORY;
    // Only here do finished bytes leave the front, which is why pointers from Range end their life
    // at this call. Logical positions do not change, since CarryLength() already left those bytes
    // out.
    if (m_consumed > 0) {
        std::memmove(m_carry.get(), m_carry.get() + m_consumed, CarryLength());
        m_held -= m_consumed;
        m_consumed = 0;
    }
    m_lastCommit = 0;
    m_callerData = length > 0 ? data : nullptr;
    m_callerLength = m_callerData ? length : 0;
    return PARSER_OK;
}

const uint8_t* CInputBuffer::Range(int64_t p, int64_t n)
{
    const int64_t size = Size();
    const int64_t carried = CarryLength();
    if (!m_carry || p < 0 || n < 0 || p >= size || n > size - p)
        return nullptr;
    if (p >= carried)
        return m_callerData + (p - carried);
    if (p + n <= carried)
        return m_carry.get() + m_consumed + p;
    // The range starts in the carry part and ends in the block. With 10 bytes carried, p = 8 and n
    // = 6, the first 4 block bytes move behind m_held. The boundary shifts to 14, but every
    // position still names the same byte, and nothing already in the carry buffer moves.
    const uint32_t move = static_cast<uint32_t>(p + n - carried);
    if (static_cast<uint64_t>(m_held) + move > m_capacity)
        return nullptr;
    std::memcpy(m_carry.get() + m_held, m_callerData, move);
    m_held += move;
    m_callerData += move;
    m_callerLength -= move;
    if (m_callerLength == 0)
        m_callerData = nullptr;
    return m_carry.get() + m_consumed + p;
}

int64_t CInputBuffer::FindStartCode(int64_t from) const
{
    const int64_t size = Size();
    int64_t p = from < 0 ? 0 : from;
    while (p + 3 < size) {
        int64_t count = 0;
        const uint8_t* bytes = Span(p, &count);
        const size_t hit = ::FindStartCode(bytes, static_cast<size_t>(count), 0);
        // A hit whose next byte is not buffered gives -1: with size 20, a hit at 17 fails because
        // 17 + 3 is not below 20. No later hit could do better.
        if (hit < static_cast<size_t>(count))
            return p + static_cast<int64_t>(hit) + 3 < size ? p + static_cast<int64_t>(hit) : -1;
        // A start code that begins in the last two bytes of the carried part
        // ends in the host block.
        const int64_t end = p + count;
        for (int64_t q = end - 2 > p ? end - 2 : p; q < end && q + 3 < size; ++q) {
            if (ByteAt(q) == 0 && ByteAt(q + 1) == 0 && ByteAt(q + 2) == 1)
                return q;
        }
        p = end;
    }
    return -1;
}

int64_t CInputBuffer::FindStartCodeAtLeast(int64_t from, uint8_t least) const
{
    const int64_t size = Size();
    int64_t p = from < 0 ? 0 : from;
    while (p + 3 < size) {
        int64_t count = 0;
        const uint8_t* bytes = Span(p, &count);
        const size_t hit = ::FindStartCodeAtLeast(bytes, static_cast<size_t>(count), 0, least);
        if (hit < static_cast<size_t>(count))
            return p + static_cast<int64_t>(hit);
        // A start code that begins in the last three bytes of the carried
        // part has its code byte, or more, in the host block.
        const int64_t end = p + count;
        // With 10 bytes carried this tries 7, 8 and 9; ByteAt reads across the boundary, which the
        // span search cannot.
        for (int64_t q = end - 3 > p ? end - 3 : p; q < end && q + 3 < size; ++q) {
            if (ByteAt(q) == 0 && ByteAt(q + 1) == 0 && ByteAt(q + 2) == 1 && ByteAt(q + 3) >= least)
                return q;
        }
        p = end;
    }
    return -1;
}

int32_t CInputBuffer::Commit(int64_t p)
{
    if (!m_carry)
        return PARSER_NO_MEMORY;
    const int64_t size = Size();
    if (p < 0 || p > size || size == 0)
        return PARSER_NULL;
    const int64_t carried = CarryLength();
    const uint8_t* from = m_callerData;
    uint32_t count = m_callerLength;
    // With m_held 100, m_consumed 20 and a 50-byte block, Commit(90) finishes all 80 carried bytes
    // and 10 of the block; the other 40 are copied to offset 100, so m_held becomes 140.
    if (p >= carried) {
        m_consumed = m_held;
        from = m_callerData + (p - carried);
        count = static_cast<uint32_t>(size - p);
    } else {
        m_consumed += static_cast<uint32_t>(p);
    }
    m_streamOffset += static_cast<uint64_t>(p);
    m_callerData = nullptr;
    m_callerLength = 0;
    if (static_cast<uint64_t>(m_held) + count > m_capacity)
        return PARSER_OVERFLOW;
    if (count > 0)
        std::memcpy(m_carry.get() + m_held, from, count);
    m_held += count;
    m_lastCommit = static_cast<uint32_t>(p);
    return PARSER_OK;
}

int32_t CInputBuffer::Keep(int64_t p)
{
    if (!m_carry)
        return PARSER_NO_MEMORY;
    const int64_t size = Size();
    if (p < 0 || p > size || size == 0)
        return PARSER_NULL;
    // Only the kept bytes must fit, unlike in Commit, because they are moved to the front over the
    // finished ones.
    if (size - p > static_cast<int64_t>(m_capacity)) {
        Reset();
        return PARSER_OVERFLOW;
    }
    const int64_t carried = CarryLength();
    uint32_t kept = 0;
    // The carried part moves before the block is copied in behind it; the reverse order would
    // overwrite carried bytes not yet moved.
    if (p < carried) {
        kept = static_cast<uint32_t>(carried - p);
        std::memmove(m_carry.get(), m_carry.get() + m_consumed + p, kept);
    }
    const int64_t fromBlock = p > carried ? p - carried : 0;
    const uint32_t count = static_cast<uint32_t>(static_cast<int64_t>(m_callerLength) - fromBlock);
    if (count > 0)
        std::memcpy(m_carry.get() + kept, m_callerData + fromBlock, count);
    m_held = kept + count;
    m_consumed = 0;
    m_lastCommit = 0;
    m_streamOffset += static_cast<uint64_t>(p);
    m_callerData = nullptr;
    m_callerLength = 0;
    return PARSER_OK;
}

bool CInputBuffer::Skip(int64_t p)
{
    const int64_t size = Size();
    if (p < 0 || p > size)
        return false;
    const int64_t carried = CarryLength();
    if (p >= carried) {
        const uint32_t inBlock = static_cast<uint32_t>(p - carried);
        m_consumed = m_held;
        // Tested before the length shrinks; a block skipped to its end leaves a null pointer with
        // length 0.
        m_callerData = m_callerLength > inBlock ? m_callerData + inBlock : nullptr;
        m_callerLength -= inBlock;
    } else {
        m_consumed += static_cast<uint32_t>(p);
    }
    m_streamOffset += static_cast<uint64_t>(p);
    return true;
}

bool CInputBuffer::CanKeepFrom(int64_t p) const
{
    const int64_t size = Size();
    if (p < 0 || p > size)
        return false;
    // Bytes are appended behind everything held; what the commits declared
    // finished is only dropped at the next Append.
    const int64_t carried = CarryLength();
    const int64_t count = p >= carried ? size - p : m_callerLength;
    return static_cast<uint64_t>(m_held) + static_cast<uint64_t>(count) <= m_capacity;
}

void CInputBuffer::Reset()
{
    // The carry buffer and its capacity stay, so the next Append can follow without another
    // Allocate.
    m_callerData = nullptr;
    m_callerLength = 0;
    m_held = 0;
    m_consumed = 0;
    m_lastCommit = 0;
    m_frameStart = 0;
    m_frameEnd = 0;
    m_streamOffset = 0;
}

void CInputBuffer::RecordFrame(int64_t start, int64_t end)
{
    // Stored as stream offsets because logical positions shift with each Commit or Skip: at stream
    // offset 1000, start 24 is kept as 1024.
    m_frameStart = StreamPosition(start);
    m_frameEnd = StreamPosition(end);
}
