// An MP4 file made for progressive download: once the file is finished, its
// moov box goes from the end to the front, after the ftyp box, and the media
// data moves forward to make room for it.
#ifndef VINTREL_WRITERS_MP4_FASTSTART_H
#define VINTREL_WRITERS_MP4_FASTSTART_H

#include <cstdint>

#include "writers/output_file.h"

// The media data is copied from its end backwards through a buffer of
// kMoveBufferSize bytes, so that the memory taken does not grow with the
// file; the moov box itself is held once. moovStart is where the moov box
// stands, end where the file ends. The samples stay as they were; a free box
// right after the ftyp box, where there is one, is taken over by the moov
// box, and the file is cut to its new end. False when the
// head or the moov box is not what the MP4 muxer writes (the file is then
// left as it is) or a read or write failed (the file's error tells why).
// newEnd receives the file's new length.
bool MoveMoovToFront(COutputFile* file, uint64_t moovStart, uint64_t end, uint64_t* newEnd);

constexpr uint32_t kMoveBufferSize = 1u << 20;

#endif
