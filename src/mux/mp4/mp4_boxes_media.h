// Track and media header boxes and the data reference boxes.
#ifndef VINTREL_MUX_MP4_BOXES_MEDIA_H
#define VINTREL_MUX_MP4_BOXES_MEDIA_H

#include <cstdint>
#include <memory>

#include "mux/mp4/mp4_box.h"

// Writes the 36-byte unity matrix shared by mvhd and tkhd.
void PutUnityMatrix(CByteSink& out);

class CBox_tkhd : public CBox {
public:
    CBox_tkhd();
    void Init(uint32_t kind, const Mp4TrackParams& params) override;
    uint32_t WriteData(CByteSink& out) override;
    void SetDuration(uint32_t value) { m_duration = value; }
    uint32_t Duration() const { return m_duration; }
    // Creation and modification time, seconds since 1904; the time of Init until set.
    void SetTime(uint32_t value) { m_time = value; }

private:
    uint32_t m_time = 0;
    uint32_t m_trackId = 0;
    uint32_t m_duration = 0;
    uint32_t m_volume = 0;
    uint32_t m_width = 0;
    uint32_t m_height = 0;
};

class CBox_mdhd : public CBox {
public:
    CBox_mdhd();
    void SetTimeScale(uint32_t value) { m_timeScale = value; }
    void SetDuration(uint32_t value) { m_duration = value; }
    uint32_t TimeScale() const { return m_timeScale; }
    uint32_t Duration() const { return m_duration; }
    // Creation and modification time, seconds since 1904; the time the box was made until set.
    void SetTime(uint32_t value) { m_time = value; }
    uint32_t WriteData(CByteSink& out) override;

private:
    uint32_t m_time;
    uint32_t m_timeScale = 0;
    uint32_t m_duration = 0;
};

class CBox_hdlr : public CBox {
public:
    CBox_hdlr() : CBox(BOX_HDLR) {}
    void Init(uint32_t kind, const Mp4TrackParams& params) override;
    uint32_t WriteData(CByteSink& out) override;

private:
    const char* m_handlerType = "vide";
    const char* m_name = "VideoHandler";
};

class CBox_vmhd : public CBox {
public:
    CBox_vmhd();
    uint32_t WriteData(CByteSink& out) override;
};

class CBox_smhd : public CBox {
public:
    CBox_smhd();
    uint32_t WriteData(CByteSink& out) override;
};

class CBox_url : public CBox {
public:
    CBox_url();
    uint32_t WriteData(CByteSink& out) override;
};

class CBox_dref : public CBox {
public:
    CBox_dref();
    uint32_t WriteData(CByteSink& out) override;
    void Refresh() override;

private:
    std::unique_ptr<CBox_url> m_url;
};

class CBox_dinf : public CBox {
public:
    CBox_dinf();
    uint32_t WriteData(CByteSink& out) override;
    void Refresh() override;

private:
    std::unique_ptr<CBox_dref> m_dref;
};

#endif
