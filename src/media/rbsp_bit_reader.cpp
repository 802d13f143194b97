/*
 * Reads bit fields and Exp-Golomb codes from bytes already stripped of their escapes by
 * RemoveEmulationPrevention. ReadBits and SkipBits alone move the position and keep it within the
 * size, so the remaining-bits subtraction cannot wrap. The failure flag is never cleared.
 */
#include "media/rbsp_bit_reader.h"

uint32_t CRbspBitReader::ReadBits(uint32_t n)
{
    if (m_failed || n > 32 || n > m_sizeBits - m_bitIndex) {
        m_failed = true;
        return 0;
    }
    uint32_t value = 0;
    for (uint32_t i = 0; i < n; ++i) {
        const uint8_t byte = m_data[m_bitIndex >> 3];
        value = (value << 1) | ((byte >> (7 - (m_bitIndex & 7))) & 1u);
        ++m_bitIndex;
    }
    return value;
}

// Counts leading zeros, then reads as many bits after the 1: 00101 has two, giving 4 - 1 + 1 = 4.
uint32_t CRbspBitReader::ReadUe()
{
    uint32_t zeros = 0;
    while (!m_failed && ReadBits(1) == 0) {
        if (++zeros > 31) {
            m_failed = true;
            return 0;
        }
    }
    if (m_failed)
        return 0;
    const uint64_t value = (uint64_t{1} << zeros) - 1 + ReadBits(zeros);
    if (m_failed || value > 0xFFFFFFFEull) {
        m_failed = true;
        return 0;
    }
    return static_cast<uint32_t>(value);
}

// Odd codes are positive and even ones negative or zero: 1, 2, 3, 4 give 1, -1, 2, -2.
int32_t CRbspBitReader::ReadSe()
{
    const uint32_t k = ReadUe();
    const int64_t magnitude = (int64_t{k} + 1) / 2;
    return static_cast<int32_t>((k & 1) ? magnitude : -magnitude);
}

void CRbspBitReader::SkipBits(uint64_t n)
{
    if (m_failed || n > m_sizeBits - m_bitIndex) {
        m_failed = true;
        return;
    }
    m_bitIndex += n;
}

void RemoveEmulationPrevention(const uint8_t* data, size_t length, std::vector<uint8_t>* out)
{
    out->clear();
    out->reserve(length);
    uint32_t zeros = 0;
    for (size_t i = 0; i < length; ++i) {
        const uint8_t byte = data[i];
        if (zeros >= 2 && byte == 3) {
            // The count restarts, so 00 00 03 00 00 03 loses both 03 bytes.
            zeros = 0;
            continue;
        }
        zeros = byte == 0 ? zeros + 1 : 0;
        out->push_back(byte);
    }
}
