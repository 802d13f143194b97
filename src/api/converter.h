// The process-wide converter and the record behind every conversion handle.
#ifndef VINTREL_API_CONVERTER_H
#define VINTREL_API_CONVERTER_H

#include <atomic>
#include <cstdint>
#include <memory>

#include "vintrel/vintrel.h"
#include "api/audio_hold.h"
#include "api/frame_timeline.h"
#include "media/diagnostics.h"
#include "media/frame_info.h"
#include "writers/writer_base.h"

enum ConverterMode : int32_t {
    MODE_NONE = 0,
    MODE_FILE = 1,
    MODE_STREAM = 2,
};

// One per process, made by the first exported call. Conversions on different
// threads may open at the same time, so the mode is atomic.
class CConverter {
public:
    virtual ~CConverter() = default;
    static CConverter& Instance();

    int32_t Mode() const { return m_mode.load(std::memory_order_acquire); }
    void SetMode(int32_t mode) { m_mode.store(mode, std::memory_order_release); }

private:
    CConverter() = default;
    std::atomic<int32_t> m_mode{MODE_NONE};
};

class CConversion {
public:
    static constexpr uint32_t kBufferSize = 0x100000;

    CConversion() = default;
    ~CConversion();
    CConversion(const CConversion&) = delete;
    CConversion& operator=(const CConversion&) = delete;

    // Declared first, so that it outlives the parts whose messages it counts
    // and reports what it held back when the conversion is released.
    CDiagnosticLog diagnostics;

    int32_t parser = 0;
    std::unique_ptr<uint8_t[]> scratch;
    std::unique_ptr<CWriterBase> writer;
    DataCallback callback = nullptr;
    int32_t type = 0;
    void* user = nullptr;

    VT_Stats stats{};

    int32_t InputData(const uint8_t* data, uint32_t length);
    // 0, or -6 when the output failed.
    int32_t EndInput();
    // Brings the output side of stats up to date.
    void UpdateStats();

private:
    void Deliver(const FrameInfo& frame);
    void Write(const uint8_t* payload, uint32_t length, const WriterFrameParams& params,
               const WriterFrameTiming& timing);
    // The recording has no video: the held audio is written, later video dropped.
    void StartAudioOnly();

    CFrameTimeline m_timeline;
    CAudioHold m_heldAudio;
    bool m_sawVideo = false;
    bool m_audioOnly = false;
    // Hands on every frame the parser has queued.
    void DeliverQueued();
    void CountVideoSequence(const FrameInfo& frame);

    // The sequence number of the last video frame, to measure the recorder's gaps.
    bool m_haveSequence = false;
    uint32_t m_lastSequence = 0;
    bool m_gapPending = false;
};

#endif
