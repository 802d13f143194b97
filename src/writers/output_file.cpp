#include "output_file.h"

#include "platform/platform.h"

bool COutputFile::Create(const std::string& hostPath)
{
    Close();
    m_file = vt::OpenSharedFile(vt::NativePath(hostPath), "wb+");
    return m_file != nullptr;
}

bool COutputFile::WriteAt(uint64_t offset, int origin, const uint8_t* data, uint32_t length)
{
    if (!m_file)
        return false;
    if (vt::SeekFile(m_file, static_cast<int64_t>(offset), origin) != 0)
        return false;
    if (length > 0 && std::fwrite(data, 1, length, m_file) != length)
        return false;
    return std::fflush(m_file) == 0;
}

bool COutputFile::Append(const uint8_t* data, uint32_t length)
{
    if (!m_file)
        return false;
    if (vt::SeekFile(m_file, 0, SEEK_END) != 0)
        return false;
    if (length > 0 && std::fwrite(data, 1, length, m_file) != length)
        return false;
    return std::fflush(m_file) == 0;
}

void COutputFile::Close()
{
    if (m_file) {
        std::fclose(m_file);
        m_file = nullptr;
    }
}
