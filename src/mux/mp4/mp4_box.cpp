/*
 * Provides the shared behaviour of the box tree: sizes are computed bottom-up by Refresh(), then
 * Write() emits header and content top-down. Each header is written before its content, so
 * Refresh() has to run after the last change and before Write(). CheckWritten() compares the two
 * passes.
 */
#include "mux/mp4/mp4_box.h"

#include "media/diagnostics.h"
#include "mux/common/byte_sink.h"

namespace {

// The order must match Mp4BoxType, which indexes this table; a new type goes at the same position
// in both.
const char* const kFourCc[BOX_TYPE_COUNT] = {
    "free", "ftyp", "mdat", "moov", "free", "skip", "mvhd", "trak", "tkhd", "mdia", "mdhd",
    "hdlr", "minf", "vmhd", "smhd", "dinf", "stbl", "stsd", "stts", "stsz", "stsc", "stss",
    "stco", "dref", "url ", "urn ", "avc1", "avcC", "mp4v", "mp4a", "esds", "QRAV", "co64", "edts",
    "elst", "ctts", "mvex", "mehd", "trex", "moof", "mfhd", "traf", "tfhd", "tfdt", "trun", "mfra", "tfra",
    "mfro", "ac-3", "dac3", "hvc1", "hvcC", "hev1",
};

}  // namespace

const char* Mp4BoxFourCc(uint32_t type)
{
    return type < BOX_TYPE_COUNT ? kFourCc[type] : "free";
}

void CBox::Init(uint32_t, const Mp4TrackParams&) {}

void CBox::AddSample(uint32_t, Mp4SampleParams*) {}

uint32_t CBox::Write(CByteSink& out)
{
    const uint32_t header = WriteBoxHeader(out);
    return header + WriteData(out);
}

uint32_t CBox::WriteBoxHeader(CByteSink& out)
{
    out.PutU32BE(m_header.size);
    out.PutBytes(Mp4BoxFourCc(m_header.type), 4);
    return 8;
}

uint32_t CBox::WriteData(CByteSink&)
{
    return 0;
}

// The 8 bytes are the header, so 100 bytes of content give 108. A box that never had content stays
// at its initial 8.
void CBox::UpdateSize()
{
    if (m_contentSize != 0)
        m_header.size = m_contentSize + 8;
}

uint32_t CBox::CheckWritten(const CByteSink& out, size_t start, const char* message) const
{
    // Measures how far the sink moved. A mismatch is only reported; writing goes on.
    const uint32_t written = static_cast<uint32_t>(out.Position() - start);
    if (written != m_contentSize)
        Diagnose(DIAGNOSTIC_ERROR, "%s", message);
    return written;
}

uint32_t CBoxContainer::WriteData(CByteSink& out)
{
    const size_t start = out.Position();
    for (const std::unique_ptr<CBox>& child : m_children)
        child->Write(out);
    return CheckWritten(out, start, m_message);
}

void CBoxContainer::Refresh()
{
    m_contentSize = 0;
    for (const std::unique_ptr<CBox>& child : m_children) {
        // The child goes first, since its size is added next: children of 108 and 8 bytes make 116
        // of content and a box of 124.
        child->Refresh();
        m_contentSize += child->GetSize();
    }
    UpdateSize();
}

void WriteChild(CBox* box, CByteSink& out)
{
    if (box)
        box->Write(out);
}

// An absent box counts as 0, matching WriteChild(), which writes nothing for it.
uint32_t SizeOf(const CBox* box)
{
    return box ? box->GetSize() : 0;
}
