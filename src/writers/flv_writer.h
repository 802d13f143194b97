// The writer of container types 6 (FLV file) and 9 (FLV stream).
#ifndef VINTREL_WRITERS_FLV_WRITER_H
#define VINTREL_WRITERS_FLV_WRITER_H

#include <cstdint>

#include "media/output_formats.h"
#include "writers/pcm_writer.h"

class CFlvWriter : public CPcmWriter {
public:
    explicit CFlvWriter(const OutputFormat& format);

    // 5512, 11025, 22050 or 44100 Hz: the rates FLV's SoundRate codes stand for.
    static uint32_t AudioRateFor(uint32_t inputRate);

protected:
    uint32_t OutputRate(uint32_t inputRate) const override { return AudioRateFor(inputRate); }
};

#endif
