#include "output_file.h"

#include <cerrno>
#include <new>

#include "platform/platform.h"

bool COutputFile::Create(const std::string& hostPath)
{
    Close();
    m_error = 0;
    m_position = 0;
    m_reserved.clear();
    m_file = vt::OpenSharedFile(vt::NativePath(hostPath), "wb+");
    if (m_file) {
        m_created = true;
        // Without memory for the large buffer the stream keeps its own.
        if (!m_buffer)
            m_buffer.reset(new (std::nothrow) char[kBufferSize]);
        if (m_buffer)
            std::setvbuf(m_file, m_buffer.get(), _IOFBF, kBufferSize);
    }
    return m_file != nullptr;
}

bool COutputFile::Reserve(const std::string& hostPath)
{
    Close();
    m_error = 0;
    m_position = 0;
    m_created = false;
    const std::string native = vt::NativePath(hostPath);
    if (!vt::CanWriteFile(native))
        return false;
    m_reserved = native;
    return true;
}

bool COutputFile::CreateReserved()
{
    const std::string native = m_reserved;
    m_reserved.clear();
    errno = 0;
    if (Create(native))
        return true;
    return Fail();
}

bool COutputFile::Fail()
{
    // A failing call that leaves errno unset still has to read as a failure.
    m_error = errno != 0 ? errno : EIO;
    return false;
}

bool COutputFile::WriteAt(uint64_t offset, int origin, const uint8_t* data, uint32_t length)
{
    if (!m_file && !m_reserved.empty() && m_error == 0 && !CreateReserved())
        return false;
    if (!m_file || m_error != 0)
        return false;
    errno = 0;
    if (origin != SEEK_SET || offset != m_position) {
        // The buffered bytes go out first, so that a failure among them is
        // told apart from the seek's.
        if (std::fflush(m_file) != 0)
            return Fail();
        if (vt::SeekFile(m_file, static_cast<int64_t>(offset), origin) != 0)
            return Fail();
    }
    if (length > 0 && std::fwrite(data, 1, length, m_file) != length)
        return Fail();
    m_position = origin == SEEK_SET ? offset + length : static_cast<uint64_t>(vt::TellFile(m_file));
    return true;
}

bool COutputFile::ReadAt(uint64_t offset, uint8_t* data, uint32_t length)
{
    if (!m_file || m_error != 0)
        return false;
    errno = 0;
    // A stream switches from writing to reading only through a flush and a seek.
    if (std::fflush(m_file) != 0 || vt::SeekFile(m_file, static_cast<int64_t>(offset), SEEK_SET) != 0)
        return Fail();
    const size_t read = length > 0 ? std::fread(data, 1, length, m_file) : 0;
    if (read != length) {
        if (errno == 0)
            errno = EIO;
        return Fail();
    }
    // The next write seeks, as a switch back to writing needs.
    m_position = UINT64_MAX;
    return true;
}

bool COutputFile::Truncate(uint64_t length)
{
    if (!m_file || m_error != 0)
        return false;
    errno = 0;
    if (std::fflush(m_file) != 0 || vt::TruncateFile(m_file, length) != 0)
        return Fail();
    return true;
}

bool COutputFile::Flush()
{
    if (!m_file || m_error != 0)
        return false;
    errno = 0;
    if (std::fflush(m_file) != 0)
        return Fail();
    return true;
}

bool COutputFile::Close()
{
    if (!m_file)
        return true;
    errno = 0;
    const bool closed = std::fclose(m_file) == 0;
    m_file = nullptr;
    if (!closed && m_error == 0)
        Fail();
    return closed;
}
