// FLV output of H.264 video and linear PCM, AAC or MP3 audio, with an
// onMetaData script tag; the file form rewrites head and metadata at the end.
#ifndef VINTREL_MUX_FLV_MUXER_H
#define VINTREL_MUX_FLV_MUXER_H

#include <cstdint>

#include "mux/common/avc_config.h"
#include "mux/common/avc_nal.h"
#include "mux/common/media_clock.h"
#include "mux/common/muxer_base.h"

class CFlvMuxer : public CMuxerBase {
public:
    static constexpr uint32_t kHeadSize = 13;
    // The metadata of a recording without dates; a dated one adds its
    // creationdate entry, an ISO 8601 UTC string of 20 characters.
    static constexpr uint32_t kMetaDataSize = 268;
    static constexpr uint32_t kMetaTagSize = 11 + kMetaDataSize + 4;
    static constexpr uint32_t kDateTextLength = 20;
    static constexpr uint32_t kDateEntrySize = 2 + 12 + 1 + 2 + kDateTextLength;
    static constexpr uint32_t kMaxParameterSet = 255;

    CFlvMuxer(uint32_t type, const MuxParams* params);

    int32_t Open() override { return 0; }
    int32_t Close() override { return 0; }
    int32_t WriteHeader(uint32_t, uint32_t) override { return 0; }
    int32_t WriteTrailer(uint32_t reserved1, uint32_t reserved2) override;
    uint64_t DurationMs() const override;

private:
    struct AvcConfig {
        uint8_t configurationVersion = 0;
        uint8_t profileIndication = 0;
        uint8_t profileCompatibility = 0;
        uint8_t levelIndication = 0;
        uint8_t numSps = 0;
        uint16_t spsLength = 0;
        uint8_t sps[kMaxParameterSet] = {};
        uint8_t numPps = 0;
        uint16_t ppsLength = 0;
        uint8_t pps[kMaxParameterSet] = {};
    };

    struct MetaData {
        double duration = 0;
        double width = 0;
        double height = 0;
        double framerate = 0;
        double videocodecid = 0;
        double audiosamplerate = 0;
        double audiosamplesize = 0;
        bool stereo = false;
        double audiocodecid = 0;
        double filesize = 0;
        // "2024-03-01T07:00:00Z": the recorder's date of the first frame
        // written; empty for a recording without dates.
        char creationdate[kDateTextLength + 1] = {};
    };

    bool IsStream() const { return Type() == MUX_TYPE_FLV_STREAM; }
    void InputVideo(const MuxFrame& frame) override;
    void InputAudio(const MuxFrame& frame) override;
    struct AudioMeta {
        double codecId;
        uint32_t sampleRate;
        uint32_t bitsPerSample;
        uint32_t channels;
    };

    // Room for an audio frame's tags and the metadata's audio values, and the
    // head when audio starts an audio-only file (its length in *pos); false
    // when the frame cannot be taken.
    bool BeginAudio(const MuxFrame& frame, uint64_t tagBytes, const AudioMeta& meta, uint32_t* pos);
    // The first audio frame's gap is where the audio starts.
    void StartAudioClock(const MuxFrame& frame);
    void InputPcm(const MuxFrame& frame);
    // AAC in ADTS frames: the AudioSpecificConfig once (again when it
    // changes), then one tag of raw data per frame.
    void InputAac(const MuxFrame& frame);
    // MP3 at a rate FLV has a code for: one tag per frame.
    void InputMp3(const MuxFrame& frame);
    // Compressed frames of the priming still to be dropped: FLV has no edit
    // list, so they would play.
    bool DropPriming(uint32_t frameSamples);
    void FinishAudioTags(uint8_t* dst, uint32_t pos);
    void CaptureParameterSets(const CNalUnitList& units);
    uint32_t WriteHead(uint8_t* dst) const;
    uint32_t MetaDataSize() const;
    uint32_t WriteMetaTag(uint8_t* dst) const;
    AvcConfigRecord AvcRecord() const;
    uint32_t SequenceHeaderTagSize() const;
    uint32_t WriteSequenceHeaderTag(uint8_t* dst) const;
    // Starts the file with its head and metadata (and the AVC sequence header
    // when there is video), dated by the first frame's wallClock; returns the
    // bytes put at dst.
    uint32_t WriteStart(uint8_t* dst, bool video, uint32_t wallClock);
    void UpdateDuration();
    // Audio started the file, which audio marked as a recording without
    // video alone may do: the recording has none.
    bool AudioOnly() const { return m_hasAudio && !m_hasVideo; }

    uint8_t m_flags = 0;
    AvcConfig m_avc;
    bool m_hasVideo = false;
    bool m_hasAudio = false;
    uint32_t m_lastVideoTime = 0;
    uint32_t m_audioTime = 0;
    uint32_t m_videoFrameCount = 0;
    CMediaClock m_videoClock;
    CMediaClock m_audioClock;
    // Presentation minus decoding time of the first picture: audio starts
    // with the first picture shown.
    int32_t m_presentationDelay = 0;
    // Samples of the first audio frame on that are not to be played.
    uint32_t m_primingLeft = 0;
    // The AudioSpecificConfig of the AAC sequence header written last; 0
    // before any.
    uint16_t m_aacConfig = 0;
    MetaData m_meta;
    // The NAL units of the picture being written.
    CNalUnitList m_units;
};

// The SoundRate code (bits 2-3 of the audio flags byte) for a sample rate.
uint8_t FlvSoundRateCode(uint32_t sampleRate);
// Whether FLV carries MP3 at this rate: 5512, 11025, 22050 or 44100 Hz, or
// 8000 Hz with its own SoundFormat.
bool FlvCarriesMp3Rate(uint32_t sampleRate);
// Writes an FLV tag header (11 bytes) and returns 11.
uint32_t PutFlvTagHeader(uint8_t* dst, uint8_t tagType, uint32_t dataSize, uint32_t timeStamp);

#endif
