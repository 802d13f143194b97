// What an MP4 track makes of a frame: the track's parameters from the frame
// that makes it, an H.264 access unit in the length-prefixed form the
// samples take, and the samples one audio payload holds.
#ifndef VINTREL_MUX_MP4_TRACK_SAMPLES_H
#define VINTREL_MUX_MP4_TRACK_SAMPLES_H

#include <cstddef>
#include <cstdint>

#include "mux/common/avc_nal.h"
#include "mux/common/mux.h"
#include "mux/mp4/mp4_audio_frames.h"
#include "mux/mp4/mp4_box.h"

Mp4TrackParams VideoTrackParams(const MuxFrame& frame);

// Bytes of the length-prefixed form of an H.264 or H.265 access unit; 0 when the
// frame is stored as it came (another encoding, or no start code). The
// access unit's NAL units are left in units, for the write.
size_t LengthPrefixedSampleSize(const MuxFrame& frame, CNalUnitList* units);
// Writes that form of the units found into out, which holds
// LengthPrefixedSampleSize bytes.
void WriteLengthPrefixedSample(const CNalUnitList& units, uint8_t* out);

// The samples of one audio payload, front to back: every ADTS or MPEG audio
// frame is one (without its ADTS header), a truncated last frame is
// dropped, and a payload that does not start with a frame header is one
// sample as it stands.
class CAudioSampleWalk {
public:
    explicit CAudioSampleWalk(const MuxFrame& frame);
    // False after the last sample.
    bool Next(const uint8_t** data, uint32_t* length);

private:
    uint32_t m_codec;
    const uint8_t* m_data;
    size_t m_length;
    size_t m_pos = 0;
    bool m_framed;
};

#endif
