// Sample descriptions: stsd and the avc1, hvc1, mp4v, mp4a and ac-3 sample
// entries with their avcC, hvcC, esds and dac3 configuration boxes.
#ifndef VINTREL_MUX_MP4_BOXES_ENTRY_H
#define VINTREL_MUX_MP4_BOXES_ENTRY_H

#include <cstdint>
#include <memory>
#include <vector>

#include "mux/common/avc_config.h"
#include "mux/mp4/hevc_config.h"
#include "mux/mp4/mp4_box.h"

class CBox_avcC : public CBox {
public:
    CBox_avcC();
    // Collects SPS and PPS from a length-prefixed access unit.
    void AddSample(uint32_t kind, Mp4SampleParams* sample) override;
    uint32_t WriteData(CByteSink& out) override;
    void Refresh() override;

private:
    void TakeParameterSets();
    AvcConfigRecord Record() const;

    uint8_t m_profile = 77;
    uint8_t m_compatibility = 0x40;
    uint8_t m_level = 30;
    uint8_t m_spsCount = 0;
    uint8_t m_ppsCount = 0;
    std::vector<uint8_t> m_sps;
    std::vector<uint8_t> m_pps;
};

class CBox_hvcC : public CBox {
public:
    CBox_hvcC();
    // Collects VPS, SPS and PPS from a length-prefixed access unit.
    void AddSample(uint32_t kind, Mp4SampleParams* sample) override;
    uint32_t WriteData(CByteSink& out) override;
    void Refresh() override;
    bool SetsChanged() const { return m_config.Changed(); }

private:
    CHevcConfig m_config;
};

class CBox_esds : public CBox {
public:
    CBox_esds();
    void Setup(uint32_t esId, uint32_t objectType, uint32_t streamType);
    void SetDecoderSpecific(const uint8_t* data, uint32_t length);
    const std::vector<uint8_t>& DecoderSpecific() const { return m_specific; }
    uint32_t WriteData(CByteSink& out) override;
    void Refresh() override;

private:
    uint32_t DecoderConfigSize() const;

    uint32_t m_esId = 0;
    uint32_t m_objectType = 0;
    uint32_t m_streamType = 0;
    std::vector<uint8_t> m_specific;
};

// The visual sample entry fields shared by avc1 and mp4v.
class CVisualEntry : public CBox {
public:
    explicit CVisualEntry(uint32_t type) : CBox(type) {}
    void Init(uint32_t kind, const Mp4TrackParams& params) override;

protected:
    void WriteVisualFields(CByteSink& out) const;

    uint32_t m_width = 0;
    uint32_t m_height = 0;
};

class CBox_avc1 : public CVisualEntry {
public:
    CBox_avc1();
    void AddSample(uint32_t kind, Mp4SampleParams* sample) override;
    uint32_t WriteData(CByteSink& out) override;
    void Refresh() override;

private:
    std::unique_ptr<CBox_avcC> m_avcC;
};

// H.265 video. The samples keep the parameter sets they came with, so when
// the stream changes its sets the entry becomes hev1, whose record does not
// claim to hold every set: a reader then takes the sets in the samples.
class CBox_hvc1 : public CVisualEntry {
public:
    CBox_hvc1();
    void AddSample(uint32_t kind, Mp4SampleParams* sample) override;
    uint32_t WriteData(CByteSink& out) override;
    void Refresh() override;

private:
    std::unique_ptr<CBox_hvcC> m_hvcC;
};

class CBox_mp4v : public CVisualEntry {
public:
    CBox_mp4v();
    void Init(uint32_t kind, const Mp4TrackParams& params) override;
    // ENC_MPEG4: lifts the configuration headers of a key frame into esds;
    // MPEG-1 and MPEG-2 video: copies them.
    void AddSample(uint32_t kind, Mp4SampleParams* sample) override;
    uint32_t WriteData(CByteSink& out) override;
    void Refresh() override;

private:
    void TakeMpegVideoConfig(const Mp4SampleParams& sample);

    uint32_t m_codec = 0;
    bool m_mpegConfigured = false;
    std::unique_ptr<CBox_esds> m_esds;
};

class CBox_mp4a : public CBox {
public:
    CBox_mp4a();
    void Init(uint32_t kind, const Mp4TrackParams& params) override;
    uint32_t WriteData(CByteSink& out) override;
    void Refresh() override;

private:
    uint32_t m_channels = 0;
    uint32_t m_bitsPerSample = 0;
    uint32_t m_sampleRate = 0;
    std::unique_ptr<CBox_esds> m_esds;
};

// AC-3 (ETSI TS 102 366 annex F): an audio sample entry with its 'dac3'.
class CBox_ac3 : public CBox {
public:
    CBox_ac3();
    void Init(uint32_t kind, const Mp4TrackParams& params) override;
    uint32_t WriteData(CByteSink& out) override;
    void Refresh() override;

private:
    uint32_t m_channels = 0;
    uint32_t m_sampleRate = 0;
    uint32_t m_specific = 0;
};

class CBox_stsd : public CBox {
public:
    CBox_stsd();
    void Init(uint32_t kind, const Mp4TrackParams& params) override;
    void AddSample(uint32_t kind, Mp4SampleParams* sample) override;
    uint32_t WriteData(CByteSink& out) override;
    void Refresh() override;

private:
    std::unique_ptr<CBox> m_entry;
};

#endif
