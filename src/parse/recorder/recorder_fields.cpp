/*
 * Decodes a bit-packed date and a sample-rate index into plain values.
 */
#include "parse/recorder/recorder_fields.h"

void UnpackRecorderDate(uint32_t v, FrameInfo* record)
{
    // Six bits span 2000 to 2063; a zero word gives month 0 and day 0.
    record->year = 2000 + (v >> 26);
    record->month = (v >> 22) & 15;
    record->day = (v >> 17) & 31;
    record->hour = (v >> 12) & 31;
    record->minute = (v >> 6) & 63;
    record->second = v & 63;
    record->millisecond = 0;
}

uint32_t RecorderSampleRate(uint32_t index)
{
    static const uint32_t kRates[10] = {8000, 4000, 8000, 11025, 16000, 20000, 22050, 32000, 44100, 48000};
    return index < 10 ? kRates[index] : 8000;
}
