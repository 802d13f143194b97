// H.264 Annex B access units: finding NAL units and turning them into the
// length-prefixed form that MP4 and FLV store.
#ifndef VINTREL_MUX_AVC_NAL_H
#define VINTREL_MUX_AVC_NAL_H

#include <cstddef>
#include <cstdint>
#include <vector>

struct NalUnitRef {
    const uint8_t* data;  // first byte of the NAL unit header
    uint32_t length;      // without the start code; trailing zero bytes excluded
};

enum AvcNalType : uint8_t {
    AVC_NAL_SLICE = 1,
    AVC_NAL_IDR = 5,
    AVC_NAL_SEI = 6,
    AVC_NAL_SPS = 7,
    AVC_NAL_PPS = 8,
    AVC_NAL_AUD = 9,
};

inline uint8_t NalType(const NalUnitRef& unit)
{
    return unit.length > 0 ? (unit.data[0] & 0x1F) : 0;
}

// Walks the NAL units of an Annex B byte stream, each after a three- or
// four-byte start code. Bytes before the first start code are skipped.
class CAnnexBReader {
public:
    CAnnexBReader(const uint8_t* data, size_t length) : m_data(data), m_length(length) {}
    // The next unit; false at the end.
    bool Next(NalUnitRef* unit);

private:
    const uint8_t* m_data;
    size_t m_length;
    size_t m_pos = 0;
};

// Bytes the length-prefixed form of data takes: a 4-byte big-endian length
// before every NAL unit. Units of a type for which skip returns true are left
// out (skip may be null).
size_t LengthPrefixedSize(const uint8_t* data, size_t length, bool (*skip)(uint8_t nalType));

// Writes the length-prefixed form into out, which must hold
// LengthPrefixedSize bytes; returns the bytes written.
size_t WriteLengthPrefixed(const uint8_t* data, size_t length, bool (*skip)(uint8_t nalType), uint8_t* out);

// The NAL units of one access unit, found in one pass: the muxers look at
// the units, size their length-prefixed form and then write it, and each step
// scanning the payload anew was the most of their time.
class CNalUnitList {
public:
    // Finds the units of data, which stay the caller's and must outlive the use.
    void Scan(const uint8_t* data, size_t length);
    const std::vector<NalUnitRef>& Units() const { return m_units; }
    // As the free functions of the same names, over the units found.
    size_t LengthPrefixedSize(bool (*skip)(uint8_t nalType)) const;
    size_t WriteLengthPrefixed(bool (*skip)(uint8_t nalType), uint8_t* out) const;

private:
    // Kept from frame to frame, so that its room is allocated once.
    std::vector<NalUnitRef> m_units;
};

#endif
