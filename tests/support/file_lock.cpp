#include "support/file_lock.h"

#include <cstdio>
#include <fstream>

#if !defined(_WIN32)
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#endif

namespace vtest {

// The Windows test programs make nothing that others wait for (the Linux
// build makes their media first), so they have neither.
#if !defined(_WIN32)
FileLock::FileLock(const std::string& path) : m_fd(open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644))
{
    if (m_fd >= 0)
        flock(m_fd, LOCK_EX);
}

FileLock::~FileLock()
{
    if (m_fd >= 0)
        close(m_fd);
}

bool PublishFile(const std::string& path, const std::string& bytes)
{
    const std::string part = path + ".part" + std::to_string(getpid());
    {
        std::ofstream out(part, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (!out)
            return false;
    }
    return std::rename(part.c_str(), path.c_str()) == 0;
}
#endif

}  // namespace vtest
