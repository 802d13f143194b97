// The HLS segmenter: the fragmented MP4 muxer's output cut into an
// initialisation segment and numbered media segments. A segment begins with
// a fragment that starts at a key frame, and the first such fragment after
// the target length begins the next one, so every segment can be played on
// its own and none is cut inside a group of pictures.
#ifndef VINTREL_MUX_HLS_MUXER_H
#define VINTREL_MUX_HLS_MUXER_H

#include <cstdint>

#include "mux/mp4/fmp4_muxer.h"

class CHlsMuxer : public CFmp4Muxer {
public:
    static constexpr uint64_t kDefaultSegmentUs = 4000000;

    explicit CHlsMuxer(const MuxParams* params);

    int32_t Open() override;
    // Ends the last media segment after the fragmented muxer's trailer.
    int32_t WriteTrailer(uint32_t reserved1, uint32_t reserved2) override;
    // "segment": the target length in seconds ("4", "2.5"), from 0.1 to 3600.
    bool SetOption(const char* key, const char* value) override;

    uint64_t SegmentUs() const { return m_segmentUs; }

private:
    void BeforeInit() override;
    void BeforeFragment(const FragmentSpan& span) override;
    // Ends the segment as soon as the key frame that starts the next one
    // arrives, so that a live playlist lists it one fragment earlier.
    void AfterFragment(uint64_t nextUs, bool nextIsKey) override;

    uint64_t m_segmentUs = kDefaultSegmentUs;
    uint32_t m_segment = 0;  // the open media segment; 0 before the first
    bool m_segmentEnded = false;  // it has ended, and the next fragment begins the next one
    uint64_t m_segmentStartUs = 0;
    uint64_t m_endUs = 0;  // where the last fragment written ends
};

// Seconds as a decimal ("4", "0.5", "12.250") in microseconds; false for
// anything else, a value past limitUs included.
bool ParseSeconds(const char* text, uint64_t limitUs, uint64_t* us);

#endif
