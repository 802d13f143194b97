/*
 * Keeps bytes in use at the front of one heap block and appends within it or by doubling it. The
 * growing append retries the fixed one, enlarging the block after each overflow until the bytes
 * fit or memory runs out.
 */
#include "parse/processors/grow_buffer.h"

#include <cstring>
#include <new>

#include "media/parser_codes.h"

int32_t CGrowBuffer::Init(uint32_t capacity)
{
    m_data.reset();
    m_capacity = 0;
    m_length = 0;
    // A capacity of 0 still gets one byte, so a null pointer keeps meaning that allocation failed.
    m_data.reset(new (std::nothrow) uint8_t[capacity ? capacity : 1]());
    if (!m_data)
        return PARSER_NO_MEMORY;
    m_capacity = capacity;
    return PARSER_OK;
}

int32_t CGrowBuffer::Append(const uint8_t* bytes, uint32_t length)
{
    if (!bytes)
        return PARSER_NULL;
    if (!m_data)
        return PARSER_NO_MEMORY;
    // m_length never exceeds m_capacity, so this subtraction cannot wrap, while m_length + length
    // could.
    if (length > m_capacity - m_length)
        return PARSER_OVERFLOW;
    if (length)
        std::memcpy(m_data.get() + m_length, bytes, length);
    m_length += length;
    return PARSER_OK;
}

int32_t CGrowBuffer::AppendGrowing(const uint8_t* bytes, uint32_t length)
{
    if (!bytes)
        return PARSER_NULL;
    if (length == 0)
        return PARSER_OK;
    // Adding 40000 bytes to an empty 16384-byte block overflows at 16384 and 32768, then fits at
    // 65536.
    for (;;) {
        const int32_t result = Append(bytes, length);
        if (result != PARSER_OVERFLOW && result != PARSER_NO_MEMORY)
            return result;
        if (!Grow())
            return PARSER_NO_MEMORY;
    }
}

bool CGrowBuffer::Grow()
{
    if (!m_data)
        return Init(kInitialCapacity) == PARSER_OK;
    if (m_capacity > UINT32_MAX / 2)
        return false;
    const uint32_t capacity = m_capacity ? m_capacity * 2 : kInitialCapacity;
    std::unique_ptr<uint8_t[]> grown(new (std::nothrow) uint8_t[capacity]);
    if (!grown)
        return false;
    std::memcpy(grown.get(), m_data.get(), m_length);
    m_data = std::move(grown);
    m_capacity = capacity;
    return true;
}

void CGrowBuffer::DropFront(uint32_t count)
{
    if (count >= m_length) {
        m_length = 0;
        return;
    }
    // The two ranges may overlap, which memcpy does not allow.
    std::memmove(m_data.get(), m_data.get() + count, m_length - count);
    m_length -= count;
}
