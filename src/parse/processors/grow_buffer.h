// A byte buffer that grows by doubling when asked to.
#ifndef VINTREL_PARSE_GROW_BUFFER_H
#define VINTREL_PARSE_GROW_BUFFER_H

#include <cstdint>
#include <memory>

class CGrowBuffer {
public:
    static constexpr uint32_t kInitialCapacity = 16384;

    CGrowBuffer() { Init(kInitialCapacity); }

    // A new zero-filled block of capacity bytes; 13 when it cannot be had
    // (the old block is released first either way).
    int32_t Init(uint32_t capacity);
    // 0; 6 for no bytes, 12 when they do not fit, 13 without a block.
    int32_t Append(const uint8_t* bytes, uint32_t length);
    // Grows as needed: 0; 6 for no bytes, 13 when memory runs out (the
    // contents stay as they were).
    int32_t AppendGrowing(const uint8_t* bytes, uint32_t length);
    void Reset() { m_length = 0; }
    // Drops the first count bytes and moves the rest to the front.
    void DropFront(uint32_t count);

    const uint8_t* Data() const { return m_data.get(); }
    uint32_t Length() const { return m_length; }
    uint32_t Capacity() const { return m_capacity; }

private:
    bool Grow();

    std::unique_ptr<uint8_t[]> m_data;
    uint32_t m_capacity = 0;
    uint32_t m_length = 0;
};

#endif
