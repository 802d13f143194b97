/*
 * Allocates zeroed memory once; after a failed allocation ready() is true but data() null.
 */
#include "work_buffer.h"

#include <new>

int32_t WorkBuffer::Init(uint32_t size)
{
    if (m_ready || size < 1)
        return -1;
    m_ready = true;
    m_data.reset(new (std::nothrow) uint8_t[size]());
    if (!m_data)
        return -1;
    m_size = size;
    return 0;
}
