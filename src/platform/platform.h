// What the library takes from the operating system: locks, output files with
// 64-bit positions, directories and paths, calendar time.
#ifndef VINTREL_PLATFORM_PLATFORM_H
#define VINTREL_PLATFORM_PLATFORM_H

#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>

#if defined(_WIN32) && !defined(_WIN64)
#ifndef VT_CALL
#define VT_CALL __stdcall
#endif
#else
#ifndef VT_CALL
#define VT_CALL
#endif
#endif

namespace vt {

// A lock that owns its mutex on the heap, like a critical section object; a
// lock whose mutex could not be made does nothing.
class CLock {
public:
    CLock();
    CLock(const CLock&) = delete;
    CLock& operator=(const CLock&) = delete;
    void Lock();
    void Unlock();

private:
    std::unique_ptr<std::mutex> m_mutex;
};

// Holds a CLock for its scope; Release ends the hold early, once.
class CScopedLock {
public:
    explicit CScopedLock(CLock& lock) : m_lock(lock) { m_lock.Lock(); }
    ~CScopedLock() { Release(); }
    CScopedLock(const CScopedLock&) = delete;
    CScopedLock& operator=(const CScopedLock&) = delete;
    void Release()
    {
        if (m_held) {
            m_held = false;
            m_lock.Unlock();
        }
    }

private:
    CLock& m_lock;
    bool m_held = true;
};

// True for a character that separates directories in a host path: the
// backslash everywhere, and '/' as well on POSIX.
bool IsPathSeparator(char c);

// The host path as the file system takes it (backslashes become '/' on POSIX).
std::string NativePath(const std::string& path);

bool PathExists(const std::string& nativePath);
bool MakeDirectory(const std::string& nativePath);
bool RemoveFile(const std::string& nativePath);
// Puts the file at from in the place of the file at to in one step, so that a
// reader of to sees either the old file or the new one, never a part; the
// file at to may exist (Windows' rename would refuse it). False on failure,
// with errno set. (Not named ReplaceFile: the Windows headers define that.)
bool MoveReplacing(const std::string& fromNativePath, const std::string& toNativePath);

// Which file a path or an open descriptor names: two names of one file (links,
// standard input redirected from it) give equal device and file numbers.
struct FileIdentity {
    uint64_t device = 0;
    uint64_t file = 0;
    bool regular = false;    // a plain file, not a device, pipe or directory
    bool character = false;  // a terminal or a device such as /dev/null
    bool link = false;       // the path itself is a symbolic link
};

// False when the path cannot be examined; a symbolic link is followed unless
// followLinks is false, and then reported as such.
bool IdentifyFile(const std::string& nativePath, bool followLinks, FileIdentity* out);
bool IdentifyOpenFile(int fd, FileIdentity* out);

// Creates every missing directory before each separator of path, not the last
// component. Failures are ignored.
void CreateDirectoryChain(const std::string& hostPath);

// True when a file could be created or rewritten at the path, checked
// without creating it or touching a file that is there: an existing file must
// be writable and not a directory, a new one needs a writable directory.
// False with errno telling why.
bool CanWriteFile(const std::string& nativePath);

// Opens a C stream with the given mode text, shared for reading and writing.
std::FILE* OpenSharedFile(const std::string& nativePath, const char* mode);

// 64-bit seek and tell; origin is SEEK_SET, SEEK_CUR or SEEK_END.
int SeekFile(std::FILE* file, int64_t offset, int origin);
int64_t TellFile(std::FILE* file);
// Cuts the open file to length bytes; the stream's buffered bytes must have
// been flushed. Non-zero on failure, with errno set.
int TruncateFile(std::FILE* file, uint64_t length);

struct CalendarTime {
    int year = 0;   // four digits
    int month = 0;  // 1 to 12
    int day = 0;    // 1 to 31
    int hour = 0;
    int minute = 0;
    int second = 0;
};

// Seconds since 1970-01-01 00:00 UTC.
int64_t CurrentCalendarTime();
bool ToLocalTime(int64_t seconds, CalendarTime* out);
bool ToUtcTime(int64_t seconds, CalendarTime* out);
// The date read as local time (or UTC); -1 when it cannot be represented.
int64_t FromLocalTime(const CalendarTime& t);
int64_t FromUtcTime(const CalendarTime& t);

}  // namespace vt

#endif
