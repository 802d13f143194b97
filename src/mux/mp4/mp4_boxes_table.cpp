/*
 * Collects the timing, size, position and key frame of each sample and writes them as the tables a
 * player uses to find samples. CBox_stbl owns the tables: Init passes the track settings down,
 * AddSample hands each sample to the tables that need it, and Refresh adds up the sizes before
 * WriteData puts the children out. Adding or stretching samples leaves the stored sizes as they
 * were, so Refresh has to run between the last change and writing. When the samples live in
 * fragments, only the sample entry box still receives them and the tables stay empty.
 */
#include "mux/mp4/mp4_boxes_table.h"

#include "media/audio_header.h"
#include "mux/common/byte_sink.h"
#include "mux/common/mux.h"
#include "mux/mp4/mp4_boxes_entry.h"
#include "mux/mp4/mp4_boxes_timing.h"
#include "media/frame_info.h"

void VideoTiming(uint32_t frameRate, uint32_t rateNum, uint32_t rateDen, uint32_t* timeScale,
                 uint32_t* sampleDelta)
{
    if (rateNum != 0 && rateDen > 1) {
        const uint64_t ticks = uint64_t{kMuxClock} * rateDen;
        // For 30000/1001, 90000 * 1001 / 30000 is exactly 3003. For 24000/1001 it would be
        // 3753.75, so the rate itself becomes the time scale: 24000 units per second, 1001 per
        // frame.
        if (ticks % rateNum == 0) {
            *timeScale = kMuxClock;
            *sampleDelta = static_cast<uint32_t>(ticks / rateNum);
        } else {
            *timeScale = rateNum;
            *sampleDelta = rateDen;
        }
        return;
    }
    // A rateDen of 0 or 1 also ends up here, where only frameRate counts.
    uint32_t rate = frameRate ? frameRate : kDefaultFrameRate;
    // 25 gives a scale of 1000 and a delta of 40; 30 does not divide 1000 and gives 30000 and
    // 1000. The bound in the next branch keeps 1000 * rate within 32 bits; above it a frame is one
    // unit.
    if (1000 % rate == 0) {
        *timeScale = 1000;
        *sampleDelta = 1000 / rate;
    } else if (rate <= 0xFFFFFFFFu / 1000) {
        *timeScale = 1000 * rate;
        *sampleDelta = 1000;
    } else {
        *timeScale = rate;
        *sampleDelta = 1;
    }
}

CBox_stts::CBox_stts() : CBox(BOX_STTS)
{
    Refresh();
}

void CBox_stts::Init(uint32_t kind, const Mp4TrackParams& params)
{
    if (m_initialised)
        return;
    m_initialised = true;
    m_samplesInFragments = params.samplesInFragments;
    if (kind == MP4_TRACK_VIDEO) {
        uint32_t timeScale = 0;
        // The time scale is dropped here. CBox_trak::Init calls VideoTiming with the same
        // parameters to get it, and the two calls must stay alike or the deltas would count in the
        // wrong unit.
        VideoTiming(params.frameRate, params.frameRateNum, params.frameRateDen, &timeScale, &m_sampleDelta);
    } else if (params.codec == ENC_MPEG_AUDIO) {
        // Audio deltas are samples per frame, which fits because the track's time scale is its
        // sample rate.
        m_sampleDelta = params.audioFrameSamples ? params.audioFrameSamples : 1152;
    } else if (params.codec == ENC_AC3) {
        m_sampleDelta = kAc3FrameSamples;
    } else {
        m_sampleDelta = 1024;
    }
}

void CBox_stts::AddSample(uint32_t, Mp4SampleParams*)
{
    // Comparing with the track's delta, not just checking for a run, makes the sample after a
    // stretched one open a new run.
    if (m_runs.empty() || m_runs.back().delta != m_sampleDelta)
        m_runs.push_back({0, m_sampleDelta});
    ++m_runs.back().count;
    ++m_sampleCount;
    m_duration += m_sampleDelta;
}

void CBox_stts::ExtendLastSample(uint32_t extra)
{
    if (m_runs.empty() || extra == 0)
        return;
    Run& last = m_runs.back();
    const uint64_t delta = uint64_t{last.delta} + extra;
    // An extension that would overflow the 32-bit delta is dropped whole, and the duration stays
    // unchanged.
    if (delta > 0xFFFFFFFFu)
        return;
    // Only the latest sample may change, so it is split off a longer run: three samples of 40
    // extended by 100 become {2, 40} and {1, 140}. The count is lowered before push_back, which
    // can invalidate the reference.
    if (last.count == 1) {
        last.delta = static_cast<uint32_t>(delta);
    } else {
        --last.count;
        m_runs.push_back({1, static_cast<uint32_t>(delta)});
    }
    m_duration += extra;
}

// A later time goes through ExtendLastSample, an earlier one shortens the last sample here. With
// three samples of 40 the duration is 120: time 150 makes the last one 70 long, time 100 makes it
// 20.
void CBox_stts::EndLastSampleAt(uint64_t time)
{
    if (m_runs.empty() || time == m_duration)
        return;
    if (time > m_duration) {
        const uint64_t extra = time - m_duration;
        if (extra <= 0xFFFFFFFFu)
            ExtendLastSample(static_cast<uint32_t>(extra));
        return;
    }
    Run& last = m_runs.back();
    const uint64_t fewer = m_duration - time;
    // A time at or before the last sample's start is ignored, not clamped, so no delta becomes 0
    // and earlier samples are never cut.
    if (fewer >= last.delta)
        return;
    const uint32_t delta = static_cast<uint32_t>(last.delta - fewer);
    if (last.count == 1) {
        last.delta = delta;
    } else {
        --last.count;
        m_runs.push_back({1, delta});
    }
    m_duration -= fewer;
}

void CBox_stts::Refresh()
{
    // A track without samples still has its one entry with a count of 0,
    // unless its samples are listed in the fragments.
    const uint32_t empty = m_samplesInFragments ? 0 : 1;
    // These cases mirror the branches of WriteData: 8 bytes in all for fragments, 16 for the empty
    // track, else 8 plus 8 per run.
    const uint32_t entries = m_runs.empty() ? empty : static_cast<uint32_t>(m_runs.size());
    m_contentSize = 8 + 8 * entries;
    UpdateSize();
}

uint32_t CBox_stts::WriteData(CByteSink& out)
{
    const size_t start = out.Position();
    out.PutU32BE(0);
    if (m_runs.empty() && m_samplesInFragments) {
        out.PutU32BE(0);
    } else if (m_runs.empty()) {
        out.PutU32BE(1);
        out.PutU32BE(0);
        out.PutU32BE(m_sampleDelta);
    } else {
        out.PutU32BE(static_cast<uint32_t>(m_runs.size()));
        for (const Run& run : m_runs) {
            out.PutU32BE(run.count);
            out.PutU32BE(run.delta);
        }
    }
    return CheckWritten(out, start, "CBox_stts:WriteData error!\n");
}

CBox_stss::CBox_stss() : CBox(BOX_STSS)
{
    Refresh();
}

void CBox_stss::Refresh()
{
    m_contentSize = 8 + 4 * static_cast<uint32_t>(m_entries.size());
    UpdateSize();
}

uint32_t CBox_stss::WriteData(CByteSink& out)
{
    const size_t start = out.Position();
    out.PutU32BE(0);
    out.PutU32BE(static_cast<uint32_t>(m_entries.size()));
    for (uint32_t number : m_entries)
        out.PutU32BE(number);
    return CheckWritten(out, start, "CBox_stss:WriteData error!\n");
}

CBox_stsc::CBox_stsc() : CBox(BOX_STSC)
{
    m_contentSize = 20;
    UpdateSize();
}

void CBox_stsc::Init(uint32_t, const Mp4TrackParams& params)
{
    if (m_initialised)
        return;
    m_initialised = true;
    m_samplesInFragments = params.samplesInFragments;
    if (m_samplesInFragments) {
        m_contentSize = 8;
        UpdateSize();
    }
}

uint32_t CBox_stsc::WriteData(CByteSink& out)
{
    const size_t start = out.Position();
    out.PutU32BE(0);
    if (m_samplesInFragments) {
        out.PutU32BE(0);
        return CheckWritten(out, start, "CBox_stsc:WriteData error!\n");
    }
    // Every sample is its own chunk.
    out.PutU32BE(1);
    // First chunk 1, one sample per chunk, sample description 1. With no further entry this holds
    // for all chunks, so stsz and stco need equally many entries.
    out.PutU32BE(1);
    out.PutU32BE(1);
    out.PutU32BE(1);
    return CheckWritten(out, start, "CBox_stsc:WriteData error!\n");
}

CBox_stsz::CBox_stsz() : CBox(BOX_STSZ)
{
    Refresh();
}

void CBox_stsz::AddSample(uint32_t, Mp4SampleParams* sample)
{
    m_sizes.push_back(sample->length);
}

void CBox_stsz::Refresh()
{
    m_contentSize = 12 + 4 * static_cast<uint32_t>(m_sizes.size());
    UpdateSize();
}

uint32_t CBox_stsz::WriteData(CByteSink& out)
{
    const size_t start = out.Position();
    out.PutU32BE(0);
    // A common sample size of 0 tells the reader that the sizes are listed one by one.
    out.PutU32BE(0);
    out.PutU32BE(static_cast<uint32_t>(m_sizes.size()));
    for (uint32_t size : m_sizes)
        out.PutU32BE(size);
    return CheckWritten(out, start, "CBox_stsz:WriteData error!\n");
}

CBox_stco::CBox_stco() : CBox(BOX_STCO)
{
    Refresh();
}

void CBox_stco::AddSample(uint32_t, Mp4SampleParams* sample)
{
    m_offsets.push_back(sample->chunkOffset);
    if (sample->chunkOffset > 0xFFFFFFFFu)
        m_wide = true;
}

void CBox_stco::Refresh()
{
    // m_wide changes both the box type and the entry width, and a single large offset widens all
    // entries: 100 offsets take 408 bytes as stco and 808 as co64.
    m_header.type = m_wide ? BOX_CO64 : BOX_STCO;
    m_contentSize = 8 + (m_wide ? 8 : 4) * static_cast<uint32_t>(m_offsets.size());
    UpdateSize();
}

uint32_t CBox_stco::WriteData(CByteSink& out)
{
    const size_t start = out.Position();
    out.PutU32BE(0);
    out.PutU32BE(static_cast<uint32_t>(m_offsets.size()));
    for (uint64_t offset : m_offsets) {
        if (m_wide)
            out.PutU64BE(offset);
        else
            out.PutU32BE(static_cast<uint32_t>(offset));
    }
    return CheckWritten(out, start, "CBox_stco:WriteData error!\n");
}

CBox_stbl::CBox_stbl()
    : CBox(BOX_STBL),
      m_stsd(new CBox_stsd),
      m_stts(new CBox_stts),
      m_stsc(new CBox_stsc),
      m_stsz(new CBox_stsz),
      m_stco(new CBox_stco)
{
    Refresh();
}

// Defined here because the header only forward-declares CBox_ctts and CBox_stsd, and unique_ptr
// needs the complete types to delete them.
CBox_stbl::~CBox_stbl() = default;

void CBox_stbl::Init(uint32_t kind, const Mp4TrackParams& params)
{
    if (m_initialised)
        return;
    m_initialised = true;
    m_kind = kind;
    m_samplesInFragments = params.samplesInFragments;
    // Without an stss a reader takes every sample as a sync sample, so audio tracks get none.
    if (kind == MP4_TRACK_VIDEO && !m_samplesInFragments)
        m_stss.reset(new CBox_stss);
    m_stsd->Init(kind, params);
    m_stts->Init(kind, params);
    m_stsc->Init(kind, params);
    Refresh();
}

void CBox_stbl::AddSample(uint32_t kind, Mp4SampleParams* sample)
{
    m_stsd->AddSample(kind, sample);
    // The fragments list the samples; the sample entry still reads them.
    if (m_samplesInFragments)
        return;
    // The box starts late and is told how many samples it missed: if sample 4 is the first with an
    // offset, it begins with a run of 3 zeros. From then on zero offsets are added too, so the
    // counts cover all samples.
    if (!m_ctts && sample->compositionOffset != 0)
        m_ctts.reset(new CBox_ctts(m_nextSample - 1));
    if (m_ctts)
        m_ctts->AddSample(kind, sample);
    m_stts->AddSample(kind, sample);
    if (m_stss && sample->frameKind == VIDEO_INTRA)
        m_stss->AddKeyFrame(m_nextSample);
    m_stsz->AddSample(kind, sample);
    m_stco->AddSample(kind, sample);
    // Sample numbers start at 1. Counting up last lets the ctts and stss steps above use this
    // sample's own number.
    ++m_nextSample;
}

void CBox_stbl::Refresh()
{
    CBox* children[] = {m_stsd.get(), m_stts.get(), m_ctts.get(), m_stss.get(),
                        m_stsc.get(), m_stsz.get(), m_stco.get()};
    m_contentSize = 0;
    for (CBox* child : children) {
        if (child) {
            child->Refresh();
            m_contentSize += child->GetSize();
        }
    }
    UpdateSize();
}

uint32_t CBox_stbl::WriteData(CByteSink& out)
{
    const size_t start = out.Position();
    WriteChild(m_stsd.get(), out);
    WriteChild(m_stts.get(), out);
    WriteChild(m_ctts.get(), out);
    WriteChild(m_stss.get(), out);
    WriteChild(m_stsc.get(), out);
    WriteChild(m_stsz.get(), out);
    WriteChild(m_stco.get(), out);
    return CheckWritten(out, start, "CBox_stbl:WriteData error!\n");
}
