// What the MP4 muxers read from the audio frames themselves: the parameters
// of the audio track, from the first frame's header, and where each ADTS or
// MPEG audio frame of a payload begins and ends.
#ifndef VINTREL_MUX_MP4_AUDIO_FRAMES_H
#define VINTREL_MUX_MP4_AUDIO_FRAMES_H

#include <cstddef>
#include <cstdint>

#include "mux/mp4/mp4_box.h"
#include "mux/common/mux.h"

// The audio track's parameters from its first frame; the frame's own header
// is more reliable than the parser's audio fields. sampleRate 0: the frame
// gave no rate.
Mp4TrackParams AudioTrackParams(const MuxFrame& frame);

// One audio frame at the start of a payload: its length, header included,
// and the header bytes a sample leaves out (ADTS headers; an MPEG audio
// frame keeps its header).
struct AudioFrameSpan {
    uint32_t length;
    uint32_t skip;
};

// False when data does not start with a frame header of codec.
bool NextAudioFrame(uint32_t codec, const uint8_t* data, size_t length, AudioFrameSpan* span);

#endif
