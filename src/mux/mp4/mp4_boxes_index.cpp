/*
 * Writes the per-track seek table and the closing box with the size of the whole index. Sizes are
 * set before writing, so m_contentSize and the fields put out by WriteData have to change
 * together.
 */
#include "mux/mp4/mp4_boxes_index.h"

#include "mux/common/byte_sink.h"

CBox_tfra::CBox_tfra(uint32_t trackId, std::vector<Fmp4RandomAccess> entries)
    : CBox(BOX_TFRA), m_trackId(trackId), m_entries(std::move(entries))
{
    Refresh();
}

void CBox_tfra::Refresh()
{
    // Four 32-bit words come first, then 8 + 8 + 1 + 1 + 4 bytes per entry: three entries give 82.
    m_contentSize = 16 + 22 * static_cast<uint32_t>(m_entries.size());
    UpdateSize();
}

uint32_t CBox_tfra::WriteData(CByteSink& out)
{
    const size_t start = out.Position();
    // Version 1: 64-bit times and offsets.
    out.PutU32BE(0x01000000);
    out.PutU32BE(m_trackId);
    // Traf and trun numbers in one byte each, sample numbers in four.
    out.PutU32BE(0x00000003);
    out.PutU32BE(static_cast<uint32_t>(m_entries.size()));
    for (const Fmp4RandomAccess& entry : m_entries) {
        out.PutU64BE(entry.time);
        out.PutU64BE(entry.moofOffset);
        out.PutU8(entry.trafNumber);
        // The trun number is fixed at 1, so sampleNumber counts within the first run of the traf.
        out.PutU8(1);
        out.PutU32BE(entry.sampleNumber);
    }
    return CheckWritten(out, start, "CBox_tfra:WriteData error!\n");
}

CBox_mfro::CBox_mfro(uint32_t mfraSize) : CBox(BOX_MFRO), m_mfraSize(mfraSize)
{
    m_contentSize = 8;
    UpdateSize();
}

uint32_t CBox_mfro::WriteData(CByteSink& out)
{
    const size_t start = out.Position();
    out.PutU32BE(0);
    out.PutU32BE(m_mfraSize);
    return CheckWritten(out, start, "CBox_mfro:WriteData error!\n");
}
