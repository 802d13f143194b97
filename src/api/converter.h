// The process-wide converter and the record behind every conversion handle.
#ifndef VINTREL_API_CONVERTER_H
#define VINTREL_API_CONVERTER_H

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "vintrel/vintrel.h"
#include "api/audio_hold.h"
#include "api/audio_queue.h"
#include "api/export_options.h"
#include "api/frame_timeline.h"
#include "api/recording_clock.h"
#include "api/stream_tally.h"
#include "media/diagnostics.h"
#include "media/frame_info.h"
#include "parse/core/programs.h"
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
    // Where the writer was opened, so that a writer chosen by an option
    // before the input opens the same way; empty path for a callback.
    bool opened = false;
    std::string path;
    int32_t flag = 0;

    VT_Stats stats{};

    int32_t InputData(const uint8_t* data, uint32_t length);
    // 0, or -6 when the output failed.
    int32_t EndInput();
    // Brings the output side of stats up to date.
    void UpdateStats();
    // Fills a whole VT_StatsEx (the caller copies what the host has room for).
    void FillStatsEx(VT_StatsEx* out);
    // 0 or a VT_SetOption code.
    int32_t SetOption(const char* key, const char* value);

private:
    // VT_SetOption "audio": FLV's audio as 16-bit PCM or AAC, by the
    // container type of the same form that carries it.
    int32_t ChooseAudio(const char* value);
    // The settings of the container ("segment", "hls.listSize"), which its writer knows.
    int32_t SetWriterOption(const char* key, const char* value);
    // The frame's timing, with the recorder's date for the writers that show it.
    WriterFrameTiming TimingOf(const FrameInfo& frame);
    void Deliver(const FrameInfo& frame);
    // Counts a delivered record by kind; the first video record ends the
    // wait for video.
    void CountDelivered(const FrameInfo& frame);
    WriterFrameParams ParamsOf(const FrameInfo& frame) const;
    // Writes, holds or drops a frame that passed its checks.
    void Route(const FrameInfo& frame, const WriterFrameParams& params);
    // Hands the frame to the writer and counts what became of it.
    void Write(const uint8_t* payload, uint32_t length, const WriterFrameParams& params,
               const WriterFrameTiming& timing);
    void CountOutcome(const WriterFrameParams& params, int32_t result);
    void DropNotCarried(uint32_t type, uint32_t encoding, const char* heldBack = nullptr);
    // Takes the streams the parser has read from the input's tables.
    void TakeDeclaredStreams();
    // The input's video cannot be carried: nothing is written, the held
    // audio included.
    bool VideoRefused();
    // The recording has no video: the held audio is written, later video dropped.
    void StartAudioOnly();
    // Audio is written, waits for the video, is held until the input shows
    // whether it has video, or is left out before the first key frame.
    void RouteAudio(const FrameInfo& frame, const WriterFrameParams& params);
    // Audio of a format whose streams start together waits for the video
    // to reach its time; true when the frame went into the queue (or was
    // refused by its bound).
    bool QueueForVideo(const FrameInfo& frame, const WriterFrameParams& params);
    // Writes the queued audio up to the video's time, or all of it.
    void DrainAudioQueue(bool all);
    void WriteAudio(const FrameInfo& frame, const WriterFrameParams& params);
    // The input's headers declare a video stream, or declare that there is none.
    bool VideoDeclared() const { return m_layout.declared && m_layout.video; }
    bool NoVideoDeclared() const { return m_layout.declared && !m_layout.video; }

    CFrameTimeline m_timeline;
    // The recorder's dates as UTC, in its zone.
    CRecordingClock m_recording;
    // Cutting and splitting, put in front of the writer with the first input.
    CExportOptions m_export;
    // Ticks of the first audio frame before the first picture: the audio's
    // places on the timeline are that much earlier than its count says.
    uint32_t m_audioLeadIn = 0;
    CAudioHold m_heldAudio;
    CAudioQueue m_audioQueue;
    ParserStreamLayout m_layout{};
    bool m_sawVideo = false;
    bool m_hadInput = false;
    // VT_SetOption "fps": the rate of video whose stream states none, in
    // place of the parser's default; 0 when none was given.
    uint32_t m_defaultFrameRate = 0;
    CStreamTally m_streams;
    // Hands on every frame the parser has queued.
    void DeliverQueued();
    void CountVideoSequence(const FrameInfo& frame);

    // The sequence number of the last video frame, to measure the recorder's gaps.
    bool m_haveSequence = false;
    uint32_t m_lastSequence = 0;
    bool m_gapPending = false;
    // The muxer's left-out frames already counted in stats.droppedFrames.
    uint64_t m_leftOutCounted = 0;
};

#endif
