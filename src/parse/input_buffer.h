// The stream parser's carry buffer joined with the host's current block.
#ifndef VINTREL_PARSE_INPUT_BUFFER_H
#define VINTREL_PARSE_INPUT_BUFFER_H

#include <cstdint>
#include <memory>

// Positions are logical: the first held() bytes of the carry buffer followed
// by the host block's bytes, read in place.
class CInputBuffer {
public:
    static constexpr uint32_t kExtraCapacity = 512000;

    int32_t Allocate(uint32_t bufferSize);
    int32_t Append(const uint8_t* data, uint32_t length);
    uint32_t Size() const { return m_held + m_callerLength; }
    uint32_t Capacity() const { return m_capacity; }
    uint8_t ByteAt(int64_t p) const;
    // n contiguous bytes from p, or null; a range that straddles the carry
    // buffer and the host block is moved into the carry buffer.
    const uint8_t* Range(int64_t p, int64_t n);
    int32_t Commit(int64_t p);
    void Reset();
    const uint8_t* RemainderData() const { return m_carry.get(); }
    uint32_t RemainderLength() const { return m_held; }
    void RecordFrame(int64_t start, int64_t end);

private:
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
