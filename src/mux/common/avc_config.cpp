/*
 * Fills, sizes and writes an AVC decoder configuration record. SetAvcFormatFields parses the SPS
 * to decide whether the four extra bytes are due; AvcConfigSize and PutAvcConfig both go by that
 * decision, so it has to be made before either runs and stay unchanged between them. The parameter
 * sets are not copied into the record, so the caller's bytes must live until PutAvcConfig returns.
 */
#include "mux/common/avc_config.h"

#include <vector>

#include "media/rbsp_bit_reader.h"
#include "mux/common/byte_sink.h"

namespace {

constexpr uint32_t kFormatFieldBytes = 4;
constexpr size_t kSpsHeadBytes = 32;

// The profiles whose SPS codes chroma_format_idc and the bit depths.
bool HasFormatFields(uint8_t profile)
{
    return profile == 100 || profile == 110 || profile == 122 || profile == 244 || profile == 44 ||
           profile == 83 || profile == 86 || profile == 118 || profile == 128 || profile == 138 ||
           profile == 139 || profile == 134 || profile == 135;
}

}  // namespace

void SetAvcFormatFields(AvcConfigRecord* record)
{
    record->formatFields = false;
    if (!record->sps || record->spsLength < 5)
        return;
    std::vector<uint8_t> rbsp;
    const size_t available = record->spsLength - 1u;
    // Starts after the NAL header, so that rbsp[0] is the profile and the Exp-Golomb fields begin
    // at rbsp[3]. The fields wanted stand near the front, so a short head is enough.
    RemoveEmulationPrevention(record->sps + 1, available < kSpsHeadBytes ? available : kSpsHeadBytes, &rbsp);
    if (rbsp.size() < 4 || !HasFormatFields(rbsp[0]))
        return;
    CRbspBitReader reader(rbsp.data() + 3, rbsp.size() - 3);
    reader.ReadUe();  // seq_parameter_set_id
    const uint32_t chroma = reader.ReadUe();
    if (chroma == 3)
        reader.SkipBits(1);  // separate_colour_plane_flag
    const uint32_t luma = reader.ReadUe();
    const uint32_t chromaDepth = reader.ReadUe();
    if (reader.Failed() || chroma > 3 || luma > 6 || chromaDepth > 6 || (chroma == 1 && luma == 0 && chromaDepth == 0))
        return;
    record->formatFields = true;
    record->chromaFormat = static_cast<uint8_t>(chroma);
    record->bitDepthLumaMinus8 = static_cast<uint8_t>(luma);
    record->bitDepthChromaMinus8 = static_cast<uint8_t>(chromaDepth);
}

uint32_t AvcConfigSize(const AvcConfigRecord& record)
{
    // The fixed part is 4 + 1 + 1 + 2 bytes up to the SPS and 1 + 2 before the PPS. An SPS of 20
    // bytes and a PPS of 4 give 35, or 39 with the format fields.
    return 11u + record.spsLength + record.ppsLength + (record.formatFields ? kFormatFieldBytes : 0u);
}

void PutAvcConfig(CByteSink& out, const AvcConfigRecord& record)
{
    out.PutU8(record.configurationVersion);
    out.PutU8(record.profileIndication);
    out.PutU8(record.profileCompatibility);
    out.PutU8(record.levelIndication);
    out.PutU8(0xFF);
    out.PutU8(0xE0 | record.numSps);
    out.PutU16BE(record.spsLength);
    out.PutBytes(record.sps, record.spsLength);
    out.PutU8(record.numPps);
    out.PutU16BE(record.ppsLength);
    out.PutBytes(record.pps, record.ppsLength);
    if (record.formatFields) {
        out.PutU8(0xFC | record.chromaFormat);
        out.PutU8(0xF8 | record.bitDepthLumaMinus8);
        out.PutU8(0xF8 | record.bitDepthChromaMinus8);
        out.PutU8(0);  // numOfSequenceParameterSetExt
    }
}
