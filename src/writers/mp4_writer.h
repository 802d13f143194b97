// The writer of container type 3: an MP4 file written by the MP4 muxer, with
// audio delivered as AAC.
#ifndef VINTREL_WRITERS_MP4_WRITER_H
#define VINTREL_WRITERS_MP4_WRITER_H

#include <cstdint>
#include <string>

#include "mux/mux.h"
#include "writers/aac_transcoder.h"
#include "writers/output_file.h"
#include "writers/work_buffer.h"
#include "writers/writer_base.h"

class CMp4Writer : public CWriterBase {
public:
    static constexpr uint32_t kAudioOutSize = 0x100000;

    CMp4Writer();
    ~CMp4Writer() override;
    CMp4Writer(const CMp4Writer&) = delete;
    CMp4Writer& operator=(const CMp4Writer&) = delete;

    int32_t InputFrame(uint8_t* scratch, uint32_t* scratchLength, const uint8_t* payload, uint32_t payloadLength,
                       const WriterFrameParams* params) override;
    uint32_t GetType() override { return 3; }
    int32_t Open(const WriterTarget& target, int32_t flag) override;
    // Drains the encoder, writes the sample tables and closes the file.
    void Finish() override;

private:
    static int OnOutput(MuxOutput* record, void* user);
    void InputVideo(const uint8_t* payload, uint32_t payloadLength, const WriterFrameParams& params);
    void InputAudio(const uint8_t* payload, uint32_t payloadLength, const WriterFrameParams& params);
    void SendAudio(uint32_t length, uint32_t sampleRate, uint32_t bitsPerSample, uint32_t channels);

    MuxHandle m_muxer = nullptr;
    std::string m_path;
    COutputFile m_file;
    CAacTranscoder m_transcoder;
    WorkBuffer m_audioOut;
    // The first audio frame's format, which the whole audio track keeps.
    uint32_t m_sampleRate = 0;
    uint32_t m_bitsPerSample = 0;
    uint32_t m_channels = 0;
    bool m_finished = false;
};

#endif
