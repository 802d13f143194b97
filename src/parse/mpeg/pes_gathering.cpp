/*
 * Collects one PES payload at a time: Begin drops whatever was left and opens a frame, Append adds
 * to it, Take empties it.
 */
#include "parse/mpeg/pes_gathering.h"

#include <cstddef>
#include <new>
#include <utility>

void CPesGathering::Begin(const PesHeader& header, uint32_t kind, uint32_t encoding, uint64_t order)
{
    m_open = true;
    m_header = header;
    m_kind = kind;
    m_encoding = encoding;
    m_order = order;
    m_bytes.clear();
}

bool CPesGathering::Append(const uint8_t* bytes, uint32_t length)
{
    // Bytes that come while no frame is open are ignored, which is not a failure.
    if (!m_open)
        return true;
    if (m_header.bounded) {
        // With 100 bytes stated and 90 held, only 10 more are taken.
        const size_t room = m_header.payloadLength > m_bytes.size() ? m_header.payloadLength - m_bytes.size() : 0;
        if (length > room)
            length = static_cast<uint32_t>(room);
    }
    try {
        m_bytes.insert(m_bytes.end(), bytes, bytes + length);
    } catch (const std::bad_alloc&) {
        m_open = false;
        m_bytes.clear();
        return false;
    }
    return true;
}

std::vector<uint8_t> CPesGathering::Take()
{
    m_open = false;
    std::vector<uint8_t> bytes;
    bytes.swap(m_bytes);
    return bytes;
}
