// The fragmented MP4 muxer: an initialisation segment (ftyp, and moov with
// mvex and no samples), then one fragment (moof and mdat) per group of
// pictures holding the video and the audio of that span. Each fragment is
// handed on as soon as it is complete, so a file cut anywhere keeps every
// fragment before the cut and a live viewer waits at most one fragment.
#ifndef VINTREL_MUX_FMP4_MUXER_H
#define VINTREL_MUX_FMP4_MUXER_H

#include <cstdint>
#include <memory>
#include <vector>

#include "mux/common/avc_nal.h"
#include "mux/common/media_clock.h"
#include "mux/common/muxer_base.h"
#include "mux/mp4/mp4_boxes_file.h"
#include "mux/mp4/mp4_boxes_fragment.h"
#include "mux/mp4/mp4_boxes_index.h"
#include "mux/mp4/mp4_edits.h"
#include "mux/mp4/mp4_track_gate.h"

class CFmp4Muxer : public CMuxerBase {
public:
    // A fragment closes this long after it opened, also within a group of pictures.
    static constexpr uint64_t kMaxFragmentUs = 2000000;
    // Audio-only fragments, and how long the first fragment waits for audio.
    static constexpr uint64_t kAudioFragmentUs = 1000000;
    // The longest stretch of lost time the input reports; longer jumps keep
    // the nominal timing. Audio holds a fragment open up to this long past
    // the last picture, so that the picture before a hole can still be
    // lengthened.
    static constexpr uint64_t kMaxHoleUs = 10000000;

    // MUX_TYPE_FMP4 (file: durations patched and an index appended at the
    // end) or MUX_TYPE_FMP4_STREAM (strictly front to back).
    CFmp4Muxer(uint32_t type, const MuxParams* params);
    ~CFmp4Muxer() override;

    int32_t Open() override;
    int32_t Close() override;
    // Writes nothing: the initialisation segment waits for the tracks that
    // the first fragment shows.
    int32_t WriteHeader(uint32_t reserved1, uint32_t reserved2) override;
    // Hands on the open fragment; the file form then patches its durations
    // and appends the mfra index.
    int32_t WriteTrailer(uint32_t reserved1, uint32_t reserved2) override;
    uint64_t DurationMs() const override;
    uint64_t FramesWritten() const override { return m_framesTaken; }
    // "presentationStart": as for the MP4 file, by the edit lists of the
    // initialisation segment.
    bool SetOption(const char* key, const char* value) override;

protected:
    // Where a fragment lies on the timeline of the recording's main track
    // (the video, or the audio when there is none).
    struct FragmentSpan {
        uint64_t startUs;
        uint64_t endUs;
        // It begins with a key frame (every audio-only fragment does), so a
        // player can start there.
        bool startsWithKey;
    };
    // Called right before the initialisation segment and before each
    // fragment is written.
    virtual void BeforeInit() {}
    virtual void BeforeFragment(const FragmentSpan& span) { (void)span; }
    // Called when a fragment was written because the sample at nextUs
    // begins the next one; nextIsKey: that sample is a key frame (or the
    // recording has no video).
    virtual void AfterFragment(uint64_t nextUs, bool nextIsKey)
    {
        (void)nextUs;
        (void)nextIsKey;
    }

private:
    // What the fragments need of a track beyond its boxes in the moov.
    struct Track {
        uint32_t kind = 0;  // 0 while the track does not exist; also its track ID
        uint32_t timeScale = 0;
        uint32_t sampleDelta = 0;
        uint64_t nextTime = 0;      // decode time of the next sample
        uint64_t fragmentTime = 0;  // decode time of the open fragment's first sample
        bool started = false;       // a sample has been taken
        CLostTime lost;
        std::vector<Fmp4SampleEntry> samples;
        std::vector<uint8_t> data;
        std::vector<Fmp4RandomAccess> index;  // file form only
    };

    void InputVideo(const MuxFrame& frame) override;
    void InputAudio(const MuxFrame& frame) override;
    void CreateAudioTrack(const MuxFrame& frame, const Mp4TrackParams& params);
    void StartTrack(Track* track, uint32_t kind, const Mp4TrackParams& params);
    // Closes the open fragment when the sample about to be added to track
    // belongs to the next one.
    void CloseFragmentBefore(const Track& track, bool keyFrame);
    void AddSample(Track* track, const uint8_t* data, uint32_t length, uint32_t flags,
                   int32_t compositionOffset = 0);
    // The sample before lost time lasts longer; when it went out with an
    // earlier fragment, the next fragment starts later instead.
    // The next sample of track is decoded at decodeTime (kMuxClock ticks):
    // the one before lasts until then.
    void PlaceAt(Track* track, uint64_t decodeTime);
    void AddLostTime(Track* track, uint32_t gapTicks);
    void AddAudioFrames(const MuxFrame& frame);
    void FlushFragment();
    FragmentSpan SpanOfFragment() const;
    void IndexFragment(uint64_t moofAt);
    std::unique_ptr<CBox_moof> BuildMoof(uint32_t sequence) const;
    void SetEdits();
    void WriteInit();
    void WriteIndex();
    // A track's decode time in microseconds.
    static uint64_t Micros(const Track& track, uint64_t time);
    uint32_t WriteBoxes(std::initializer_list<CBox*> boxes);

    bool m_file;
    bool m_initWritten = false;
    bool m_fragmentOpen = false;
    uint64_t m_fragmentStartUs = 0;
    CMp4TrackGate m_gate{false};
    // Of the pictures before the initialisation segment: the video's edit
    // list shows the first of them at 0.
    CFirstShown m_firstShown;
    // The NAL units of the picture being written.
    CNalUnitList m_units;
    uint32_t m_sequence = 0;
    // Samples at the start of the audio track that are not played: the
    // encoder's delay and audio stamped before the first picture.
    uint32_t m_priming = 0;
    uint64_t m_presentFromTicks = 0;
    uint64_t m_framesTaken = 0;
    // What DurationMs reports once Close released the tracks.
    uint64_t m_finalDurationMs = 0;
    uint64_t m_moovAt = 0;
    uint64_t m_mehdAt = 0;
    Track m_video;
    Track m_audio;
    // Its sample entries read the samples (parameter sets, configuration
    // headers); it is written once, at the start of the first fragment.
    std::unique_ptr<CBox_moov> m_moov;
};

#endif
