// Where the audio of one payload can be parted: between its coded frames
// (AAC in ADTS, AC-3, MPEG audio, several of which one payload may hold) or
// between its samples (G.711, PCM). A cut or a split that falls inside a
// payload parts it there, so that each side keeps the sound of its own time.
#ifndef VINTREL_API_AUDIO_SPLIT_H
#define VINTREL_API_AUDIO_SPLIT_H

#include <cstdint>

#include "writers/writer_base.h"

struct AudioBoundary {
    uint32_t offset;  // bytes of the payload before it
    uint64_t ticks;   // 90 kHz ticks of audio before it
};

// The first boundary at or after ticks from the payload's start; the end
// of the payload ({length, its ticks}) when none lies before it. A payload
// of an encoding that cannot be parted has only its end, with 0 ticks when
// its length in time is not known.
AudioBoundary AudioBoundaryAt(const uint8_t* payload, uint32_t length, const WriterFrameParams& params,
                              uint64_t ticks);

// The payload after the boundary at or after ticks, with its position and
// timing moved to there; false when nothing is left after it.
bool AudioAfter(const uint8_t** payload, uint32_t* length, const WriterFrameParams& params, uint64_t ticks,
                WriterFrameTiming* timing);

#endif
