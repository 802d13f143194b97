/*
 * Gives MP4 boxes their common form: a big-endian size, a four-character type, then the contents
 * from WriteData. The header goes out first and is not patched later, so a box's size must be
 * current before Write is called.
 */
#include "mux/mp4_box.h"

#include <cstdio>
#include <cstring>

#include "mux/byte_writer.h"

namespace {

// Indexed by box type, so the order must follow the enumeration.
const char* const kFourCc[BOX_TYPE_COUNT] = {
    "free", "ftyp", "mdat", "moov", "free", "skip", "mvhd", "trak", "tkhd", "mdia", "mdhd",
    "hdlr", "minf", "vmhd", "smhd", "dinf", "stbl", "stsd", "stts", "stsz", "stsc", "stss",
    "stco", "dref", "url ", "urn ", "avc1", "avcC", "mp4v", "mp4a", "esds", "QRAV", "co64", "edts",
    "elst", "ctts",
};

}  // namespace

const char* Mp4BoxFourCc(uint32_t type)
{
    return type < BOX_TYPE_COUNT ? kFourCc[type] : "free";
}

void CBox::Init(uint32_t, const Mp4TrackParams&) {}

void CBox::AddSample(uint32_t, Mp4SampleParams*) {}

uint32_t CBox::Write(uint8_t* buffer)
{
    uint32_t pos = WriteBoxHeader(buffer);
    return pos + WriteData(buffer + pos);
}

uint32_t CBox::WriteBoxHeader(uint8_t* buffer)
{
    uint32_t pos = PutU32BE(buffer, m_header.size);
    std::memcpy(buffer + pos, Mp4BoxFourCc(m_header.type), 4);
    return pos + 4;
}

uint32_t CBox::WriteData(uint8_t*)
{
    return 0;
}

void CBox::UpdateSize()
{
    // Contents of 24 bytes make a box of 32; with no contents the header size stays as it was.
    if (m_contentSize != 0)
        m_header.size = m_contentSize + 8;
}

uint32_t CBox::CheckWritten(uint32_t written, const char* message) const
{
    // A mismatch is only printed, and the caller still advances by the bytes really written.
    if (written != m_contentSize)
        std::printf("%s", message);
    return written;
}

void WriteChild(CBox* box, uint8_t* buffer, uint32_t* pos)
{
    if (box)
        *pos += box->Write(buffer + *pos);
}

uint32_t SizeOf(const CBox* box)
{
    return box ? box->GetSize() : 0;
}
