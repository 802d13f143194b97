// Boxes that move samples in time: the composition offsets of reordered
// pictures (ctts) and the edit list that says which stretch of a track plays
// when (edts with its elst).
#ifndef VINTREL_MUX_MP4_BOXES_TIMING_H
#define VINTREL_MUX_MP4_BOXES_TIMING_H

#include <cstdint>
#include <memory>
#include <vector>

#include "mux/mp4/mp4_box.h"

// Presentation minus decoding time of every sample, as runs of equal offsets;
// version 1 (signed offsets) once an offset is negative.
class CBox_ctts : public CBox {
public:
    // The samples before this one had no offset.
    explicit CBox_ctts(uint32_t samplesBefore);
    void AddSample(uint32_t kind, Mp4SampleParams* sample) override;
    uint32_t WriteData(CByteSink& out) override;
    void Refresh() override;

private:
    struct Run {
        uint32_t count;
        int32_t offset;
    };

    std::vector<Run> m_runs;
    bool m_signed = false;
};

struct Mp4Edit {
    uint64_t segmentDuration;  // movie time scale
    int64_t mediaTime;         // track time scale; -1: an empty stretch
};

class CBox_elst : public CBox {
public:
    CBox_elst();
    void SetEdits(const std::vector<Mp4Edit>& edits);
    uint32_t WriteData(CByteSink& out) override;
    void Refresh() override;

private:
    std::vector<Mp4Edit> m_edits;
    bool m_wide = false;
};

class CBox_edts : public CBox {
public:
    CBox_edts();
    void SetEdits(const std::vector<Mp4Edit>& edits) { m_elst->SetEdits(edits); }
    uint32_t WriteData(CByteSink& out) override;
    void Refresh() override;

private:
    std::unique_ptr<CBox_elst> m_elst;
};

#endif
