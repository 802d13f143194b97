/*
 * Serialises boxes that start with a 32-bit size and a four-character code, followed by child
 * boxes or fixed bytes. A container's Refresh works bottom-up, each child before its own sum, and
 * has to run again after children change, because the header writes the stored size. A leaf knows
 * its size from construction.
 */
#include "mux/mp4/fmp4_box.h"

#include "media/diagnostics.h"
#include "mux/common/byte_sink.h"

uint32_t CFragBox::WriteBoxHeader(CByteSink& out)
{
    out.PutU32BE(m_header.size);
    out.PutBytes(m_fourCc, 4);
    return 8;
}

uint32_t CFragContainer::WriteData(CByteSink& out)
{
    const size_t start = out.Position();
    for (const std::unique_ptr<CBox>& child : m_children)
        child->Write(out);
    const uint32_t written = static_cast<uint32_t>(out.Position() - start);
    // A mismatch is only reported; the bytes stay in the sink.
    if (written != m_contentSize)
        Diagnose(DIAGNOSTIC_ERROR, "CFragContainer(%.4s):WriteData error!\n", FourCc());
    return written;
}

void CFragContainer::Refresh()
{
    m_contentSize = 0;
    for (const std::unique_ptr<CBox>& child : m_children) {
        child->Refresh();
        m_contentSize += child->GetSize();
    }
    // An empty container is still a box of 8 bytes.
    m_header.size = m_contentSize + 8;
}

CFragLeaf::CFragLeaf(const char* fourCc, std::vector<uint8_t> content)
    : CFragBox(fourCc), m_content(std::move(content))
{
    m_contentSize = static_cast<uint32_t>(m_content.size());
    m_header.size = m_contentSize + 8;
}

uint32_t CFragLeaf::WriteData(CByteSink& out)
{
    out.PutBytes(m_content.data(), m_content.size());
    return static_cast<uint32_t>(m_content.size());
}
