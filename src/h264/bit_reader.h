// Bounded MSB-first reader over an RBSP with Exp-Golomb codes.
#ifndef VINTREL_H264_BIT_READER_H
#define VINTREL_H264_BIT_READER_H

#include <cstdint>

// A read that would pass sizeBits sets error and yields 0; callers test the
// flag where a failed read matters, so every data-driven loop can end.
struct H264BitReader {
    const uint8_t* data = nullptr;
    uint64_t byteLength = 0;
    uint64_t bitIndex = 0;
    uint64_t sizeBits = 0;
    bool error = false;
};

// The largest ue(v) value the reader accepts; longer codes set error.
constexpr uint32_t kH264MaxUe = 65534;

void br_init(H264BitReader* br, const uint8_t* data, uint64_t byteLength, uint64_t sizeBits);
uint32_t br_read_bits(H264BitReader* br, uint32_t n);
uint32_t br_read_flag(H264BitReader* br);
uint32_t br_read_ue(H264BitReader* br);
int32_t br_read_se(H264BitReader* br);
void br_skip_bits(H264BitReader* br, uint64_t n);
// Skips any ue(v) code of up to 63 bits without computing its value.
void br_skip_ue(H264BitReader* br);
bool br_more_data(const H264BitReader* br);

#endif
