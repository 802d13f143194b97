// The shared body of the writers whose audio is 16-bit mono PCM (FLV, ASF):
// the destination (file or host callback), video pass-through and audio
// transcoding in pieces that fit the audio buffer.
#ifndef VINTREL_WRITERS_PCM_WRITER_H
#define VINTREL_WRITERS_PCM_WRITER_H

#include <cstdint>
#include <string>

#include "mux/mux.h"
#include "writers/output_file.h"
#include "writers/pcm_transcoder.h"
#include "writers/work_buffer.h"
#include "writers/writer_base.h"

class CPcmWriter : public CWriterBase {
public:
    static constexpr uint32_t kAudioOutSize = 0x100000;

    CPcmWriter(uint32_t containerType, uint32_t muxType, bool streamed);
    ~CPcmWriter() override;
    CPcmWriter(const CPcmWriter&) = delete;
    CPcmWriter& operator=(const CPcmWriter&) = delete;

    int32_t InputFrame(uint8_t* scratch, uint32_t* scratchLength, const uint8_t* payload, uint32_t payloadLength,
                       const WriterFrameParams* params) override;
    uint32_t GetType() override { return m_containerType; }
    // File types: non-zero when the file cannot be created. Stream types: 0;
    // without a callback every record is dropped.
    int32_t Open(const WriterTarget& target, int32_t flag) override;
    void Finish() override;

protected:
    // The rate the container's audio is delivered at, for an input rate.
    virtual uint32_t OutputRate(uint32_t inputRate) const = 0;

private:
    static int OnOutput(MuxOutput* record, void* user);
    void InputVideo(const uint8_t* payload, uint32_t payloadLength, const WriterFrameParams& params);
    void InputAudio(const uint8_t* payload, uint32_t payloadLength, const WriterFrameParams& params);

    uint32_t m_containerType;
    bool m_streamed;
    MuxHandle m_muxer = nullptr;
    std::string m_path;
    DataCallback m_hostCallback = nullptr;
    void* m_hostUser = nullptr;
    COutputFile m_file;
    CPcmTranscoder m_transcoder;
    WorkBuffer m_audioOut;
};

#endif
