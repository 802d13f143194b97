/*
 * Writes the top level of an MP4 file: the brands, the media data and the moov that describes the
 * tracks. CBox_moov creates at most one video and one audio track, passes each sample to its track
 * and then recomputes sizes and the movie duration, so both are current after every AddSample.
 * Dates are remembered as well as applied, which lets a track made later receive them. CBox_mdat
 * only borrows its data, which must stay valid until it is written.
 */
#include "mux/mp4/mp4_boxes_file.h"

#include "mux/common/byte_sink.h"

// The length is given by hand because the minor version holds zero bytes, at which a string
// function would stop: 4 + 4 + 4 * 4 = 24.
const Mp4Brands kMp4FileBrands = {"isom" "\0\0\x02\0" "isomiso2avc1mp41", 24};
const Mp4Brands kFragmentedBrands = {"iso6" "\0\0\0\0" "iso6iso5mp41", 20};

CBox_ftyp::CBox_ftyp(const Mp4Brands& brands) : CBox(BOX_FTYP), m_brands(brands)
{
    m_contentSize = brands.length;
    UpdateSize();
}

uint32_t CBox_ftyp::WriteData(CByteSink& out)
{
    const size_t start = out.Position();
    out.PutBytes(m_brands.bytes, m_brands.length);
    return CheckWritten(out, start, "CBox_ftyp::WriteData error!\n");
}

void CBox_mdat::SetData(uint32_t length, const uint8_t* data)
{
    m_pieces.clear();
    m_contentSize = 0;
    AddData(length, data);
}

void CBox_mdat::AddData(uint32_t length, const uint8_t* data)
{
    // Null data still counts towards the box size but is not written, for bytes that already stand
    // in place. Adding 100 bytes with a pointer and 50 without gives a header size of 158, while
    // WriteData puts 100.
    if (data && length > 0)
        m_pieces.push_back({data, length});
    m_contentSize += length;
    m_header.size = m_contentSize + 8;
}

uint32_t CBox_mdat::WriteData(CByteSink& out)
{
    const size_t start = out.Position();
    for (const Piece& piece : m_pieces)
        out.PutBytes(piece.data, piece.length);
    // Returns the count without CheckWritten, as fewer bytes than m_contentSize may rightly be
    // written.
    return static_cast<uint32_t>(out.Position() - start);
}

CBox_mvhd::CBox_mvhd() : CBox(BOX_MVHD), m_time(CurrentMp4Time())
{
    m_contentSize = 100;
    UpdateSize();
}

uint32_t CBox_mvhd::WriteData(CByteSink& out)
{
    const size_t start = out.Position();
    out.PutU32BE(0);
    out.PutU32BE(m_time);
    out.PutU32BE(m_time);
    // 1000 units a second, so the duration that follows is in milliseconds.
    out.PutU32BE(1000);
    out.PutU32BE(m_duration);
    out.PutU32BE(0x00010000);
    out.PutU16BE(0x0100);
    out.PutU16BE(0);
    out.PutU32BE(0);
    out.PutU32BE(0);
    PutUnityMatrix(out);
    for (int i = 0; i < 6; ++i)
        out.PutU32BE(0);
    out.PutU32BE(m_nextTrackId);
    return CheckWritten(out, start, "CBox_mvhd:WriteData error!\n");
}

CBox_moov::CBox_moov() : CBox(BOX_MOOV), m_mvhd(new CBox_mvhd)
{
    Refresh();
}

CBox_trak* CBox_moov::Track(uint32_t kind)
{
    if (kind == MP4_TRACK_VIDEO)
        return m_video.get();
    if (kind == MP4_TRACK_AUDIO)
        return m_audio.get();
    return nullptr;
}

void CBox_moov::Init(uint32_t kind, const Mp4TrackParams& params)
{
    std::unique_ptr<CBox_trak>* slot = nullptr;
    if (kind == MP4_TRACK_VIDEO)
        slot = &m_video;
    else if (kind == MP4_TRACK_AUDIO)
        slot = &m_audio;
    // An unknown kind is ignored, and so is a second Init for a track that exists.
    if (!slot || *slot)
        return;
    slot->reset(new CBox_trak);
    (*slot)->Init(kind, params);
    if (m_timeSet)
        (*slot)->SetTime(m_time);
    // Track IDs are the kinds, so an audio-only file still counts past ID 2.
    m_mvhd->SetNextTrackId((m_audio ? MP4_TRACK_AUDIO : MP4_TRACK_VIDEO) + 1);
    Refresh();
}

void CBox_moov::SetTime(uint32_t mp4Time)
{
    m_timeSet = true;
    m_time = mp4Time;
    m_mvhd->SetTime(mp4Time);
    for (CBox_trak* track : {m_video.get(), m_audio.get()}) {
        if (track)
            track->SetTime(mp4Time);
    }
}

void CBox_moov::TakeFirstSampleDate(uint32_t unixSeconds)
{
    if (m_dateDecided)
        return;
    // Set even when the date is 0, so a later sample cannot change the decision.
    m_dateDecided = true;
    if (unixSeconds != 0)
        SetTime(Mp4TimeFromUnix(unixSeconds));
}

CBox_mvex* CBox_moov::SetExtends(std::unique_ptr<CBox_mvex> mvex)
{
    // The moov owns the box; the returned pointer lasts until the moov goes or another box
    // replaces it. Boxes added through it count only after the next Refresh.
    m_mvex = std::move(mvex);
    Refresh();
    return m_mvex.get();
}

void CBox_moov::AddSample(uint32_t kind, Mp4SampleParams* sample)
{
    CBox_trak* track = Track(kind);
    if (!track)
        return;
    track->AddSample(kind, sample);
    Refresh();
}

void CBox_moov::Refresh()
{
    m_contentSize = m_mvhd->GetSize();
    m_movieDuration = 0;
    for (CBox_trak* track : {m_video.get(), m_audio.get()}) {
        if (!track)
            continue;
        track->Refresh();
        m_contentSize += track->GetSize();
        if (track->DurationMs() > m_movieDuration)
            m_movieDuration = track->DurationMs();
    }
    if (m_mvex) {
        m_mvex->Refresh();
        m_contentSize += m_mvex->GetSize();
    }
    // The header field has 32 bits, so a longer movie is written as 0xFFFFFFFF, while
    // m_movieDuration keeps the full value.
    m_mvhd->SetDuration(m_movieDuration > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(m_movieDuration));
    UpdateSize();
}

uint64_t CBox_moov::DurationMs() const
{
    const uint64_t video = m_video ? m_video->DurationMs() : 0;
    const uint64_t audio = m_audio ? m_audio->DurationMs() : 0;
    return video > audio ? video : audio;
}

uint32_t CBox_moov::WriteData(CByteSink& out)
{
    const size_t start = out.Position();
    WriteChild(m_mvhd.get(), out);
    WriteChild(m_video.get(), out);
    WriteChild(m_audio.get(), out);
    WriteChild(m_mvex.get(), out);
    return CheckWritten(out, start, "CBox_moov:WriteData error!\n");
}
