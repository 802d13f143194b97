// The payload of one elementary PID gathered into a frame: a frame begins
// with a PES start of its PID and ends at the next one, or once a PES of
// stated length is complete.
#ifndef VINTREL_PARSE_PES_GATHERING_H
#define VINTREL_PARSE_PES_GATHERING_H

#include <cstdint>
#include <vector>

#include "parse/mpeg/pes_header.h"

class CPesGathering {
public:
    // Opens a new frame of the kind (video or audio) and encoding its PID
    // has; order tells frames of different PIDs apart in the order they began.
    void Begin(const PesHeader& header, uint32_t kind, uint32_t encoding, uint64_t order);
    // Nothing is gathered until the next PES start.
    void Close() { m_open = false; }
    bool IsOpen() const { return m_open; }
    // Bytes beyond a stated PES length are dropped. False when memory runs
    // out; the frame is then closed.
    bool Append(const uint8_t* bytes, uint32_t length);
    bool IsComplete() const { return m_open && m_header.bounded && m_bytes.size() >= m_header.payloadLength; }
    bool IsEmpty() const { return m_bytes.empty(); }
    // Hands over the gathered bytes and closes the frame.
    std::vector<uint8_t> Take();
    const PesHeader& Header() const { return m_header; }
    uint32_t Kind() const { return m_kind; }
    uint32_t Encoding() const { return m_encoding; }
    uint64_t Order() const { return m_order; }

private:
    bool m_open = false;
    PesHeader m_header{};
    uint32_t m_kind = 0;
    uint32_t m_encoding = 0;
    uint64_t m_order = 0;
    std::vector<uint8_t> m_bytes;
};

#endif
