/*
 * Holds the outermost boxes of the file: the brand box, the media data box and the movie box with
 * its tracks. The movie box makes a track at the first Init for its kind, passes samples to it and
 * recomputes all sizes and the movie duration after each one, so it can be written at any point
 * between samples.
 */
#include "mux/mp4_boxes_file.h"

#include <cstring>

#include "mux/byte_writer.h"

CBox_ftyp::CBox_ftyp() : CBox(BOX_FTYP)
{
    // Major brand, version and four compatible brands, four bytes each.
    m_contentSize = 24;
    UpdateSize();
}

uint32_t CBox_ftyp::WriteData(uint8_t* buffer)
{
    static const char kBrands[] = "isom" "\0\0\x02\0" "isomiso2avc1mp41";
    std::memcpy(buffer, kBrands, 24);
    return CheckWritten(24, "CBox_ftyp::WriteData error!\n");
}

void CBox_mdat::SetData(uint32_t length, const uint8_t* data)
{
    m_contentSize = length;
    // Only the pointer is kept, so the data must live until the box is written.
    m_data = data;
    // Set directly because UpdateSize skips empty contents, and an empty box still needs its size
    // of 8.
    m_header.size = length + 8;
}

uint32_t CBox_mdat::WriteData(uint8_t* buffer)
{
    // Data already at the target is not copied, and overlapping data is why memmove is used. The
    // full length is returned in each case.
    if (m_data && m_data != buffer && m_contentSize > 0)
        std::memmove(buffer, m_data, m_contentSize);
    return m_contentSize;
}

CBox_mvhd::CBox_mvhd() : CBox(BOX_MVHD), m_time(CurrentMp4Time())
{
    m_contentSize = 100;
    UpdateSize();
}

uint32_t CBox_mvhd::WriteData(uint8_t* buffer)
{
    uint32_t pos = PutU32BE(buffer, 0);
    pos += PutU32BE(buffer + pos, m_time);
    pos += PutU32BE(buffer + pos, m_time);
    // A time scale of 1000 makes the movie duration count milliseconds, as DurationMs does.
    pos += PutU32BE(buffer + pos, 1000);
    pos += PutU32BE(buffer + pos, m_duration);
    pos += PutU32BE(buffer + pos, 0x00010000);
    pos += PutU16BE(buffer + pos, 0x0100);
    pos += PutU16BE(buffer + pos, 0);
    pos += PutU32BE(buffer + pos, 0);
    pos += PutU32BE(buffer + pos, 0);
    pos += PutUnityMatrix(buffer + pos);
    for (int i = 0; i < 6; ++i)
        pos += PutU32BE(buffer + pos, 0);
    pos += PutU32BE(buffer + pos, m_nextTrackId);
    return CheckWritten(pos, "CBox_mvhd:WriteData error!\n");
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
    // An unknown kind or a track that exists is ignored, so the first parameters stand.
    if (!slot || *slot)
        return;
    slot->reset(new CBox_trak);
    (*slot)->Init(kind, params);
    // Track IDs are the kinds, so an audio-only file still counts past ID 2.
    m_mvhd->SetNextTrackId((m_audio ? MP4_TRACK_AUDIO : MP4_TRACK_VIDEO) + 1);
    Refresh();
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
        // The longest track sets the duration: 3000 ms of video and 3200 ms of audio give 3200.
        if (track->DurationMs() > m_movieDuration)
            m_movieDuration = track->DurationMs();
    }
    // The field has 32 bits, so a longer duration is held at the maximum instead of wrapping.
    m_mvhd->SetDuration(m_movieDuration > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(m_movieDuration));
    UpdateSize();
}

uint32_t CBox_moov::WriteData(uint8_t* buffer)
{
    uint32_t pos = 0;
    WriteChild(m_mvhd.get(), buffer, &pos);
    WriteChild(m_video.get(), buffer, &pos);
    WriteChild(m_audio.get(), buffer, &pos);
    return CheckWritten(pos, "CBox_moov:WriteData error!\n");
}
