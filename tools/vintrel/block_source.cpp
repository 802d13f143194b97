#include "block_source.h"

#include <sys/stat.h>

BlockSource::~BlockSource()
{
    if (m_file && m_ownsFile)
        std::fclose(m_file);
}

bool BlockSource::Open(const std::string& path, uint32_t blockSize, std::optional<uint64_t> seed)
{
    m_blockSize = blockSize;
    m_seed = seed;
    m_state = seed.value_or(0);
    if (path == "-") {
        m_file = stdin;
        return true;
    }
    m_file = std::fopen(path.c_str(), "rb");
    if (!m_file)
        return false;
    m_ownsFile = true;
    struct stat st;
    if (stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode))
        m_totalSize = static_cast<uint64_t>(st.st_size);
    else if (stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        return false;
    return true;
}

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

bool BlockSource::Next(std::vector<uint8_t>* block)
{
    if (!m_file || m_failed)
        return false;
    block->resize(NextBlockSize());
    size_t got = 0;
    // Fill the whole block where the input allows, so that the schedule does
    // not depend on how a pipe delivers its bytes.
    while (got < block->size()) {
        size_t n = std::fread(block->data() + got, 1, block->size() - got, m_file);
        if (n == 0)
            break;
        got += n;
    }
    if (std::ferror(m_file))
        m_failed = true;
    block->resize(got);
    m_bytesRead += got;
    return got > 0;
}
