// Field encodings that the recorder family's formats share: the packed date,
// the sample-rate table and the audio sample width.
#ifndef VINTREL_PARSE_RECORDER_FIELDS_H
#define VINTREL_PARSE_RECORDER_FIELDS_H

#include <cstdint>

#include "media/frame_info.h"

// The packed date (year − 2000, month, day, hour, minute, second in 6, 4, 5,
// 5, 6 and 6 bits) into year … second; millisecond 0.
void UnpackRecorderDate(uint32_t packed, FrameInfo* record);
// The sample-rate table; an index outside it gives 8000.
uint32_t RecorderSampleRate(uint32_t index);

// 8 for the encodings with 8-bit samples, 16 for every other.
inline uint32_t RecorderBitsPerSample(uint32_t encoding)
{
    return (encoding == ENC_PCM8 || encoding == ENC_AUDIO8_RAW) ? 8 : 16;
}

#endif
