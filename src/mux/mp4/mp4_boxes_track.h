// A track: trak with its media (mdia) and media information (minf) boxes.
#ifndef VINTREL_MUX_MP4_BOXES_TRACK_H
#define VINTREL_MUX_MP4_BOXES_TRACK_H

#include <cstdint>
#include <memory>

#include "mux/mp4/mp4_box.h"
#include "mux/mp4/mp4_boxes_media.h"
#include "mux/mp4/mp4_boxes_table.h"
#include "mux/mp4/mp4_boxes_timing.h"

class CBox_minf : public CBox {
public:
    CBox_minf();
    void Init(uint32_t kind, const Mp4TrackParams& params) override;
    void AddSample(uint32_t kind, Mp4SampleParams* sample) override;
    uint32_t WriteData(CByteSink& out) override;
    void Refresh() override;
    uint64_t MediaDuration() const { return m_stbl->MediaDuration(); }
    CBox_stbl& SampleTable() { return *m_stbl; }

private:
    std::unique_ptr<CBox> m_header;  // vmhd or smhd
    std::unique_ptr<CBox_dinf> m_dinf;
    std::unique_ptr<CBox_stbl> m_stbl;
};

class CBox_mdia : public CBox {
public:
    CBox_mdia();
    void Init(uint32_t kind, const Mp4TrackParams& params) override;
    void AddSample(uint32_t kind, Mp4SampleParams* sample) override;
    uint32_t WriteData(CByteSink& out) override;
    void Refresh() override;
    uint64_t MediaDuration() const { return m_minf->MediaDuration(); }
    void SetTimeScale(uint32_t value) { m_mdhd->SetTimeScale(value); }
    void SetTime(uint32_t value) { m_mdhd->SetTime(value); }
    CBox_stbl& SampleTable() { return m_minf->SampleTable(); }

private:
    std::unique_ptr<CBox_mdhd> m_mdhd;
    std::unique_ptr<CBox_hdlr> m_hdlr;
    std::unique_ptr<CBox_minf> m_minf;
};

class CBox_trak : public CBox {
public:
    CBox_trak();
    void Init(uint32_t kind, const Mp4TrackParams& params) override;
    void AddSample(uint32_t kind, Mp4SampleParams* sample) override;
    uint32_t WriteData(CByteSink& out) override;
    void Refresh() override;

    uint32_t Kind() const { return m_kind; }
    // Creation and modification time of tkhd and mdhd, seconds since 1904.
    void SetTime(uint32_t value);
    uint32_t Codec() const { return m_codec; }
    uint32_t TimeScale() const { return m_timeScale; }
    uint64_t MediaDuration() const { return m_mdia->MediaDuration(); }
    CBox_stbl& SampleTable() { return m_mdia->SampleTable(); }
    // The track's duration in milliseconds: its edits' when it has an edit
    // list, else its media's (0 for a time scale of 0).
    uint64_t DurationMs() const;
    // Replaces the edit list; none removes it.
    void SetEdits(const std::vector<Mp4Edit>& edits);

private:
    uint32_t m_kind = 0;
    uint32_t m_codec = 0;
    uint32_t m_timeScale = 0;
    uint64_t m_editsDuration = 0;
    std::unique_ptr<CBox_tkhd> m_tkhd;
    std::unique_ptr<CBox_edts> m_edts;
    std::unique_ptr<CBox_mdia> m_mdia;
};

#endif
