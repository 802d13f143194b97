// The writer of VT_CONTAINER_MP4_FILE: an MP4 file written by the MP4 muxer, with
// audio delivered as AAC, or as MPEG audio when it comes as such.
#ifndef VINTREL_WRITERS_MP4_WRITER_H
#define VINTREL_WRITERS_MP4_WRITER_H

#include <cstdint>

#include "writers/aac_transcoder.h"
#include "writers/muxing_writer.h"
#include "writers/work_buffer.h"

class CMp4Writer : public CMuxingWriter {
public:
    static constexpr uint32_t kAudioOutSize = 0x100000;

    CMp4Writer();
    ~CMp4Writer() override;
    CMp4Writer(const CMp4Writer&) = delete;
    CMp4Writer& operator=(const CMp4Writer&) = delete;

    uint32_t GetType() override { return 3; }
    // Drains the encoder, writes the sample tables and closes the file.
    void Finish() override;
    // Also G.711 and PCM audio in a build without an AAC encoder.
    const char* Refusal(bool video, uint32_t encoding) const override;
    // "faststart" ("1" or "0"): the moov box in front of the media data; the
    // file form only.
    bool TakesOption(const char* key) const override;
    WriterOptionResult SetOption(const char* key, const char* value) override;

protected:
    // For the fragmented form, which delivers through another muxer type.
    CMp4Writer(uint32_t muxType, bool streamed);
    bool InputAudio(const uint8_t* payload, uint32_t payloadLength, const WriterFrameParams& params,
                    const WriterFrameTiming& timing) override;

    void RewriteFinishedFile(COutputFile* file, uint64_t trailerStart) override;

private:
    // Passed-through audio carries the time lost before it; encoded AAC
    // carries the encoder's delay and the samples it has taken in.
    void SendAudio(const uint8_t* data, uint32_t length, uint32_t codec, uint32_t sampleRate, uint32_t bitsPerSample,
                   uint32_t channels, bool encoded, uint32_t gapBefore);

    CAacTranscoder m_transcoder;
    WorkBuffer m_audioOut;
    // The first audio frame's format, which the whole audio track keeps.
    uint32_t m_sampleRate = 0;
    uint32_t m_bitsPerSample = 0;
    uint32_t m_channels = 0;
    bool m_finished = false;
    // The plain file form, not one of the fragmented forms built on this writer.
    bool m_plainFile = false;
    bool m_faststart = false;
    // The encoder is opened by the first frame that needs encoding, so that
    // AAC passed through never loads the codec library.
    bool m_encoderOpened = false;
};

#endif
