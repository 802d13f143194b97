/*
 * Writes the fixed-layout boxes of a track: its header, media header, handler, video or sound
 * header and the data reference chain. Most sizes are constants set in the constructor and must
 * equal the sum of the fields in WriteData; the handler's size depends on its name and is known
 * only after Init. The reference chain nests dinf, dref and url, refreshed from the inside out.
 */
#include "mux/mp4_boxes_media.h"

#include <cstring>

#include "mux/byte_writer.h"

uint32_t PutUnityMatrix(uint8_t* buffer)
{
    // The identity transform. The first two columns are 16.16 fixed point and the last is 2.30,
    // which is why its 1.0 is 0x40000000. It takes 36 bytes.
    static const uint32_t kMatrix[9] = {0x00010000, 0, 0, 0, 0x00010000, 0, 0, 0, 0x40000000};
    uint32_t pos = 0;
    for (uint32_t value : kMatrix)
        pos += PutU32BE(buffer + pos, value);
    return pos;
}

CBox_tkhd::CBox_tkhd() : CBox(BOX_TKHD)
{
    // Eight 32-bit fields, four 16-bit ones, the 36-byte matrix and two dimensions: 32 + 8 + 36 +
    // 8.
    m_contentSize = 84;
    UpdateSize();
}

void CBox_tkhd::Init(uint32_t kind, const Mp4TrackParams& params)
{
    if (m_initialised)
        return;
    m_initialised = true;
    m_time = CurrentMp4Time();
    // The track ID is the kind itself, and the movie header's next track ID is worked out on that
    // basis.
    m_trackId = kind;
    if (kind == MP4_TRACK_VIDEO) {
        m_width = params.width;
        m_height = params.height;
    } else {
        // Full volume, 1.0 in 8.8 fixed point. Only sound tracks set it, and only video sets
        // dimensions.
        m_volume = 0x0100;
    }
}

uint32_t CBox_tkhd::WriteData(uint8_t* buffer)
{
    // Version 0 with the four lowest flags set; the lowest marks the track as enabled.
    uint32_t pos = PutU32BE(buffer, 0x00000F);
    pos += PutU32BE(buffer + pos, m_time);
    pos += PutU32BE(buffer + pos, m_time);
    pos += PutU32BE(buffer + pos, m_trackId);
    pos += PutU32BE(buffer + pos, 0);
    pos += PutU32BE(buffer + pos, m_duration);
    pos += PutU32BE(buffer + pos, 0);
    pos += PutU32BE(buffer + pos, 0);
    pos += PutU16BE(buffer + pos, 0);
    pos += PutU16BE(buffer + pos, 0);
    pos += PutU16BE(buffer + pos, m_volume);
    pos += PutU16BE(buffer + pos, 0);
    pos += PutUnityMatrix(buffer + pos);
    // Dimensions are 16.16 fixed point: a width of 1920 becomes 0x07800000.
    pos += PutU32BE(buffer + pos, m_width << 16);
    pos += PutU32BE(buffer + pos, m_height << 16);
    return CheckWritten(pos, "CBox_tkhd:WriteData error!\n");
}

CBox_mdhd::CBox_mdhd() : CBox(BOX_MDHD), m_time(CurrentMp4Time())
{
    m_contentSize = 24;
    UpdateSize();
}

uint32_t CBox_mdhd::WriteData(uint8_t* buffer)
{
    uint32_t pos = PutU32BE(buffer, 0);
    pos += PutU32BE(buffer + pos, m_time);
    pos += PutU32BE(buffer + pos, m_time);
    // The duration that follows counts in units of this time scale, not in the movie's
    // milliseconds.
    pos += PutU32BE(buffer + pos, m_timeScale);
    pos += PutU32BE(buffer + pos, m_duration);
    // The language code "und", undetermined, as three five-bit letters counted from 0x60: 21, 14
    // and 4 pack to 0x55C4.
    pos += PutU16BE(buffer + pos, 0x55C4);
    pos += PutU16BE(buffer + pos, 0);
    return CheckWritten(pos, "CBox_mdhd:WriteData error!\n");
}

void CBox_hdlr::Init(uint32_t kind, const Mp4TrackParams&)
{
    if (m_initialised)
        return;
    m_initialised = true;
    // Other kinds keep the handler type and name the object was made with.
    if (kind == MP4_TRACK_AUDIO) {
        m_handlerType = "soun";
        m_name = "SoundHandler";
    }
    // The name is stored with its closing zero: "SoundHandler" gives 24 + 12 + 1 = 37. WriteData
    // measures the name again, so it must not change in between.
    m_contentSize = 24 + static_cast<uint32_t>(std::strlen(m_name)) + 1;
    UpdateSize();
}

uint32_t CBox_hdlr::WriteData(uint8_t* buffer)
{
    uint32_t pos = PutU32BE(buffer, 0);
    pos += PutU32BE(buffer + pos, 0);
    std::memcpy(buffer + pos, m_handlerType, 4);
    pos += 4;
    for (int i = 0; i < 3; ++i)
        pos += PutU32BE(buffer + pos, 0);
    uint32_t nameBytes = static_cast<uint32_t>(std::strlen(m_name)) + 1;
    std::memcpy(buffer + pos, m_name, nameBytes);
    pos += nameBytes;
    return CheckWritten(pos, "CBox_hdlr::WriteData error!\n");
}

CBox_vmhd::CBox_vmhd() : CBox(BOX_VMHD)
{
    m_contentSize = 12;
    UpdateSize();
}

uint32_t CBox_vmhd::WriteData(uint8_t* buffer)
{
    // The format requires flag 1 in this box.
    uint32_t pos = PutU32BE(buffer, 1);
    for (int i = 0; i < 4; ++i)
        pos += PutU16BE(buffer + pos, 0);
    return CheckWritten(pos, "CBox_vmhd:WriteData error!\n");
}

CBox_smhd::CBox_smhd() : CBox(BOX_SMHD)
{
    m_contentSize = 8;
    UpdateSize();
}

uint32_t CBox_smhd::WriteData(uint8_t* buffer)
{
    uint32_t pos = PutU32BE(buffer, 0);
    // A balance of 0 is the centre.
    pos += PutU16BE(buffer + pos, 0);
    pos += PutU16BE(buffer + pos, 0);
    return CheckWritten(pos, "CBox_smhd:WriteData error!\n");
}

CBox_url::CBox_url() : CBox(BOX_URL)
{
    m_contentSize = 4;
    UpdateSize();
}

uint32_t CBox_url::WriteData(uint8_t* buffer)
{
    // Flag 1: the media data is in this file.
    return CheckWritten(PutU32BE(buffer, 1), "CBox_url:WriteData error!\n");
}

CBox_dref::CBox_dref() : CBox(BOX_DREF), m_url(new CBox_url)
{
    Refresh();
}

void CBox_dref::Refresh()
{
    m_url->Refresh();
    // Version with flags and the entry count take 8 bytes, and the url box 12, so the contents are
    // 20 bytes.
    m_contentSize = 8 + m_url->GetSize();
    UpdateSize();
}

uint32_t CBox_dref::WriteData(uint8_t* buffer)
{
    uint32_t pos = PutU32BE(buffer, 0);
    pos += PutU32BE(buffer + pos, 1);
    WriteChild(m_url.get(), buffer, &pos);
    return CheckWritten(pos, "CBox_dref::WriteData error!\n");
}

CBox_dinf::CBox_dinf() : CBox(BOX_DINF), m_dref(new CBox_dref)
{
    Refresh();
}

void CBox_dinf::Refresh()
{
    m_dref->Refresh();
    // This box has no fields of its own, only the child.
    m_contentSize = m_dref->GetSize();
    UpdateSize();
}

uint32_t CBox_dinf::WriteData(uint8_t* buffer)
{
    uint32_t pos = 0;
    WriteChild(m_dref.get(), buffer, &pos);
    return CheckWritten(pos, "CBox_dinf::WriteData error!\n");
}
