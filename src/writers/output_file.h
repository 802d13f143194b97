// The file a file-mode writer delivers into, written at the muxer's 64-bit
// positions.
#ifndef VINTREL_WRITERS_OUTPUT_FILE_H
#define VINTREL_WRITERS_OUTPUT_FILE_H

#include <cstdint>
#include <cstdio>
#include <string>

class COutputFile {
public:
    COutputFile() = default;
    ~COutputFile() { Close(); }
    COutputFile(const COutputFile&) = delete;
    COutputFile& operator=(const COutputFile&) = delete;

    // Creates (or truncates) the file at the host path; false when it cannot.
    bool Create(const std::string& hostPath);
    bool IsOpen() const { return m_file != nullptr; }
    // Seeks to offset from origin, writes and flushes; false on any failure.
    bool WriteAt(uint64_t offset, int origin, const uint8_t* data, uint32_t length);
    // Appends at the end of what was written so far.
    bool Append(const uint8_t* data, uint32_t length);
    void Close();

private:
    std::FILE* m_file = nullptr;
};

#endif
