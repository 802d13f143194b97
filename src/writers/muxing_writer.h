// What every writer shares: the muxer it feeds, its destination (a file
// written at the muxer's positions, or the host's callback) and the way video
// frames are passed on. Audio is each container's own business.
#ifndef VINTREL_WRITERS_MUXING_WRITER_H
#define VINTREL_WRITERS_MUXING_WRITER_H

#include <cstdint>
#include <string>

#include "media/output_formats.h"
#include "mux/common/mux.h"
#include "writers/output_file.h"
#include "writers/writer_base.h"

class CMuxingWriter : public CWriterBase {
public:
    CMuxingWriter(uint32_t muxType, bool streamed);
    ~CMuxingWriter() override;
    CMuxingWriter(const CMuxingWriter&) = delete;
    CMuxingWriter& operator=(const CMuxingWriter&) = delete;

    using CWriterBase::InputFrame;
    int32_t InputFrame(uint8_t* scratch, uint32_t* scratchLength, const uint8_t* payload, uint32_t payloadLength,
                       const WriterFrameParams* params, const WriterFrameTiming& timing) override;
    // Non-zero when a file was asked for and cannot be written. The file is
    // created with the first bytes the muxer delivers, which it delivers
    // once the first frame reaches it. A stream writer with neither
    // callback nor path drops every record.
    int32_t Open(const WriterTarget& target, int32_t flag) override;
    // Writes what only the end knows and closes the file.
    void Finish() override;
    uint64_t DurationMs() const override;
    int OutputError() const override { return m_file.Error(); }
    // The table's reason for the container family.
    const char* Refusal(bool video, uint32_t encoding) const override;
    bool OutputCreated() const override { return m_file.Created(); }
    void SetPresentationStart(uint64_t ticks) override;

protected:
    // Audio of the container's format; timing.gapBefore is lost audio just
    // before the frame, which transcoding writers fill with FeedSilence.
    // False when the frame's samples were refused (an encoding without a
    // decoder, no memory); taken samples may reach the muxer later.
    virtual bool InputAudio(const uint8_t* payload, uint32_t payloadLength, const WriterFrameParams& params,
                            const WriterFrameTiming& timing) = 0;
    // Passes a frame to the muxer and counts the input frames it carries
    // into the container.
    void SendToMuxer(const MuxFrame& frame);
    // Audio frames carry the audio-only mark once the conversion gave it;
    // the first one carries where the audio starts as its gap.
    void SendAudioToMuxer(MuxFrame* frame);
    // ticks of 16-bit silence at params' rate and channel count, through
    // InputAudio; nothing for an encoding without a decoder.
    void FeedSilence(uint32_t ticks, const WriterFrameParams& params);
    MuxHandle Muxer() const { return m_muxer; }
    // The host path of a file destination; empty for a callback.
    const std::string& Path() const { return m_path; }
    // The row of the container's family in the table of output formats.
    const OutputFormat* Format() const { return m_format; }
    // The writer left the first audio's lead-in out of the samples itself,
    // so the muxer is not to leave it out once more.
    void LeadInTaken() { m_audioLeadIn = 0; }
    // A record of one file of a segmented output (MuxOutput::part not
    // MUX_PART_CONTAINER); such outputs deliver them themselves.
    virtual void OnPart(const MuxOutput& record) { (void)record; }
    // The file once the muxer has finished it, trailerStart where its closing
    // records begin; for a rewrite that only the whole file allows. Sets
    // m_outputBytes to the new length.
    virtual void RewriteFinishedFile(COutputFile* file, uint64_t trailerStart)
    {
        (void)file;
        (void)trailerStart;
    }

private:
    static int OnOutput(MuxOutput* record, void* user);
    void InputVideo(const uint8_t* payload, uint32_t payloadLength, const WriterFrameParams& params,
                    const WriterFrameTiming& timing);

    bool m_streamed;
    const OutputFormat* m_format;
    // The muxer starts with the first frame it is given, so that nothing is
    // written for an input that never gives one.
    bool m_opened = false;
    bool m_started = false;
    // Audio goes to the muxer once a key frame has started the video, or
    // from the start in a recording without video; every container drops
    // earlier audio, and an encoder must not hold it.
    bool m_videoStarted = false;
    bool m_audioOnly = false;
    bool m_audioPassed = false;
    bool m_audioSent = false;
    // Ticks from the first key frame to where the audio starts, and of the
    // first audio before it.
    uint32_t m_audioStart = 0;
    uint32_t m_audioLeadIn = 0;
    MuxHandle m_muxer = nullptr;
    std::string m_path;
    // Audio frames whose samples were taken but have not reached the muxer
    // yet (an encoder gathers whole frames); the next audio the muxer takes
    // or drops carries them.
    uint64_t m_pendingAudio = 0;
    // The recorder's date of the latest frame given, ms since 1970 UTC (0:
    // none); the muxer dates its container by the first frame it takes.
    int64_t m_frameUtcMs = 0;
    // The media time of the last flush of the file.
    uint64_t m_flushedMs = 0;
    DataCallback m_hostCallback = nullptr;
    void* m_hostUser = nullptr;
    COutputFile m_file;
};

#endif
