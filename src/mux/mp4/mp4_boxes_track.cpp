/*
 * Nests the boxes of one track and keeps their durations and sizes in step. Init and AddSample
 * travel down from trak through mdia and minf to the sample table, each Init taking effect once.
 * Refresh works the other way: children are refreshed first, then durations are copied into the
 * headers and sizes added up. Samples and edits do not update sizes themselves, so the outermost
 * Refresh has to run before WriteData.
 */
#include "mux/mp4/mp4_boxes_track.h"

#include "media/clock.h"
#include "mux/common/byte_sink.h"

CBox_minf::CBox_minf() : CBox(BOX_MINF), m_dinf(new CBox_dinf), m_stbl(new CBox_stbl)
{
    Refresh();
}

void CBox_minf::Init(uint32_t kind, const Mp4TrackParams& params)
{
    if (m_initialised)
        return;
    m_initialised = true;
    // This m_header is the minf's own child box and hides the CBox member of that name. It stays
    // null until Init.
    if (kind == MP4_TRACK_VIDEO)
        m_header.reset(new CBox_vmhd);
    else
        m_header.reset(new CBox_smhd);
    m_stbl->Init(kind, params);
    // The new header box and the Init of the table change the size computed in the constructor.
    Refresh();
}

void CBox_minf::AddSample(uint32_t kind, Mp4SampleParams* sample)
{
    m_stbl->AddSample(kind, sample);
}

void CBox_minf::Refresh()
{
    m_dinf->Refresh();
    m_stbl->Refresh();
    m_contentSize = SizeOf(m_header.get()) + m_dinf->GetSize() + m_stbl->GetSize();
    UpdateSize();
}

uint32_t CBox_minf::WriteData(CByteSink& out)
{
    const size_t start = out.Position();
    WriteChild(m_header.get(), out);
    WriteChild(m_dinf.get(), out);
    WriteChild(m_stbl.get(), out);
    return CheckWritten(out, start, "CBox_minf:WriteData error!\n");
}

CBox_mdia::CBox_mdia() : CBox(BOX_MDIA), m_mdhd(new CBox_mdhd), m_hdlr(new CBox_hdlr), m_minf(new CBox_minf)
{
    Refresh();
}

void CBox_mdia::Init(uint32_t kind, const Mp4TrackParams& params)
{
    if (m_initialised)
        return;
    m_initialised = true;
    m_hdlr->Init(kind, params);
    m_minf->Init(kind, params);
    Refresh();
}

void CBox_mdia::AddSample(uint32_t kind, Mp4SampleParams* sample)
{
    m_minf->AddSample(kind, sample);
}

void CBox_mdia::Refresh()
{
    m_minf->Refresh();
    uint64_t duration = m_minf->MediaDuration();
    // mdhd is written with a 32-bit duration, so a longer one is held at the maximum instead of
    // wrapping to a small value.
    m_mdhd->SetDuration(duration > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(duration));
    m_contentSize = m_mdhd->GetSize() + m_hdlr->GetSize() + m_minf->GetSize();
    UpdateSize();
}

uint32_t CBox_mdia::WriteData(CByteSink& out)
{
    const size_t start = out.Position();
    WriteChild(m_mdhd.get(), out);
    WriteChild(m_hdlr.get(), out);
    WriteChild(m_minf.get(), out);
    return CheckWritten(out, start, "CBox_mdia:WriteData error!\n");
}

CBox_trak::CBox_trak() : CBox(BOX_TRAK), m_tkhd(new CBox_tkhd), m_mdia(new CBox_mdia)
{
    Refresh();
}

void CBox_trak::Init(uint32_t kind, const Mp4TrackParams& params)
{
    if (m_initialised)
        return;
    m_initialised = true;
    m_kind = kind;
    m_codec = params.codec;
    if (kind == MP4_TRACK_VIDEO) {
        uint32_t delta = 0;
        // Only the time scale is kept; CBox_stts::Init derives the matching delta from the same
        // parameters.
        VideoTiming(params.frameRate, params.frameRateNum, params.frameRateDen, &m_timeScale, &delta);
    } else {
        m_timeScale = params.sampleRate;
    }
    m_tkhd->Init(kind, params);
    m_mdia->SetTimeScale(m_timeScale);
    m_mdia->Init(kind, params);
    Refresh();
}

void CBox_trak::SetTime(uint32_t value)
{
    m_tkhd->SetTime(value);
    m_mdia->SetTime(value);
}

void CBox_trak::AddSample(uint32_t kind, Mp4SampleParams* sample)
{
    m_mdia->AddSample(kind, sample);
}

uint64_t CBox_trak::DurationMs() const
{
    // The sum of the edits is returned as it is, so segmentDuration has to be in milliseconds,
    // that is, a movie time scale of 1000.
    if (m_edts)
        return m_editsDuration;
    return UnitsToMilliseconds(MediaDuration(), m_timeScale);
}

void CBox_trak::SetEdits(const std::vector<Mp4Edit>& edits)
{
    if (edits.empty()) {
        // m_editsDuration may keep its old value, since DurationMs reads it only while m_edts
        // exists.
        m_edts.reset();
        return;
    }
    if (!m_edts)
        m_edts.reset(new CBox_edts);
    m_edts->SetEdits(edits);
    // Starting from 0 keeps a replaced list from adding to the old one. Empty stretches count as
    // well: 200 of delay and 5000 of media give 5200.
    m_editsDuration = 0;
    for (const Mp4Edit& edit : edits)
        m_editsDuration += edit.segmentDuration;
}

void CBox_trak::Refresh()
{
    m_mdia->Refresh();
    if (m_edts)
        m_edts->Refresh();
    // tkhd takes the duration with edits applied, while mdhd keeps that of the media alone.
    uint64_t duration = DurationMs();
    m_tkhd->SetDuration(duration > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(duration));
    m_contentSize = m_tkhd->GetSize() + SizeOf(m_edts.get()) + m_mdia->GetSize();
    UpdateSize();
}

uint32_t CBox_trak::WriteData(CByteSink& out)
{
    const size_t start = out.Position();
    WriteChild(m_tkhd.get(), out);
    WriteChild(m_edts.get(), out);
    WriteChild(m_mdia.get(), out);
    return CheckWritten(out, start, "CBox_trak:WriteData error!\n");
}
