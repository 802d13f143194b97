// The MP4 muxer: the file head, one mdat box per sample as it arrives, and
// the whole moov box at the end.
#ifndef VINTREL_MUX_MP4_MUXER_H
#define VINTREL_MUX_MP4_MUXER_H

#include <cstdint>
#include <memory>

#include "mux/common/avc_nal.h"
#include "mux/common/media_clock.h"
#include "mux/common/muxer_base.h"
#include "mux/mp4/mp4_boxes_file.h"
#include "mux/mp4/mp4_edits.h"
#include "mux/mp4/mp4_track_gate.h"

class CMp4Muxer : public CMuxerBase {
public:
    explicit CMp4Muxer(const MuxParams* params);
    ~CMp4Muxer() override;

    int32_t Open() override;
    int32_t Close() override;
    int32_t WriteHeader(uint32_t reserved1, uint32_t reserved2) override;
    int32_t WriteTrailer(uint32_t reserved1, uint32_t reserved2) override;
    uint64_t DurationMs() const override;
    // "faststart" ("1" or "0"), before the first frame: all samples in one
    // mdat box, so that the moov box can later be moved in front of it by
    // moving that box alone; without it each sample has an mdat box of its own.
    // "presentationStart": ticks after the first picture that the file is
    // shown from, by the edit lists of both tracks.
    bool SetOption(const char* key, const char* value) override;

private:
    void InputVideo(const MuxFrame& frame) override;
    void InputAudio(const MuxFrame& frame) override;
    void CreateAudioTrack(const MuxFrame& frame, const Mp4TrackParams& params);
    // Adds the sample to the track and writes it as its own mdat box.
    void AddAndWrite(uint32_t kind, Mp4SampleParams* sample);
    uint32_t WriteBox(CBox* box);
    // Where the next sample's bytes will stand.
    uint64_t SampleStart() const { return Position() + (m_oneMdat ? 0 : 8); }
    // The one mdat box's header, now that its size is known.
    void EndOneMdat();
    // The audio track plays from its start time, without the encoder's
    // priming samples and its padding at the end.
    void SetAudioEdits();
    // The video track plays from its first picture shown.
    void SetVideoEdits();

    CMp4TrackGate m_gate{true};
    CLostTime m_videoLost;
    CLostTime m_audioLost;
    CFirstShown m_firstShown;
    CLastShown m_lastShown;
    // The NAL units of the picture being written.
    CNalUnitList m_units;
    uint64_t m_audioStartMs = 0;
    uint64_t m_presentFromTicks = 0;
    CEncodedAudioCount m_encoder;
    // Kept when the box tree is released at the end.
    uint64_t m_finalDurationMs = 0;
    bool m_oneMdat = false;
    uint64_t m_oneMdatStart = 0;
    std::unique_ptr<CBox_ftyp> m_ftyp;
    std::unique_ptr<CBox_free> m_free;
    std::unique_ptr<CBox_moov> m_moov;
    std::unique_ptr<CBox_mdat> m_mdat;
};

#endif
