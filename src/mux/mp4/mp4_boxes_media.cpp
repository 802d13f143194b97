/*
 * Writes the headers that describe a track and its media, and the nested boxes that say where the
 * media data lies. Boxes of fixed layout set their size in the constructor, while the handler box
 * learns its size in Init. The reference boxes own their child and take their size from it, so a
 * Refresh runs from the inside out. Each WriteData has to put out as many bytes as m_contentSize
 * announces.
 */
#include "mux/mp4/mp4_boxes_media.h"

#include <cstring>

#include "mux/common/byte_sink.h"

void PutUnityMatrix(CByteSink& out)
{
    // Both 0x00010000 and 0x40000000 mean 1.0: the last column of the matrix is in 2.30 fixed
    // point, the others in 16.16.
    static const uint32_t kMatrix[9] = {0x00010000, 0, 0, 0, 0x00010000, 0, 0, 0, 0x40000000};
    for (uint32_t value : kMatrix)
        out.PutU32BE(value);
}

CBox_tkhd::CBox_tkhd() : CBox(BOX_TKHD)
{
    // Six words up to the duration (24), two reserved words (8), four 16-bit fields (8), the
    // matrix (36) and two dimensions (8) make 84.
    m_contentSize = 84;
    UpdateSize();
}

void CBox_tkhd::Init(uint32_t kind, const Mp4TrackParams& params)
{
    if (m_initialised)
        return;
    m_initialised = true;
    m_time = CurrentMp4Time();
    // The kind doubles as the track id, so two tracks of one kind in a file would share an id.
    m_trackId = kind;
    if (kind == MP4_TRACK_VIDEO) {
        m_width = params.width;
        m_height = params.height;
    } else {
        // This is 1.0 in 8.8 fixed point. A video track keeps volume 0, and an audio track keeps
        // width and height 0.
        m_volume = 0x0100;
    }
}

uint32_t CBox_tkhd::WriteData(CByteSink& out)
{
    const size_t start = out.Position();
    out.PutU32BE(0x00000F);
    out.PutU32BE(m_time);
    out.PutU32BE(m_time);
    out.PutU32BE(m_trackId);
    out.PutU32BE(0);
    out.PutU32BE(m_duration);
    out.PutU32BE(0);
    out.PutU32BE(0);
    out.PutU16BE(0);
    out.PutU16BE(0);
    out.PutU16BE(m_volume);
    out.PutU16BE(0);
    PutUnityMatrix(out);
    // Dimensions are 16.16 fixed point: 1920 becomes 0x07800000. Only values below 65536 survive
    // the shift.
    out.PutU32BE(m_width << 16);
    out.PutU32BE(m_height << 16);
    return CheckWritten(out, start, "CBox_tkhd:WriteData error!\n");
}

CBox_mdhd::CBox_mdhd() : CBox(BOX_MDHD), m_time(CurrentMp4Time())
{
    m_contentSize = 24;
    UpdateSize();
}

uint32_t CBox_mdhd::WriteData(CByteSink& out)
{
    const size_t start = out.Position();
    out.PutU32BE(0);
    out.PutU32BE(m_time);
    out.PutU32BE(m_time);
    out.PutU32BE(m_timeScale);
    out.PutU32BE(m_duration);
    out.PutU16BE(0x55C4);
    out.PutU16BE(0);
    return CheckWritten(out, start, "CBox_mdhd:WriteData error!\n");
}

void CBox_hdlr::Init(uint32_t kind, const Mp4TrackParams&)
{
    if (m_initialised)
        return;
    m_initialised = true;
    if (kind == MP4_TRACK_AUDIO) {
        m_handlerType = "soun";
        m_name = "SoundHandler";
    }
    // The 24 bytes are three words and three reserved words; the 1 is the name's terminating zero,
    // which WriteData writes too. "SoundHandler" gives 24 + 12 + 1 = 37. The size is not set
    // before Init, so a parent has to add up its sizes again afterwards.
    m_contentSize = 24 + static_cast<uint32_t>(std::strlen(m_name)) + 1;
    UpdateSize();
}

uint32_t CBox_hdlr::WriteData(CByteSink& out)
{
    const size_t start = out.Position();
    out.PutU32BE(0);
    out.PutU32BE(0);
    out.PutBytes(m_handlerType, 4);
    for (int i = 0; i < 3; ++i)
        out.PutU32BE(0);
    uint32_t nameBytes = static_cast<uint32_t>(std::strlen(m_name)) + 1;
    out.PutBytes(m_name, nameBytes);
    return CheckWritten(out, start, "CBox_hdlr::WriteData error!\n");
}

CBox_vmhd::CBox_vmhd() : CBox(BOX_VMHD)
{
    m_contentSize = 12;
    UpdateSize();
}

uint32_t CBox_vmhd::WriteData(CByteSink& out)
{
    const size_t start = out.Position();
    out.PutU32BE(1);
    for (int i = 0; i < 4; ++i)
        out.PutU16BE(0);
    return CheckWritten(out, start, "CBox_vmhd:WriteData error!\n");
}

CBox_smhd::CBox_smhd() : CBox(BOX_SMHD)
{
    m_contentSize = 8;
    UpdateSize();
}

uint32_t CBox_smhd::WriteData(CByteSink& out)
{
    const size_t start = out.Position();
    out.PutU32BE(0);
    out.PutU16BE(0);
    out.PutU16BE(0);
    return CheckWritten(out, start, "CBox_smhd:WriteData error!\n");
}

CBox_url::CBox_url() : CBox(BOX_URL)
{
    m_contentSize = 4;
    UpdateSize();
}

uint32_t CBox_url::WriteData(CByteSink& out)
{
    const size_t start = out.Position();
    // Flag 1: the media data is in this file.
    out.PutU32BE(1);
    return CheckWritten(out, start, "CBox_url:WriteData error!\n");
}

CBox_dref::CBox_dref() : CBox(BOX_DREF), m_url(new CBox_url)
{
    Refresh();
}

void CBox_dref::Refresh()
{
    m_url->Refresh();
    // The 8 bytes are the version word and the entry count, which is 1 for the single url child.
    // The child is refreshed first because its size is part of this one.
    m_contentSize = 8 + m_url->GetSize();
    UpdateSize();
}

uint32_t CBox_dref::WriteData(CByteSink& out)
{
    const size_t start = out.Position();
    out.PutU32BE(0);
    out.PutU32BE(1);
    WriteChild(m_url.get(), out);
    return CheckWritten(out, start, "CBox_dref::WriteData error!\n");
}

CBox_dinf::CBox_dinf() : CBox(BOX_DINF), m_dref(new CBox_dref)
{
    Refresh();
}

void CBox_dinf::Refresh()
{
    m_dref->Refresh();
    m_contentSize = m_dref->GetSize();
    UpdateSize();
}

uint32_t CBox_dinf::WriteData(CByteSink& out)
{
    const size_t start = out.Position();
    WriteChild(m_dref.get(), out);
    return CheckWritten(out, start, "CBox_dinf::WriteData error!\n");
}
