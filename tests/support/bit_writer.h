// MSB-first bit writer for hand-made bitstreams, with Exp-Golomb codes and
// the NAL unit framing of Annex B.
#ifndef VINTREL_TESTS_SUPPORT_BIT_WRITER_H
#define VINTREL_TESTS_SUPPORT_BIT_WRITER_H

#include <cstdint>
#include <vector>

namespace vtest {

class BitWriter {
public:
    // n up to 32 bits of value, most significant first.
    BitWriter& Bits(uint32_t value, uint32_t n);
    BitWriter& Flag(bool value) { return Bits(value ? 1 : 0, 1); }
    BitWriter& Ue(uint32_t value);
    BitWriter& Se(int32_t value);
    // rbsp_stop_one_bit and zero bits up to the next byte.
    BitWriter& TrailingBits();

    uint64_t BitCount() const { return bitCount_; }
    const std::vector<uint8_t>& Bytes() const { return bytes_; }

private:
    std::vector<uint8_t> bytes_;
    uint64_t bitCount_ = 0;
};

// Inserts 03 after every 00 00 that is followed by a byte of at most 3.
std::vector<uint8_t> AddEmulationPrevention(const std::vector<uint8_t>& rbsp);

// 00 00 00 01, the header byte, then the RBSP with emulation prevention.
std::vector<uint8_t> NalUnit(uint8_t header, const std::vector<uint8_t>& rbsp);


}  // namespace vtest

#endif
