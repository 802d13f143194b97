// The leaf boxes of a fragmented MP4 file that the plain MP4 tree does not
// have: the file type, empty sample tables, the movie
// extends boxes, the fragment headers and runs, and the random access index.
#ifndef VINTREL_MUX_FMP4_BOXES_H
#define VINTREL_MUX_FMP4_BOXES_H

#include <cstdint>
#include <memory>
#include <vector>

#include "mux/mp4/fmp4_box.h"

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

struct Fmp4RandomAccess {
    uint64_t time;          // in the track's time scale
    uint64_t moofOffset;    // position of the fragment's moof
    uint32_t trafNumber;    // 1-based
    uint32_t sampleNumber;  // 1-based, within the run
};

// iso6 as the major brand; iso5 and mp41 beside it.
std::unique_ptr<CFragLeaf> MakeFragmentedFtyp();
// stts, stsc, stsz or stco with no entries: the samples are in the fragments.
std::unique_ptr<CFragLeaf> MakeEmptySampleTable(const char* fourCc);
// The whole duration of the movie in its time scale, 64-bit.
std::unique_ptr<CFragLeaf> MakeMehd(uint64_t duration);
constexpr uint32_t kMehdDurationAt = 12;  // from the box's first byte
std::unique_ptr<CFragLeaf> MakeTrex(uint32_t trackId, uint32_t defaultSampleFlags);
std::unique_ptr<CFragLeaf> MakeMfhd(uint32_t sequenceNumber);
// Data offsets count from the first byte of the moof.
std::unique_ptr<CFragLeaf> MakeTfhd(uint32_t trackId);
// Version 1: a 64-bit base media decode time.
std::unique_ptr<CFragLeaf> MakeTfdt(uint64_t baseMediaDecodeTime);
// Durations and sizes of every sample, their flags when perSampleFlags
// (otherwise the track's defaults apply), and their composition offsets
// once one of them has one.
std::unique_ptr<CFragLeaf> MakeTrun(const std::vector<Fmp4SampleEntry>& samples, uint32_t dataOffset,
                                    bool perSampleFlags);
std::unique_ptr<CFragLeaf> MakeTfra(uint32_t trackId, const std::vector<Fmp4RandomAccess>& entries);
std::unique_ptr<CFragLeaf> MakeMfro(uint32_t mfraSize);

#endif
