#include "platform.h"

#include <sys/stat.h>
#include <sys/types.h>

#include <cerrno>

#if defined(_WIN32)
#include <direct.h>
#include <io.h>
#include <share.h>
#endif

namespace vt {

bool IsPathSeparator(char c)
{
#if defined(_WIN32)
    return c == '\\';
#else
    return c == '\\' || c == '/';
#endif
}

std::string NativePath(const std::string& path)
{
#if defined(_WIN32)
    return path;
#else
    std::string native = path;
    for (char& c : native) {
        if (c == '\\')
            c = '/';
    }
    return native;
#endif
}

bool PathExists(const std::string& nativePath)
{
#if defined(_WIN32)
    struct _stat64 st;
    return _stat64(nativePath.c_str(), &st) == 0;
#else
    struct stat st;
    return stat(nativePath.c_str(), &st) == 0;
#endif
}

bool MakeDirectory(const std::string& nativePath)
{
#if defined(_WIN32)
    return _mkdir(nativePath.c_str()) == 0;
#else
    return mkdir(nativePath.c_str(), 0777) == 0;
#endif
}

bool RemoveFile(const std::string& nativePath)
{
    return std::remove(nativePath.c_str()) == 0;
}

void CreateDirectoryChain(const std::string& hostPath)
{
    for (size_t i = 0; i < hostPath.size(); ++i) {
        if (!IsPathSeparator(hostPath[i]) || i == 0)
            continue;
        std::string prefix = NativePath(hostPath.substr(0, i));
        if (!PathExists(prefix))
            MakeDirectory(prefix);
    }
}

std::FILE* OpenSharedFile(const std::string& nativePath, const char* mode)
{
#if defined(_WIN32)
    return _fsopen(nativePath.c_str(), mode, _SH_DENYNO);
#else
    return std::fopen(nativePath.c_str(), mode);
#endif
}

int SeekFile(std::FILE* file, int64_t offset, int origin)
{
#if defined(_WIN32)
    return _fseeki64(file, offset, origin);
#else
    return fseeko(file, static_cast<off_t>(offset), origin);
#endif
}

int64_t TellFile(std::FILE* file)
{
#if defined(_WIN32)
    return _ftelli64(file);
#else
    return static_cast<int64_t>(ftello(file));
#endif
}

}  // namespace vt
