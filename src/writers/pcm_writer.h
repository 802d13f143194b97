// The writers whose audio is 16-bit mono PCM (FLV, ASF): audio is transcoded
// in pieces that fit the audio buffer; AAC and MPEG audio are decoded first.
#ifndef VINTREL_WRITERS_PCM_WRITER_H
#define VINTREL_WRITERS_PCM_WRITER_H

#include <cstdint>

#include "writers/decoded_audio.h"
#include "writers/muxing_writer.h"
#include "writers/pcm_transcoder.h"
#include "writers/work_buffer.h"

struct DecodedSamples {
    const uint8_t* data;
    uint32_t length;  // bytes
};

class CPcmWriter : public CMuxingWriter {
public:
    static constexpr uint32_t kAudioOutSize = 0x100000;

    CPcmWriter(uint32_t containerType, uint32_t muxType, bool streamed);
    ~CPcmWriter() override;
    CPcmWriter(const CPcmWriter&) = delete;
    CPcmWriter& operator=(const CPcmWriter&) = delete;

    uint32_t GetType() override { return m_containerType; }
    // Also AAC and MPEG audio in a build without their decoder.
    const char* Refusal(bool video, uint32_t encoding) const override;

protected:
    // The rate the container's audio is delivered at, for an input rate.
    virtual uint32_t OutputRate(uint32_t inputRate) const = 0;
    bool InputAudio(const uint8_t* payload, uint32_t payloadLength, const WriterFrameParams& params,
                    const WriterFrameTiming& timing) override;
    // AAC or MPEG audio (params' encoding) decoded into 16-bit samples, with
    // params then describing them (at most maxChannels channels); the
    // timing's lead-in is left out. False when nothing came out (also where
    // this build has no decoder, which Refusal tells).
    bool DecodeCoded(const uint8_t* payload, uint32_t payloadLength, const WriterFrameTiming& timing,
                     uint32_t maxChannels, WriterFrameParams* params, DecodedSamples* samples);

private:
    bool InputPcm(const uint8_t* payload, uint32_t payloadLength, const WriterFrameParams& params,
                  const WriterFrameTiming& timing);

    uint32_t m_containerType;
    CPcmTranscoder m_transcoder;
    WorkBuffer m_audioOut;
    CDecodedAudio m_decoded;
};

#endif
