/*
 * Puts the file calls of Windows and POSIX behind one set of functions, with the branch chosen at
 * compile time. CreateDirectoryChain converts its host path with NativePath itself; the other
 * functions that open, test or change a path pass it on unchanged, so it has to be in native form
 * already. No state is kept between calls, and failures come back as false, null or a non-zero
 * result. The two identity functions share one helper on each platform, so a path and a descriptor
 * for the same disk file yield matching numbers.
 */
#include "platform.h"

#include <sys/stat.h>
#include <sys/types.h>

#include <cerrno>

#if defined(_WIN32)
#include <direct.h>
#include <io.h>
#include <share.h>
#include <windows.h>
#else
#include <unistd.h>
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

// An existing directory counts as failure here, so a caller that accepts one tests PathExists
// first, as CreateDirectoryChain does.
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
    // On POSIX, remove also deletes an empty directory.
    return std::remove(nativePath.c_str()) == 0;
}

bool MoveReplacing(const std::string& fromNativePath, const std::string& toNativePath)
{
#if defined(_WIN32)
    // Without a flag that allows copying, a move to another volume fails, just as rename does
    // between file systems.
    if (MoveFileExA(fromNativePath.c_str(), toNativePath.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return true;
    // MoveFileExA reports through GetLastError and not errno, so the code is translated to keep
    // the errno promise: access denied becomes EACCES, anything else EIO.
    errno = GetLastError() == ERROR_ACCESS_DENIED ? EACCES : EIO;
    return false;
#else
    return std::rename(fromNativePath.c_str(), toNativePath.c_str()) == 0;
#endif
}

#if defined(_WIN32)
namespace {

// Windows has no inode numbers in its stat: the volume serial number and the
// file index of an open handle identify a file instead.
bool IdentifyHandle(HANDLE handle, FileIdentity* out)
{
    *out = FileIdentity{};
    const DWORD type = GetFileType(handle);
    out->character = type == FILE_TYPE_CHAR;
    // Pipes and consoles have no file index, so their device and file numbers stay 0 and equal
    // numbers prove nothing for them. FILE_TYPE_UNKNOWN is also what GetFileType returns on
    // failure; only the last error tells the two apart.
    if (type != FILE_TYPE_DISK)
        return type != FILE_TYPE_UNKNOWN || GetLastError() == NO_ERROR;
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(handle, &info))
        return false;
    out->device = info.dwVolumeSerialNumber;
    // The index comes in two halves: high 1 and low 2 give 0x100000002.
    out->file = (uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow;
    out->regular = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
    out->link = (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    return true;
}

}  // namespace

bool IdentifyFile(const std::string& nativePath, bool followLinks, FileIdentity* out)
{
    // CreateFileA opens a directory only with FILE_FLAG_BACKUP_SEMANTICS.
    // FILE_FLAG_OPEN_REPARSE_POINT opens the link itself, without which the handle describes its
    // target.
    const DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (followLinks ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
    // An access of 0 asks for metadata only, and sharing everything avoids conflicts with handles
    // that others hold.
    HANDLE handle = CreateFileA(nativePath.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, flags, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return false;
    const bool ok = IdentifyHandle(handle, out);
    CloseHandle(handle);
    return ok;
}

bool IdentifyOpenFile(int fd, FileIdentity* out)
{
    // The handle still belongs to the descriptor, so unlike the one in IdentifyFile it must not be
    // closed here.
    const intptr_t handle = _get_osfhandle(fd);
    return handle != -1 && IdentifyHandle(reinterpret_cast<HANDLE>(handle), out);
}
#else
namespace {

void FromStat(const struct stat& st, FileIdentity* out)
{
    out->device = static_cast<uint64_t>(st.st_dev);
    out->file = static_cast<uint64_t>(st.st_ino);
    out->regular = S_ISREG(st.st_mode);
    out->character = S_ISCHR(st.st_mode);
    // Can be true only after lstat, since stat and fstat describe the target.
    out->link = S_ISLNK(st.st_mode);
}

}  // namespace

bool IdentifyFile(const std::string& nativePath, bool followLinks, FileIdentity* out)
{
    struct stat st;
    if ((followLinks ? stat(nativePath.c_str(), &st) : lstat(nativePath.c_str(), &st)) != 0)
        return false;
    FromStat(st, out);
    return true;
}

bool IdentifyOpenFile(int fd, FileIdentity* out)
{
    struct stat st;
    if (fstat(fd, &st) != 0)
        return false;
    FromStat(st, out);
    return true;
}
#endif

void CreateDirectoryChain(const std::string& hostPath)
{
    for (size_t i = 0; i < hostPath.size(); ++i) {
        // A separator at index 0 is skipped because the prefix before it is empty. For "a\b\c.txt"
        // the prefixes are "a" and "a\b"; "c.txt" has no separator after it and is not created.
        if (!IsPathSeparator(hostPath[i]) || i == 0)
            continue;
        std::string prefix = NativePath(hostPath.substr(0, i));
        if (!PathExists(prefix))
            MakeDirectory(prefix);
    }
}

namespace {

#if defined(_WIN32)
using StatRecord = struct _stat64;
int StatPath(const std::string& path, StatRecord* st)
{
    return _stat64(path.c_str(), st);
}
bool IsDirectoryMode(const StatRecord& st)
{
    return (st.st_mode & _S_IFDIR) != 0;
}
bool MayWrite(const std::string& path)
{
    return _access(path.c_str(), 2) == 0;
}
#else
using StatRecord = struct stat;
int StatPath(const std::string& path, StatRecord* st)
{
    return stat(path.c_str(), st);
}
bool IsDirectoryMode(const StatRecord& st)
{
    return S_ISDIR(st.st_mode);
}
bool MayWrite(const std::string& path)
{
    // access judges by the real user ID, not the effective one.
    return access(path.c_str(), W_OK) == 0;
}
#endif

// The directory a new file at path goes into.
std::string ParentOf(const std::string& path)
{
    size_t cut = path.find_last_of('/');
#if defined(_WIN32)
    const size_t back = path.find_last_of('\\');
    // Windows takes both separators, so whichever comes last ends the directory.
    if (back != std::string::npos && (cut == std::string::npos || back > cut))
        cut = back;
#endif
    if (cut == std::string::npos)
        return ".";
    // The root keeps its separator: "/f" gives "/", while "a/b" gives "a".
    return cut == 0 ? path.substr(0, 1) : path.substr(0, cut);
}

}  // namespace

bool CanWriteFile(const std::string& nativePath)
{
    errno = 0;
    if (nativePath.empty()) {
        errno = ENOENT;
        return false;
    }
    StatRecord st;
    if (StatPath(nativePath, &st) == 0) {
        if (IsDirectoryMode(st)) {
            errno = EISDIR;
            return false;
        }
        return MayWrite(nativePath);
    }
    // Only a missing file leads on to the test of its directory. Any other error, such as a
    // directory on the way that may not be searched, is final and keeps the errno from stat.
    if (errno != ENOENT)
        return false;
    const std::string parent = ParentOf(nativePath);
    if (StatPath(parent, &st) != 0)
        return false;
    if (!IsDirectoryMode(st)) {
        errno = ENOTDIR;
        return false;
    }
    return MayWrite(parent);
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

int TruncateFile(std::FILE* file, uint64_t length)
{
#if defined(_WIN32)
    // _chsize_s returns the error code itself, which is turned into ftruncate's convention of -1
    // with errno set.
    const errno_t error = _chsize_s(_fileno(file), static_cast<__int64>(length));
    if (error != 0)
        errno = error;
    return error == 0 ? 0 : -1;
#else
    return ftruncate(fileno(file), static_cast<off_t>(length));
#endif
}

}  // namespace vt
