// The top-level boxes of an MP4 file: ftyp, the free box after it, mdat and
// moov with its movie header.
#ifndef VINTREL_MUX_MP4_BOXES_FILE_H
#define VINTREL_MUX_MP4_BOXES_FILE_H

#include <cstdint>
#include <memory>
#include <vector>

#include "mux/mp4/mp4_box.h"
#include "mux/mp4/mp4_boxes_fragment.h"
#include "mux/mp4/mp4_boxes_track.h"

// The brands of a file: major brand, minor version and compatible brands,
// as they stand in the box.
struct Mp4Brands {
    const char* bytes;
    uint32_t length;
};

// isom as the major brand, minor version 512; isom, iso2, avc1 and mp41.
extern const Mp4Brands kMp4FileBrands;
// iso6 as the major brand; iso6, iso5 and mp41: the file has movie fragments.
extern const Mp4Brands kFragmentedBrands;

class CBox_ftyp : public CBox {
public:
    explicit CBox_ftyp(const Mp4Brands& brands = kMp4FileBrands);
    uint32_t WriteData(CByteSink& out) override;

private:
    Mp4Brands m_brands;
};

class CBox_free : public CBox {
public:
    CBox_free() : CBox(BOX_FREE_AFTER_FTYP) {}
};

// The media data, borrowed: one sample of the MP4 file, or the runs of a
// fragment one after the other. The bytes may already stand where they are
// written.
class CBox_mdat : public CBox {
public:
    CBox_mdat() : CBox(BOX_MDAT) {}
    // Replaces the data.
    void SetData(uint32_t length, const uint8_t* data);
    // Adds length bytes after the data so far.
    void AddData(uint32_t length, const uint8_t* data);
    uint32_t WriteData(CByteSink& out) override;

private:
    struct Piece {
        const uint8_t* data;
        uint32_t length;
    };

    std::vector<Piece> m_pieces;
};

class CBox_mvhd : public CBox {
public:
    CBox_mvhd();
    uint32_t WriteData(CByteSink& out) override;
    void SetDuration(uint32_t value) { m_duration = value; }
    void SetNextTrackId(uint32_t value) { m_nextTrackId = value; }
    // Creation and modification time, seconds since 1904; the time the box was made until set.
    void SetTime(uint32_t value) { m_time = value; }

private:
    uint32_t m_time;
    uint32_t m_duration = 0;
    uint32_t m_nextTrackId = 1;
};

class CBox_moov : public CBox {
public:
    CBox_moov();
    void Init(uint32_t kind, const Mp4TrackParams& params) override;
    void AddSample(uint32_t kind, Mp4SampleParams* sample) override;
    uint32_t WriteData(CByteSink& out) override;
    void Refresh() override;
    uint64_t MovieDuration() const { return m_movieDuration; }
    // The longest track so far, in milliseconds; needs no Refresh.
    uint64_t DurationMs() const;
    // The track of kind, or null before it exists.
    CBox_trak* Track(uint32_t kind);
    // Dates the movie and every track, those made later too: creation and
    // modification time in seconds since 1904. Without it the boxes keep the
    // time they were made.
    void SetTime(uint32_t mp4Time);
    // The first sample's call decides: its recorder's date (seconds since
    // 1970 UTC) dates the movie, 0 leaves the time of the conversion.
    void TakeFirstSampleDate(uint32_t unixSeconds);
    // The movie extends box, written after the tracks: the samples follow in
    // movie fragments.
    CBox_mvex* SetExtends(std::unique_ptr<CBox_mvex> mvex);

private:
    uint64_t m_movieDuration = 0;
    bool m_timeSet = false;
    bool m_dateDecided = false;
    uint32_t m_time = 0;
    std::unique_ptr<CBox_mvhd> m_mvhd;
    std::unique_ptr<CBox_trak> m_video;
    std::unique_ptr<CBox_trak> m_audio;
    std::unique_ptr<CBox_mvex> m_mvex;
};

#endif
