// Time stamps for MPEG-1/2 pictures whose PES packet gave them none. A PES
// stamp belongs to the first picture that begins in the packet, so when two
// pictures begin in one packet the second has none; with B-pictures it must
// still be shown in its place. Its temporal_reference, the display position
// within its group of pictures, gives that place from a stamped picture of the
// same group, or, before the group has one, from where the group before it
// ended.
#ifndef VINTREL_PARSE_MPEG_VIDEO_STAMPS_H
#define VINTREL_PARSE_MPEG_VIDEO_STAMPS_H

#include <cstdint>

#include "media/mpeg_video_headers.h"
#include "parse/mpeg/pes_header.h"

class CMpegVideoStamps {
public:
    // Takes the stamps of each picture in decoding order; fills them in
    // where the picture has none and the group it is in has a stamped one.
    void Take(const MpegVideoFrameFacts& facts, PesTimes* times);

private:
    // The latest presentation time of the group so far.
    void NoteShown(uint64_t pts);

    uint32_t m_rateNum = 0;
    uint32_t m_rateDen = 0;
    uint64_t m_group = 0;       // group of pictures headers met
    bool m_haveReference = false;
    uint64_t m_referenceGroup = 0;
    uint32_t m_referenceTemporal = 0;
    uint64_t m_referencePts = 0;
    bool m_haveDts = false;
    uint64_t m_lastDts = 0;
    bool m_haveGroupLast = false;
    uint64_t m_groupLast = 0;
    bool m_groupStartKnown = false;
    uint64_t m_groupStart = 0;  // when the current group's first picture in display order is shown
};

#endif
