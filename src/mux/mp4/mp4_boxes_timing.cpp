/*
 * Stores composition offsets as runs and a track's edit list, and picks the narrow or wide form of
 * each box from the values seen. The flags m_signed and m_wide set the version written. Entries
 * change through AddSample and SetEdits, and Refresh has to follow before the sizes are right
 * again.
 */
#include "mux/mp4/mp4_boxes_timing.h"

#include "mux/common/byte_sink.h"

CBox_ctts::CBox_ctts(uint32_t samplesBefore) : CBox(BOX_CTTS)
{
    // With no earlier samples the list starts empty, as a run with a count of 0 would describe
    // nothing.
    if (samplesBefore > 0)
        m_runs.push_back({samplesBefore, 0});
    Refresh();
}

void CBox_ctts::AddSample(uint32_t, Mp4SampleParams* sample)
{
    if (m_runs.empty() || m_runs.back().offset != sample->compositionOffset)
        m_runs.push_back({0, sample->compositionOffset});
    ++m_runs.back().count;
    if (sample->compositionOffset < 0)
        m_signed = true;
}

void CBox_ctts::Refresh()
{
    m_contentSize = 8 + 8 * static_cast<uint32_t>(m_runs.size());
    UpdateSize();
}

uint32_t CBox_ctts::WriteData(CByteSink& out)
{
    const size_t start = out.Position();
    out.PutU32BE(m_signed ? 0x01000000u : 0);
    out.PutU32BE(static_cast<uint32_t>(m_runs.size()));
    for (const Run& run : m_runs) {
        out.PutU32BE(run.count);
        // The cast keeps the bit pattern, so -2 is written as 0xFFFFFFFE and read back as signed
        // under version 1.
        out.PutU32BE(static_cast<uint32_t>(run.offset));
    }
    return CheckWritten(out, start, "CBox_ctts:WriteData error!\n");
}

CBox_elst::CBox_elst() : CBox(BOX_ELST)
{
    Refresh();
}

void CBox_elst::SetEdits(const std::vector<Mp4Edit>& edits)
{
    m_edits = edits;
    m_wide = false;
    for (const Mp4Edit& edit : m_edits) {
        // The -1 of an empty stretch does not force the wide form: it becomes 0xFFFFFFFF in 32
        // bits and is sign-extended in 64.
        if (edit.segmentDuration > 0xFFFFFFFFu || edit.mediaTime > 0x7FFFFFFF)
            m_wide = true;
    }
}

void CBox_elst::Refresh()
{
    // An entry is two times plus 4 bytes of rate, so two edits take 32 bytes, or 48 when wide.
    m_contentSize = 8 + (m_wide ? 20 : 12) * static_cast<uint32_t>(m_edits.size());
    UpdateSize();
}

uint32_t CBox_elst::WriteData(CByteSink& out)
{
    const size_t start = out.Position();
    out.PutU32BE(m_wide ? 0x01000000u : 0);
    out.PutU32BE(static_cast<uint32_t>(m_edits.size()));
    for (const Mp4Edit& edit : m_edits) {
        if (m_wide) {
            out.PutU64BE(edit.segmentDuration);
            out.PutU64BE(static_cast<uint64_t>(edit.mediaTime));
        } else {
            out.PutU32BE(static_cast<uint32_t>(edit.segmentDuration));
            out.PutU32BE(static_cast<uint32_t>(edit.mediaTime));
        }
        // media_rate 1.0: the stretch plays at normal speed.
        out.PutU16BE(1);
        out.PutU16BE(0);
    }
    return CheckWritten(out, start, "CBox_elst:WriteData error!\n");
}

CBox_edts::CBox_edts() : CBox(BOX_EDTS), m_elst(new CBox_elst)
{
    Refresh();
}

void CBox_edts::Refresh()
{
    m_elst->Refresh();
    m_contentSize = m_elst->GetSize();
    UpdateSize();
}

uint32_t CBox_edts::WriteData(CByteSink& out)
{
    const size_t start = out.Position();
    WriteChild(m_elst.get(), out);
    return CheckWritten(out, start, "CBox_edts:WriteData error!\n");
}
