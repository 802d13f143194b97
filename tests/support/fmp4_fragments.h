// Reads a fragmented MP4 file back for tests: the tracks its initialisation
// segment declares and, per complete fragment, each track's run of samples.
#ifndef VINTREL_TESTS_SUPPORT_FMP4_FRAGMENTS_H
#define VINTREL_TESTS_SUPPORT_FMP4_FRAGMENTS_H

#include <cstdint>
#include <string>
#include <vector>

#include "support/test_env.h"

namespace vtest {

struct Fmp4Track {
    uint32_t id = 0;
    std::string handler;         // "vide", "soun"
    uint32_t timeScale = 0;
    uint32_t defaultFlags = 0;   // trex
    int64_t editMediaTime = -1;  // the elst's media_time; -1 without an edit list
    uint32_t tableSamples = 0;   // samples the moov's own tables list (stsz)
};

struct Fmp4Sample {
    uint32_t duration = 0;
    uint32_t size = 0;
    uint32_t flags = 0;  // the run's, or the track's default
    bool Sync() const { return (flags & 0x00010000) == 0; }
};

struct Fmp4Run {
    uint32_t trackId = 0;
    uint64_t baseTime = 0;  // tfdt
    uint32_t tfdtVersion = 0;  // 1: a 64-bit time
    uint64_t dataStart = 0; // absolute position of the first sample
    std::vector<Fmp4Sample> samples;
};

struct Fmp4Fragment {
    uint64_t moofOffset = 0;
    uint64_t end = 0;  // after its mdat
    uint32_t sequence = 0;
    std::vector<Fmp4Run> runs;
};

struct Fmp4File {
    std::string error;  // empty when the structure holds together
    std::vector<std::string> topLevel;  // types of the whole top-level boxes
    std::vector<Fmp4Track> tracks;
    std::vector<Fmp4Fragment> fragments;  // complete ones: moof and the whole mdat after it
    uint64_t initEnd = 0;
    uint32_t mvhdDuration = 0;
    uint64_t mehdDuration = 0;  // 0 without mehd
    bool hasMfra = false;
    uint32_t mfraEntries = 0;   // over all tfra boxes

    const Fmp4Track* Track(const std::string& handler) const;
    // Every sample of the track over all fragments, in order.
    std::vector<Fmp4Sample> Samples(uint32_t trackId) const;
};

Fmp4File ReadFmp4(const Bytes& bytes);

}  // namespace vtest

#endif
