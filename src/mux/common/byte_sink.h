// A bounded cursor for records whose size is computed before they are
// written, such as the MP4 boxes. A write that does not fit the room stores
// nothing and sets the overflow flag, so a size mistake cannot reach memory
// beyond the buffer; the position still counts every byte asked for, so the
// writer can compare it with the size it computed.
#ifndef VINTREL_MUX_BYTE_SINK_H
#define VINTREL_MUX_BYTE_SINK_H

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "mux/common/byte_writer.h"

class CByteSink {
public:
    CByteSink(uint8_t* data, size_t room) : m_data(data), m_room(room) {}

    void PutU8(uint32_t value)
    {
        if (uint8_t* p = Claim(1))
            ::PutU8(p, value);
    }
    void PutU16BE(uint32_t value)
    {
        if (uint8_t* p = Claim(2))
            ::PutU16BE(p, value);
    }
    void PutU24BE(uint32_t value)
    {
        if (uint8_t* p = Claim(3))
            ::PutU24BE(p, value);
    }
    void PutU32BE(uint32_t value)
    {
        if (uint8_t* p = Claim(4))
            ::PutU32BE(p, value);
    }
    void PutU64BE(uint64_t value)
    {
        if (uint8_t* p = Claim(8))
            ::PutU64BE(p, value);
    }
    // The bytes may already stand where they go, or overlap it (a sample
    // converted in place in the work buffer).
    void PutBytes(const void* bytes, size_t length)
    {
        uint8_t* p = Claim(length);
        if (p && length > 0 && p != bytes)
            std::memmove(p, bytes, length);
    }
    void PutZeros(size_t length)
    {
        if (uint8_t* p = Claim(length))
            std::memset(p, 0, length);
    }

    // Bytes asked for so far, stored or not.
    size_t Position() const { return m_position; }
    bool Overflow() const { return m_overflow; }

private:
    // Room for length bytes at the position, or null once a write has not fit.
    uint8_t* Claim(size_t length)
    {
        const size_t at = m_position;
        m_position += length;
        if (m_overflow || at > m_room || length > m_room - at) {
            m_overflow = true;
            return nullptr;
        }
        return m_data + at;
    }

    uint8_t* m_data;
    size_t m_room;
    size_t m_position = 0;
    bool m_overflow = false;
};

#endif
