// The writer of container types 6 and 9 (FLV file and stream, PCM audio) and
// 12 and 13 (the same with AAC audio). AAC, and MP3 at a rate FLV has a code
// for, go in as they come; other audio becomes 16-bit PCM, or AAC for 12 and
// 13.
#ifndef VINTREL_WRITERS_FLV_WRITER_H
#define VINTREL_WRITERS_FLV_WRITER_H

#include <cstdint>

#include "media/output_formats.h"
#include "writers/aac_transcoder.h"
#include "writers/pcm_writer.h"
#include "writers/work_buffer.h"

class CFlvWriter : public CPcmWriter {
public:
    explicit CFlvWriter(const OutputFormat& format);
    ~CFlvWriter() override;

    // 5512, 11025, 22050 or 44100 Hz: the rates FLV's SoundRate codes stand for.
    static uint32_t AudioRateFor(uint32_t inputRate);
    // Whether FLV carries the frame as it is: AAC, and MP3 (layer III) at
    // 11025, 22050 or 44100 Hz.
    static bool CarriedAsItIs(const uint8_t* payload, uint32_t payloadLength, uint32_t encoding);

    void Finish() override;
    // AAC goes in as it comes, whatever the build has; audio that must become
    // AAC needs the encoder.
    const char* Refusal(bool video, uint32_t encoding) const override;

protected:
    uint32_t OutputRate(uint32_t inputRate) const override { return AudioRateFor(inputRate); }
    bool InputAudio(const uint8_t* payload, uint32_t payloadLength, const WriterFrameParams& params,
                    const WriterFrameTiming& timing) override;

private:
    bool EncodeAac(const uint8_t* payload, uint32_t payloadLength, const WriterFrameParams& params,
                   const WriterFrameTiming& timing);
    void SendEncoded(uint32_t length);

    bool m_aacAudio;
    bool m_finished = false;
    CAacTranscoder m_encoder;
    WorkBuffer m_encoded;
    // The format the encoder was opened with, by the first audio frame.
    uint32_t m_encodedRate = 0;
    uint32_t m_encodedChannels = 0;
    // Encoder priming samples not yet left out.
    uint32_t m_primingLeft = 0;
};

#endif
