// The file a file-mode writer delivers into, written at the muxer's 64-bit
// positions. Writes are gathered in a large buffer and reach the system when
// it is full, before a seek (a header rewritten), at Flush and at Close. The
// first failed operation stops all further writing, so that a full disk
// leaves the bytes before it intact and the reason is kept.
#ifndef VINTREL_WRITERS_OUTPUT_FILE_H
#define VINTREL_WRITERS_OUTPUT_FILE_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

class COutputFile {
public:
    COutputFile() = default;
    ~COutputFile() { Close(); }
    COutputFile(const COutputFile&) = delete;
    COutputFile& operator=(const COutputFile&) = delete;

    // Creates (or truncates) the file at the host path; false when it cannot,
    // with errno telling why.
    bool Create(const std::string& hostPath);
    // Checks that the file at the host path can be written and leaves it as
    // it is: the first write creates (or truncates) it, so that a conversion
    // that never writes destroys nothing. False when it cannot be written,
    // with errno telling why; a failure to create it later is the first
    // write's failure.
    bool Reserve(const std::string& hostPath);
    bool IsOpen() const { return m_file != nullptr; }
    // True once the file was created or truncated.
    bool Created() const { return m_created; }
    // Seeks to offset from origin when the stream is not already there and
    // writes; false on any failure (also of buffered bytes written on the
    // way) or once one has happened.
    bool WriteAt(uint64_t offset, int origin, const uint8_t* data, uint32_t length);
    // Reads length bytes at offset from the start of what was written; false
    // on any failure (a short read too) or once one has happened.
    bool ReadAt(uint64_t offset, uint8_t* data, uint32_t length);
    // Cuts the file to length bytes; false on failure or once one has happened.
    bool Truncate(uint64_t length);
    // Hands the buffered bytes to the system, so that a reader of the growing
    // file sees them; false on failure or once one has happened.
    bool Flush();
    // Closes the file; false when closing it failed (buffered bytes lost).
    bool Close();
    // The error number of the first failed seek, write, flush or close; 0
    // while none failed.
    int Error() const { return m_error; }

    static constexpr size_t kBufferSize = 256 * 1024;

private:
    bool Fail();
    // Creates the reserved file; false (the failure kept) when it cannot.
    bool CreateReserved();

    std::FILE* m_file = nullptr;
    // The stream's buffer, kept until the stream is closed.
    std::unique_ptr<char[]> m_buffer;
    // Where the stream stands, so that writing on at the end needs no seek
    // (a FIFO or terminal cannot seek).
    uint64_t m_position = 0;
    int m_error = 0;
    // The native path of a reserved file not created yet; empty otherwise.
    std::string m_reserved;
    bool m_created = false;
};

#endif
