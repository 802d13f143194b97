// The writer of container types 7 (ASF file) and 8 (ASF stream).
#ifndef VINTREL_WRITERS_ASF_WRITER_H
#define VINTREL_WRITERS_ASF_WRITER_H

#include <cstdint>

#include "media/output_formats.h"
#include "writers/pcm_writer.h"

class CAsfWriter : public CPcmWriter {
public:
    static constexpr uint32_t kAudioRate = 16000;

    explicit CAsfWriter(const OutputFormat& format);

protected:
    uint32_t OutputRate(uint32_t) const override { return kAudioRate; }
};

#endif
