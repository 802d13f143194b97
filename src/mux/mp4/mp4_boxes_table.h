// The sample table: stbl and its time, sync, chunk, size and offset tables.
#ifndef VINTREL_MUX_MP4_BOXES_TABLE_H
#define VINTREL_MUX_MP4_BOXES_TABLE_H

#include <cstdint>
#include <memory>
#include <vector>

#include "mux/mp4/mp4_box.h"

class CBox_ctts;
class CBox_stsd;

// Time scale and sample delta of a video track: whole-millisecond deltas
// where 1000 / frameRate is exact, otherwise 1000 units per frame so that
// the track does not drift. A frame rate of 0 counts as 25. A fractional
// rate (rateNum / rateDen, rateDen above 1) is kept exactly: in the 90 kHz
// clock where a frame is a whole number of its ticks (3003 for 30000/1001).
void VideoTiming(uint32_t frameRate, uint32_t rateNum, uint32_t rateDen, uint32_t* timeScale,
                 uint32_t* sampleDelta);

// Sample durations as runs of equal deltas: every sample lasts the track's
// delta, except one before lost time, which lasts longer. A track whose
// samples are in movie fragments lists none.
class CBox_stts : public CBox {
public:
    CBox_stts();
    void Init(uint32_t kind, const Mp4TrackParams& params) override;
    void AddSample(uint32_t kind, Mp4SampleParams* sample) override;
    uint32_t WriteData(CByteSink& out) override;
    void Refresh() override;
    // The latest sample lasts extra units longer; nothing before a sample.
    void ExtendLastSample(uint32_t extra);
    // The last sample lasts until time (in the track's units) from the
    // track's start; it keeps at least one unit.
    void EndLastSampleAt(uint64_t time);
    uint64_t MediaDuration() const { return m_duration; }
    uint32_t SampleCount() const { return m_sampleCount; }
    uint32_t SampleDelta() const { return m_sampleDelta; }

private:
    struct Run {
        uint32_t count;
        uint32_t delta;
    };

    std::vector<Run> m_runs;
    uint32_t m_sampleCount = 0;
    uint32_t m_sampleDelta = 0;
    uint64_t m_duration = 0;
    bool m_samplesInFragments = false;
};

class CBox_stss : public CBox {
public:
    CBox_stss();
    void AddKeyFrame(uint32_t sampleNumber) { m_entries.push_back(sampleNumber); }
    uint32_t WriteData(CByteSink& out) override;
    void Refresh() override;

private:
    std::vector<uint32_t> m_entries;
};

// One sample per chunk; no entry when the samples are in movie fragments.
class CBox_stsc : public CBox {
public:
    CBox_stsc();
    void Init(uint32_t kind, const Mp4TrackParams& params) override;
    uint32_t WriteData(CByteSink& out) override;

private:
    bool m_samplesInFragments = false;
};

class CBox_stsz : public CBox {
public:
    CBox_stsz();
    void AddSample(uint32_t kind, Mp4SampleParams* sample) override;
    uint32_t WriteData(CByteSink& out) override;
    void Refresh() override;

private:
    std::vector<uint32_t> m_sizes;
};

// Chunk offsets; written as co64 once an offset no longer fits 32 bits.
class CBox_stco : public CBox {
public:
    CBox_stco();
    void AddSample(uint32_t kind, Mp4SampleParams* sample) override;
    uint32_t WriteData(CByteSink& out) override;
    void Refresh() override;

private:
    std::vector<uint64_t> m_offsets;
    bool m_wide = false;
};

class CBox_stbl : public CBox {
public:
    CBox_stbl();
    ~CBox_stbl() override;
    void Init(uint32_t kind, const Mp4TrackParams& params) override;
    void AddSample(uint32_t kind, Mp4SampleParams* sample) override;
    uint32_t WriteData(CByteSink& out) override;
    void Refresh() override;
    uint64_t MediaDuration() const { return m_stts->MediaDuration(); }
    uint32_t SampleCount() const { return m_stts->SampleCount(); }
    uint32_t SampleDelta() const { return m_stts->SampleDelta(); }
    void ExtendLastSample(uint32_t extra) { m_stts->ExtendLastSample(extra); }
    void EndLastSampleAt(uint64_t time) { m_stts->EndLastSampleAt(time); }

private:
    uint32_t m_kind = 0;
    bool m_samplesInFragments = false;
    uint32_t m_nextSample = 1;
    std::unique_ptr<CBox_stsd> m_stsd;
    std::unique_ptr<CBox_stts> m_stts;
    // Made with the first sample shown at another time than it is decoded.
    std::unique_ptr<CBox_ctts> m_ctts;
    std::unique_ptr<CBox_stss> m_stss;
    std::unique_ptr<CBox_stsc> m_stsc;
    std::unique_ptr<CBox_stsz> m_stsz;
    std::unique_ptr<CBox_stco> m_stco;
};

#endif
