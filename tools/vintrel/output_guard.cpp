#include "output_guard.h"

#include <sys/stat.h>

#include <cstdio>

#if defined(_WIN32)
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace {

// What a path or a standard stream names, as far as the checks need it.
struct FileState {
    bool exists = false;
    bool regular = false;
    bool charDevice = false;
    bool identified = false;  // device and inode name the file
    uint64_t device = 0;
    uint64_t inode = 0;
};

#if defined(_WIN32)
constexpr int kStandardInput = 0;
constexpr int kStandardOutput = 1;

// The runtime's stat gives every file inode 0; the volume serial number and
// the file index name a file on Windows.
void Identify(HANDLE handle, FileState* state)
{
    BY_HANDLE_FILE_INFORMATION info;
    if (handle == INVALID_HANDLE_VALUE || !GetFileInformationByHandle(handle, &info))
        return;
    state->identified = true;
    state->device = info.dwVolumeSerialNumber;
    state->inode = uint64_t{info.nFileIndexHigh} << 32 | info.nFileIndexLow;
}

FileState FromStat(const struct stat& st)
{
    FileState state;
    state.exists = true;
    state.regular = S_ISREG(st.st_mode);
    state.charDevice = S_ISCHR(st.st_mode);
    return state;
}

// Windows has no symbolic links that the checks need to tell apart.
FileState StateOfPath(const std::string& path, bool)
{
    struct stat st {};
    if (stat(path.c_str(), &st) != 0)
        return {};
    FileState state = FromStat(st);
    HANDLE handle = CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle != INVALID_HANDLE_VALUE) {
        Identify(handle, &state);
        CloseHandle(handle);
    }
    return state;
}

FileState StateOfStream(int fd)
{
    struct stat st {};
    if (fstat(fd, &st) != 0)
        return {};
    FileState state = FromStat(st);
    Identify(reinterpret_cast<HANDLE>(_get_osfhandle(fd)), &state);
    return state;
}
#else
constexpr int kStandardInput = STDIN_FILENO;
constexpr int kStandardOutput = STDOUT_FILENO;

FileState FromStat(const struct stat& st)
{
    FileState state;
    state.exists = true;
    state.regular = S_ISREG(st.st_mode);
    state.charDevice = S_ISCHR(st.st_mode);
    state.identified = true;
    state.device = static_cast<uint64_t>(st.st_dev);
    state.inode = static_cast<uint64_t>(st.st_ino);
    return state;
}

// followLinks false: a symbolic link is itself, not a regular file.
FileState StateOfPath(const std::string& path, bool followLinks)
{
    struct stat st {};
    const int result = followLinks ? stat(path.c_str(), &st) : lstat(path.c_str(), &st);
    return result == 0 ? FromStat(st) : FileState();
}

FileState StateOfStream(int fd)
{
    struct stat st {};
    return fstat(fd, &st) == 0 ? FromStat(st) : FileState();
}
#endif

FileState StateOf(const std::string& path, int standardStream)
{
    return path == "-" ? StateOfStream(standardStream) : StateOfPath(path, true);
}

}  // namespace

std::string CheckOutputPath(const std::string& input, const std::string& output, bool overwrite)
{
    const FileState out = StateOf(output, kStandardOutput);
    if (!out.exists)
        return "";
    const std::string name = output == "-" ? "standard output" : output;
    // A terminal or /dev/null may well be both; any other shared file would
    // be truncated under the reader.
    const FileState in = StateOf(input, kStandardInput);
    if (in.identified && out.identified && in.device == out.device && in.inode == out.inode && !out.charDevice)
        return name + " is the input; converting a file onto itself would destroy it";
    if (output != "-" && out.regular && !overwrite)
        return output + " exists; use -y to overwrite";
    return "";
}

void CreatedOutput::Note(const std::string& path)
{
    if (path == "-")
        return;
    const FileState state = StateOfPath(path, false);
    if (!state.regular || !state.identified)
        return;
    m_path = path;
    m_noted = true;
    m_device = state.device;
    m_inode = state.inode;
}

void CreatedOutput::Remove() const
{
    if (!m_noted)
        return;
    const FileState state = StateOfPath(m_path, false);
    if (state.regular && state.identified && state.device == m_device && state.inode == m_inode)
        std::remove(m_path.c_str());
}
