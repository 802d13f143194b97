// Time stamps for MPEG-4 Part 2 pictures whose PES packet gave them none (a
// muxer that packs several pictures into one packet stamps only the first).
// Each VOP header states when the picture is shown, in units of the object
// layer's vop_time_increment_resolution: an unstamped picture is shown that
// much after the latest stamped one and decoded a frame period after the
// picture before it.
#ifndef VINTREL_PARSE_MPEG_MPEG4_VIDEO_STAMPS_H
#define VINTREL_PARSE_MPEG_MPEG4_VIDEO_STAMPS_H

#include <cstdint>

#include "parse/mpeg/pes_header.h"

class CMpeg4VideoStamps {
public:
    // Takes the next picture in decoding order: its bytes, the resolution
    // of an object layer header among them (0 when none), its own stamps
    // and the frame period in 90 kHz ticks (0 when unknown); fills the
    // stamps in where it has none and the times tell them.
    void Take(const uint8_t* bytes, uint32_t length, uint32_t resolution, uint64_t frameTicks, PesTimes* times);

private:
    // The picture's time in resolution units on the stream's own clock;
    // false when its VOP header cannot be read.
    bool ShownAt(const uint8_t* bytes, uint32_t length, int64_t* time);

    uint32_t m_resolution = 0;
    int64_t m_timeBase = 0;      // whole seconds of the latest I-, P- or S-VOP
    int64_t m_lastTimeBase = 0;  // the one before it, which B-VOPs count from
    bool m_haveReference = false;
    int64_t m_referenceTime = 0;  // resolution units
    uint64_t m_referencePts = 0;
    bool m_haveDts = false;
    uint64_t m_lastDts = 0;
};

#endif
