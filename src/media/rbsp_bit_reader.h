// Bounded MSB-first reading of an RBSP (a NAL unit's payload without its
// emulation-prevention bytes), with the Exp-Golomb codes of H.264 and H.265.
#ifndef VINTREL_MEDIA_RBSP_BIT_READER_H
#define VINTREL_MEDIA_RBSP_BIT_READER_H

#include <cstddef>
#include <cstdint>
#include <vector>

// A read past the end, or a code longer than 32 bits, sets Failed() and
// yields 0 from then on, so that every loop driven by the data ends; callers
// test the flag where a failed read matters.
class CRbspBitReader {
public:
    CRbspBitReader(const uint8_t* data, size_t length) : m_data(data), m_sizeBits(uint64_t{length} * 8) {}

    uint32_t ReadBits(uint32_t n);
    bool ReadFlag() { return ReadBits(1) != 0; }
    uint32_t ReadUe();
    int32_t ReadSe();
    void SkipBits(uint64_t n);
    bool Failed() const { return m_failed; }
    uint64_t BitsLeft() const { return m_failed ? 0 : m_sizeBits - m_bitIndex; }

private:
    const uint8_t* m_data;
    uint64_t m_sizeBits;
    uint64_t m_bitIndex = 0;
    bool m_failed = false;
};

// The RBSP of a NAL unit's bytes (header included): every 03 of 00 00 03
// removed. out is replaced.
void RemoveEmulationPrevention(const uint8_t* data, size_t length, std::vector<uint8_t>* out);

#endif
