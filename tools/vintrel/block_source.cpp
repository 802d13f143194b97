/*
 * Delivers an input as blocks whose sizes depend on the block size and seed alone, not on how a
 * pipe delivers its bytes. Open() must succeed first; then Next() picks a size, waits for input or
 * an interruption before each read, and fills the block. An error or the end of input is
 * remembered, so later calls return false.
 */
#include "block_source.h"

#include <fcntl.h>
#include <sys/stat.h>

#if defined(_WIN32)
#include <io.h>
#else
#include <poll.h>
#include <unistd.h>
#endif

#include <cerrno>

#include "interrupt.h"

namespace {

#if defined(_WIN32)
// Without O_BINARY the Windows runtime would translate line ends and corrupt the data.
constexpr int kOpenFlags = O_RDONLY | O_BINARY;
#else
constexpr int kOpenFlags = O_RDONLY | O_CLOEXEC;
#endif

}  // namespace

BlockSource::~BlockSource()
{
    if (m_fd >= 0 && m_ownsFd)
        close(m_fd);
}

bool BlockSource::Open(const std::string& path, uint32_t blockSize, std::optional<uint64_t> seed)
{
    m_blockSize = blockSize;
    m_seed = seed;
    m_state = seed.value_or(0);
    if (path == "-") {
        m_fd = STDIN_FILENO;
    } else {
        m_fd = open(path.c_str(), kOpenFlags);
        if (m_fd < 0) {
            m_error = errno;
            return false;
        }
        m_ownsFd = true;
    }
    struct stat st;
    if (fstat(m_fd, &st) != 0) {
        m_error = errno;
        return false;
    }
    // Opening a directory for reading can succeed, so it is refused here.
    if (S_ISDIR(st.st_mode)) {
        m_error = EISDIR;
        return false;
    }
    m_regular = S_ISREG(st.st_mode);
    // Redirected standard input may already be partly read, so its file size is not taken as the
    // total.
    if (m_regular && path != "-")
        m_totalSize = static_cast<uint64_t>(st.st_size);
    return true;
}

// The block size must not be zero, as it is the divisor here. Seeded sizes run from 1 to the block
// size: a remainder of 0 gives 1.
uint32_t BlockSource::NextBlockSize()
{
    if (!m_seed)
        return m_blockSize;
    // splitmix64: the same schedule for the same seed on every platform.
    uint64_t z = (m_state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    return 1 + static_cast<uint32_t>(z % m_blockSize);
}

bool BlockSource::WaitForInput()
{
    if (InterruptSignal() != 0)
        return false;
    // A file never keeps a reader waiting.
    if (m_regular || InterruptWakeFd() < 0)
        return true;
#if defined(_WIN32)
    return true;
#else
    struct pollfd fds[2] = {{m_fd, POLLIN, 0}, {InterruptWakeFd(), POLLIN, 0}};
    while (poll(fds, 2, -1) < 0) {
        if (errno != EINTR)
            return true;  // the read itself reports what is wrong
    }
    // Both descriptors may be ready at once; the interruption then wins.
    return InterruptSignal() == 0;
#endif
}

bool BlockSource::Next(std::vector<uint8_t>* block)
{
    if (m_fd < 0 || m_error != 0 || m_ended)
        return false;
    block->resize(NextBlockSize());
    size_t got = 0;
    // Fill the whole block where the input allows, so that the schedule does
    // not depend on how a pipe delivers its bytes.
    while (got < block->size() && WaitForInput()) {
        const ssize_t n = read(m_fd, block->data() + got, block->size() - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            m_error = errno;
        // Bytes read before an error or the end are still returned as a short block.
        if (n <= 0) {
            m_ended = true;
            break;
        }
        got += static_cast<size_t>(n);
    }
    block->resize(got);
    m_bytesRead += got;
    return got > 0;
}
