// Reads the input of a command in blocks, of a fixed size or of seeded
// pseudo-random sizes, from a file or standard input.
#ifndef VINTREL_TOOLS_BLOCK_SOURCE_H
#define VINTREL_TOOLS_BLOCK_SOURCE_H

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class BlockSource {
public:
    BlockSource() = default;
    ~BlockSource();
    BlockSource(const BlockSource&) = delete;
    BlockSource& operator=(const BlockSource&) = delete;

    // "-" is standard input. False when the input cannot be opened, with
    // Error() telling why.
    bool Open(const std::string& path, uint32_t blockSize, std::optional<uint64_t> seed);
    // The next block; false at the end of the input, on a read error, or once
    // an interruption arrived (a block cut short by it is still returned).
    bool Next(std::vector<uint8_t>* block);
    bool Failed() const { return m_error != 0; }
    // The error number of the failed open or read, 0 while none failed.
    int Error() const { return m_error; }
    // Total size when known (a regular file), else 0.
    uint64_t TotalSize() const { return m_totalSize; }
    uint64_t BytesRead() const { return m_bytesRead; }

private:
    uint32_t NextBlockSize();
    // Waits until the input has bytes (or its end); false when an interruption came first.
    bool WaitForInput();

    int m_fd = -1;
    bool m_ownsFd = false;
    bool m_regular = false;
    bool m_ended = false;
    int m_error = 0;
    uint32_t m_blockSize = 65536;
    std::optional<uint64_t> m_seed;
    uint64_t m_state = 0;
    uint64_t m_totalSize = 0;
    uint64_t m_bytesRead = 0;
};

#endif
