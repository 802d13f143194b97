// The boxes of fragmented MP4: the movie extends boxes of the moov (mvex with
// mehd and trex) and a movie fragment (moof with mfhd and one traf per
// track, each with tfhd, tfdt and trun).
#ifndef VINTREL_MUX_MP4_BOXES_FRAGMENT_H
#define VINTREL_MUX_MP4_BOXES_FRAGMENT_H

#include <cstdint>
#include <vector>

#include "mux/mp4/mp4_box.h"

// Sample flags: a sample that depends on no other (a sync sample), and one
// that depends on others and is not a sync sample.
constexpr uint32_t kFmp4SyncSample = 0x02000000;
constexpr uint32_t kFmp4NonSyncSample = 0x01010000;

struct Fmp4SampleEntry {
    uint32_t duration;
    uint32_t size;
    uint32_t flags;
    int32_t compositionOffset;  // presentation minus decoding time
};

class CBox_mvex : public CBoxContainer {
public:
    CBox_mvex() : CBoxContainer(BOX_MVEX, "CBox_mvex:WriteData error!\n") {}
};

// The whole duration of the movie in its time scale, 64-bit.
class CBox_mehd : public CBox {
public:
    static constexpr uint32_t kDurationAt = 12;  // from the box's first byte

    explicit CBox_mehd(uint64_t duration);
    uint32_t WriteData(CByteSink& out) override;

private:
    uint64_t m_duration;
};

class CBox_trex : public CBox {
public:
    CBox_trex(uint32_t trackId, uint32_t defaultSampleFlags);
    uint32_t WriteData(CByteSink& out) override;

private:
    uint32_t m_trackId;
    uint32_t m_defaultSampleFlags;
};

class CBox_moof : public CBoxContainer {
public:
    CBox_moof() : CBoxContainer(BOX_MOOF, "CBox_moof:WriteData error!\n") {}
};

class CBox_mfhd : public CBox {
public:
    explicit CBox_mfhd(uint32_t sequenceNumber);
    uint32_t WriteData(CByteSink& out) override;

private:
    uint32_t m_sequenceNumber;
};

class CBox_traf : public CBoxContainer {
public:
    CBox_traf() : CBoxContainer(BOX_TRAF, "CBox_traf:WriteData error!\n") {}
};

// Data offsets count from the first byte of the moof.
class CBox_tfhd : public CBox {
public:
    explicit CBox_tfhd(uint32_t trackId);
    uint32_t WriteData(CByteSink& out) override;

private:
    uint32_t m_trackId;
};

// Version 1: a 64-bit base media decode time.
class CBox_tfdt : public CBox {
public:
    explicit CBox_tfdt(uint64_t baseMediaDecodeTime);
    uint32_t WriteData(CByteSink& out) override;

private:
    uint64_t m_time;
};

// Durations and sizes of every sample, their flags when perSampleFlags
// (otherwise the track's defaults apply), and their composition offsets
// once one of them has one.
class CBox_trun : public CBox {
public:
    CBox_trun(std::vector<Fmp4SampleEntry> samples, bool perSampleFlags);
    // The offset does not change the box's size.
    void SetDataOffset(uint32_t offset) { m_dataOffset = offset; }
    uint32_t WriteData(CByteSink& out) override;
    void Refresh() override;

private:
    uint32_t Flags() const;

    std::vector<Fmp4SampleEntry> m_samples;
    bool m_perSampleFlags;
    bool m_offsets = false;
    uint32_t m_dataOffset = 0;
};

#endif
