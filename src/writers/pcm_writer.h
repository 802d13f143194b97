// The writers whose audio is 16-bit mono PCM (FLV, ASF): audio is transcoded
// in pieces that fit the audio buffer.
#ifndef VINTREL_WRITERS_PCM_WRITER_H
#define VINTREL_WRITERS_PCM_WRITER_H

#include <cstdint>

#include "writers/muxing_writer.h"
#include "writers/pcm_transcoder.h"
#include "writers/work_buffer.h"

class CPcmWriter : public CMuxingWriter {
public:
    static constexpr uint32_t kAudioOutSize = 0x100000;

    CPcmWriter(uint32_t containerType, uint32_t muxType, bool streamed);
    ~CPcmWriter() override;
    CPcmWriter(const CPcmWriter&) = delete;
    CPcmWriter& operator=(const CPcmWriter&) = delete;

    uint32_t GetType() override { return m_containerType; }

protected:
    // The rate the container's audio is delivered at, for an input rate.
    virtual uint32_t OutputRate(uint32_t inputRate) const = 0;

private:
    bool InputAudio(const uint8_t* payload, uint32_t payloadLength, const WriterFrameParams& params,
                    const WriterFrameTiming& timing) override;

    uint32_t m_containerType;
    CPcmTranscoder m_transcoder;
    WorkBuffer m_audioOut;
};

#endif
