/*
 * Builds an HEVC decoder configuration record from parameter-set units as they arrive. The first
 * unit of each type is stored whole, and the VPS and SPS are parsed at that moment for the
 * profile, layer, chroma and bit-depth fields, while the PPS is only carried along. Size() and
 * Put() then work from that stored state and must agree byte for byte, so a change to the layout
 * in one needs the same change in the other.
 */
#include "mux/mp4/hevc_config.h"

#include <algorithm>

#include "media/rbsp_bit_reader.h"
#include "mux/common/byte_sink.h"

namespace {

constexpr size_t kNalHeaderBytes = 2;
constexpr uint32_t kFixedBytes = 23;
constexpr uint32_t kArrayHeadBytes = 5;  // type, count, one length
// The record gives each unit a 16-bit length.
constexpr size_t kMaxUnitLength = 0xFFFF;

}  // namespace

void CHevcConfig::AddUnit(const uint8_t* unit, size_t length)
{
    // Parsing skips the two header bytes, so a kept unit needs at least one byte more.
    if (length <= kNalHeaderBytes || length > kMaxUnitLength)
        return;
    // The type is the six bits below the top bit of the first byte: 0x40 gives 32 (VPS), 0x42
    // gives 33 (SPS) and 0x44 gives 34 (PPS).
    switch ((unit[0] >> 1) & 0x3F) {
    case HEVC_NAL_VPS:
        Take(&m_vps, unit, length);
        break;
    case HEVC_NAL_SPS:
        Take(&m_sps, unit, length);
        break;
    case HEVC_NAL_PPS:
        Take(&m_pps, unit, length);
        break;
    default:
        break;
    }
}

void CHevcConfig::Take(std::vector<uint8_t>* kept, const uint8_t* unit, size_t length)
{
    if (!kept->empty()) {
        // The length test comes first so that std::equal never reads past the end of a shorter
        // unit. Once set, the flag stays set.
        m_changed = m_changed || kept->size() != length || !std::equal(kept->begin(), kept->end(), unit);
        return;
    }
    kept->assign(unit, unit + length);
    if (kept == &m_vps)
        ReadVps();
    else if (kept == &m_sps)
        ReadSps();
}

// The general profile fields follow those of the VPS and then the SPS, so
// the two agree however the stream orders them.
void CHevcConfig::ReadVps()
{
    std::vector<uint8_t> rbsp;
    RemoveEmulationPrevention(m_vps.data() + kNalHeaderBytes, m_vps.size() - kNalHeaderBytes, &rbsp);
    CRbspBitReader reader(rbsp.data(), rbsp.size());
    HevcVpsHead vps;
    if (ReadHevcVpsHead(reader, &vps))
        return;
    // An SPS that came first has already set the profile, and the VPS must not replace it.
    if (m_sps.empty())
        m_ptl = vps.ptl;
    if (vps.maxSubLayersMinus1 + 1 > m_temporalLayers)
        m_temporalLayers = vps.maxSubLayersMinus1 + 1;
}

void CHevcConfig::ReadSps()
{
    std::vector<uint8_t> rbsp;
    RemoveEmulationPrevention(m_sps.data() + kNalHeaderBytes, m_sps.size() - kNalHeaderBytes, &rbsp);
    CRbspBitReader reader(rbsp.data(), rbsp.size());
    HevcSpsHead sps;
    if (ReadHevcSpsHead(reader, &sps))
        return;
    m_ptl = sps.ptl;
    // The larger layer count of the two sets wins, whichever is read first.
    if (sps.maxSubLayersMinus1 + 1 > m_temporalLayers)
        m_temporalLayers = sps.maxSubLayersMinus1 + 1;
    m_temporalIdNested = sps.temporalIdNesting;
    m_chromaFormat = sps.chromaFormatIdc;
    m_bitDepthLuma = sps.bitDepthLuma;
    m_bitDepthChroma = sps.bitDepthChroma;
}

uint32_t CHevcConfig::Size() const
{
    if (!Complete())
        return kFixedBytes;
    // Sets of 24, 40 and 7 bytes give 23 + 15 + 71 = 109. The 23 includes the array count, which
    // is written even when it is 0.
    return kFixedBytes + 3 * kArrayHeadBytes + static_cast<uint32_t>(m_vps.size() + m_sps.size() + m_pps.size());
}

void CHevcConfig::Put(CByteSink& out, bool arraysComplete) const
{
    out.PutU8(1);  // configurationVersion
    // Two bits of profile space, one of tier and five of profile: space 0, tier 1, profile 1 gives
    // 0x21.
    out.PutU8(static_cast<uint32_t>(m_ptl.profileSpace) << 6 | static_cast<uint32_t>(m_ptl.tierFlag) << 5 |
              m_ptl.profileIdc);
    out.PutU32BE(m_ptl.compatibilityFlags);
    // The 48 constraint bits go out as the upper 16, then the lower 32.
    out.PutU16BE(static_cast<uint32_t>(m_ptl.constraintFlags >> 32));
    out.PutU32BE(static_cast<uint32_t>(m_ptl.constraintFlags));
    out.PutU8(m_ptl.levelIdc);
    // No claim on spatial segmentation, and so none on parallel decoding:
    // both are always true of a stream.
    out.PutU16BE(0xF000);
    out.PutU8(0xFC);
    out.PutU8(0xFC | m_chromaFormat);
    // The reserved upper bits are ones and the depth is stored less 8, so 10 bits gives 0xFA.
    out.PutU8(0xF8 | (m_bitDepthLuma - 8));
    out.PutU8(0xF8 | (m_bitDepthChroma - 8));
    out.PutU16BE(0);  // avgFrameRate: not stated
    // constantFrameRate 0; lengthSizeMinusOne 3: four-byte unit lengths.
    out.PutU8((m_temporalLayers & 7) << 3 | (m_temporalIdNested ? 1u : 0u) << 2 | 3);
    if (!Complete()) {
        out.PutU8(0);
        return;
    }
    out.PutU8(3);
    const std::vector<uint8_t>* arrays[] = {&m_vps, &m_sps, &m_pps};
    const uint8_t types[] = {HEVC_NAL_VPS, HEVC_NAL_SPS, HEVC_NAL_PPS};
    for (size_t i = 0; i < 3; ++i) {
        // The top bit marks the array complete: a VPS array is 0xA0 with it and 0x20 without.
        out.PutU8((arraysComplete ? 0x80u : 0u) | types[i]);
        out.PutU16BE(1);
        out.PutU16BE(static_cast<uint32_t>(arrays[i]->size()));
        out.PutBytes(arrays[i]->data(), arrays[i]->size());
    }
}
