// A lock held across processes: CTest runs test programs side by side, and
// what one of them makes once (media, conversions, readers' answers) the
// others must wait for rather than make again.
#ifndef VINTREL_TESTS_SUPPORT_FILE_LOCK_H
#define VINTREL_TESTS_SUPPORT_FILE_LOCK_H

#include <string>

namespace vtest {

// Holds an exclusive lock on the file at path (created when missing) from
// construction to destruction; without the file it holds nothing.
class FileLock {
public:
    explicit FileLock(const std::string& path);
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

private:
    int m_fd = -1;
};

// Publishes bytes at path whole: written beside it, then renamed over it, so
// that a reader in another process sees all of them or none.
bool PublishFile(const std::string& path, const std::string& bytes);

}  // namespace vtest

#endif
