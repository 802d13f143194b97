// Reads the input of a command in blocks, of a fixed size or of seeded
// pseudo-random sizes, from a file or standard input.
#ifndef VINTREL_TOOLS_BLOCK_SOURCE_H
#define VINTREL_TOOLS_BLOCK_SOURCE_H

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

class BlockSource {
public:
    ~BlockSource();
    // "-" is standard input. False when the input cannot be opened.
    bool Open(const std::string& path, uint32_t blockSize, std::optional<uint64_t> seed);
    // The next block; false at the end of the input or on a read error.
    bool Next(std::vector<uint8_t>* block);
    bool Failed() const { return m_failed; }
    // Total size when known (a regular file), else 0.
    uint64_t TotalSize() const { return m_totalSize; }
    uint64_t BytesRead() const { return m_bytesRead; }

private:
    uint32_t NextBlockSize();

    std::FILE* m_file = nullptr;
    bool m_ownsFile = false;
    bool m_failed = false;
    uint32_t m_blockSize = 65536;
    std::optional<uint64_t> m_seed;
    uint64_t m_state = 0;
    uint64_t m_totalSize = 0;
    uint64_t m_bytesRead = 0;
};

#endif
