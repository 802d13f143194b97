// The HEVC decoder configuration record that the MP4 hvcC box carries,
// built from the stream's video, sequence and picture parameter sets.
#ifndef VINTREL_MUX_MP4_HEVC_CONFIG_H
#define VINTREL_MUX_MP4_HEVC_CONFIG_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "media/hevc_sps_head.h"

class CByteSink;

enum HevcParameterSetType : uint8_t {
    HEVC_NAL_VPS = 32,
    HEVC_NAL_SPS = 33,
    HEVC_NAL_PPS = 34,
};

class CHevcConfig {
public:
    // Takes a unit (header included, as stored in the stream) of the three
    // parameter-set types and ignores every other. The record keeps the
    // first set of each type; a later one that differs marks it Changed().
    void AddUnit(const uint8_t* unit, size_t length);
    // True once VPS, SPS and PPS are all there.
    bool Complete() const { return !m_vps.empty() && !m_sps.empty() && !m_pps.empty(); }
    bool Changed() const { return m_changed; }

    // The record's bytes; arraysComplete sets array_completeness on the
    // three arrays. Before Complete() the record has no arrays.
    uint32_t Size() const;
    void Put(CByteSink& out, bool arraysComplete) const;

private:
    void Take(std::vector<uint8_t>* kept, const uint8_t* unit, size_t length);
    void ReadVps();
    void ReadSps();

    std::vector<uint8_t> m_vps;
    std::vector<uint8_t> m_sps;
    std::vector<uint8_t> m_pps;
    HevcProfileTierLevel m_ptl;
    uint32_t m_temporalLayers = 1;
    bool m_temporalIdNested = false;
    uint32_t m_chromaFormat = 1;
    uint32_t m_bitDepthLuma = 8;
    uint32_t m_bitDepthChroma = 8;
    bool m_changed = false;
};

#endif
