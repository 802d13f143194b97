// Splits a file output into parts: a new file at the first key frame after
// every segment length, OUT-001.EXT, OUT-002.EXT, … (media/segment_paths.h).
// Each part is a whole container of its own, made by a writer of its own,
// that starts at its key frame at time 0. Audio that comes after the picture
// that began the next part, but belongs before it, still goes to the part
// before, which stays open until the audio has passed the split.
#ifndef VINTREL_API_SEGMENT_WRITER_H
#define VINTREL_API_SEGMENT_WRITER_H

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "media/clock.h"
#include "writers/writer_base.h"

class CSegmentWriter : public CWriterBase {
public:
    using Settings = std::vector<std::pair<std::string, std::string>>;
    // The part before a split waits this long for its last audio.
    static constexpr uint64_t kAudioLagTicks = 10ull * kClockRate;

    // Parts of the container type, each given the writer settings, written
    // to the numbered paths of path.
    CSegmentWriter(uint32_t type, const std::string& path, int32_t flag, uint64_t segmentTicks,
                   const Settings& settings);
    ~CSegmentWriter() override;

    using CWriterBase::InputFrame;
    int32_t InputFrame(uint8_t* scratch, uint32_t* scratchLength, const uint8_t* payload, uint32_t payloadLength,
                       const WriterFrameParams* params, const WriterFrameTiming& timing) override;
    // Parts whose file was created.
    uint32_t Files() const;

    uint32_t GetType() override { return m_type; }
    // The paths come from the constructor.
    int32_t Open(const WriterTarget& target, int32_t flag) override;
    void Finish() override;
    const char* Refusal(bool video, uint32_t encoding) const override;
    bool OutputCreated() const override { return Files() > 0; }
    void SetPresentationStart(uint64_t ticks) override { m_presentationStart = ticks; }
    const char* LeftOutReason(bool video) const override;
    uint64_t DurationMs() const override;
    int OutputError() const override;

private:
    struct Part {
        std::unique_ptr<CWriterBase> writer;
        uint64_t origin = 0;  // where it starts on the timeline
        bool videoSent = false;
        bool audioSent = false;
    };
    struct Totals {
        uint64_t bytes = 0;
        uint64_t videoWritten = 0;
        uint64_t audioWritten = 0;
        uint64_t videoLeftOut = 0;
        uint64_t audioLeftOut = 0;
        uint64_t durationMs = 0;
        uint32_t files = 0;
        int error = 0;
        int64_t recordingStartMs = 0;
        int64_t recordingEndMs = 0;
    };

    // Finishes the current part and begins the next one at origin.
    void Split(uint64_t origin);
    std::unique_ptr<Part> MakePart(uint64_t origin);
    // Finishes a part and adds what it wrote to the totals.
    void Close(std::unique_ptr<Part>* part);
    // Audio from where the next part may begin waits for the picture that
    // tells: before the key frame that begins it, it goes to the part before.
    void HoldAudio(const uint8_t* payload, uint32_t length, const WriterFrameParams& params,
                   const WriterFrameTiming& timing);
    // Sends the held audio before position (all of it with UINT64_MAX).
    void ReleaseAudio(uint64_t before, uint8_t* scratch, uint32_t* scratchLength);
    // The frame to the part it belongs to by its position.
    int32_t Route(uint8_t* scratch, uint32_t* scratchLength, const uint8_t* payload, uint32_t length,
                  const WriterFrameParams& params, const WriterFrameTiming& timing);
    int32_t Send(Part* part, uint8_t* scratch, uint32_t* scratchLength, const uint8_t* payload, uint32_t length,
                 const WriterFrameParams& params, const WriterFrameTiming& timing);
    void Mirror();

    uint32_t m_type;
    std::string m_path;
    int32_t m_flag;
    uint64_t m_segmentTicks;
    Settings m_settings;
    uint64_t m_presentationStart = 0;
    // Answers what the container carries before any part exists.
    std::unique_ptr<CWriterBase> m_model;
    std::unique_ptr<Part> m_current;
    std::unique_ptr<Part> m_previous;
    struct HeldAudio {
        WriterFrameParams params;
        WriterFrameTiming timing;
        std::vector<uint8_t> payload;
    };
    std::vector<HeldAudio> m_held;
    // Audio frames parted between two files.
    uint64_t m_partedAudio = 0;
    uint32_t m_parts = 0;
    uint64_t m_nextSplit = 0;
    int m_openError = 0;
    Totals m_done;
};

#endif
