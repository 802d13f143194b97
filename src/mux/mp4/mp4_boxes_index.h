// The random access index at the end of a fragmented MP4 file: mfra with
// one tfra per track, closed by mfro.
#ifndef VINTREL_MUX_MP4_BOXES_INDEX_H
#define VINTREL_MUX_MP4_BOXES_INDEX_H

#include <cstdint>
#include <vector>

#include "mux/mp4/mp4_box.h"

struct Fmp4RandomAccess {
    uint64_t time;          // in the track's time scale
    uint64_t moofOffset;    // position of the fragment's moof
    uint32_t trafNumber;    // 1-based
    uint32_t sampleNumber;  // 1-based, within the run
};

class CBox_mfra : public CBoxContainer {
public:
    CBox_mfra() : CBoxContainer(BOX_MFRA, "CBox_mfra:WriteData error!\n") {}
};

class CBox_tfra : public CBox {
public:
    CBox_tfra(uint32_t trackId, std::vector<Fmp4RandomAccess> entries);
    uint32_t WriteData(CByteSink& out) override;
    void Refresh() override;

private:
    uint32_t m_trackId;
    std::vector<Fmp4RandomAccess> m_entries;
};

// The size of the whole mfra, so that a reader finds the index from the end.
class CBox_mfro : public CBox {
public:
    explicit CBox_mfro(uint32_t mfraSize);
    uint32_t WriteData(CByteSink& out) override;

private:
    uint32_t m_mfraSize;
};

#endif
