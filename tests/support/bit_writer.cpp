/*
 * Packs bits into a growing byte vector; the Exp-Golomb and stop-bit writers all go through Bits,
 * whose running bit count decides when a new byte is added, and NalUnit frames finished bytes.
 */
#include "support/bit_writer.h"

#include "support/test_env.h"

namespace vtest {

BitWriter& BitWriter::Bits(uint32_t value, uint32_t n)
{
    for (uint32_t i = n; i-- > 0;) {
        if (bitCount_ % 8 == 0)
            bytes_.push_back(0);
        if ((value >> i) & 1)
            bytes_.back() |= static_cast<uint8_t>(0x80 >> (bitCount_ % 8));
        ++bitCount_;
    }
    return *this;
}

BitWriter& BitWriter::Ue(uint32_t value)
{
    // Widened to 64 bits so that 0xFFFFFFFF becomes 2^32 instead of wrapping to 0. Value 3 gives
    // code 4 and length 2: two zeros, then 100.
    uint64_t code = static_cast<uint64_t>(value) + 1;
    uint32_t length = 0;
    while ((code >> length) > 1)
        ++length;
    Bits(0, length);
    // Only code 2^32 gets here. Its 33 bits are more than one Bits call takes, so the leading 1
    // goes out alone.
    if (length >= 32) {
        Bits(1, 1);
        return Bits(static_cast<uint32_t>(code), length);
    }
    return Bits(static_cast<uint32_t>(code), length + 1);
}

BitWriter& BitWriter::Se(int32_t value)
{
    uint32_t mapped = value > 0 ? 2 * static_cast<uint32_t>(value) - 1 : 2 * static_cast<uint32_t>(-static_cast<int64_t>(value));
    return Ue(mapped);
}

BitWriter& BitWriter::TrailingBits()
{
    Bits(1, 1);
    while (bitCount_ % 8 != 0)
        Bits(0, 1);
    return *this;
}

std::vector<uint8_t> AddEmulationPrevention(const std::vector<uint8_t>& rbsp)
{
    std::vector<uint8_t> out;
    out.reserve(rbsp.size() + rbsp.size() / 64 + 4);
    uint32_t zeros = 0;
    for (uint8_t b : rbsp) {
        // The inserted 03 restarts the count, so five zero bytes become 00 00 03 00 00 03 00.
        if (zeros >= 2 && b <= 3) {
            out.push_back(3);
            zeros = 0;
        }
        out.push_back(b);
        zeros = b == 0 ? zeros + 1 : 0;
    }
    return out;
}

std::vector<uint8_t> NalUnit(uint8_t header, const std::vector<uint8_t>& rbsp)
{
    std::vector<uint8_t> out = {0, 0, 0, 1, header};
    Append(&out, AddEmulationPrevention(rbsp));
    return out;
}


}  // namespace vtest
