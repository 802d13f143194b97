// What convert checks before it opens anything, so that no input and no
// existing file is destroyed, and the removal of a failed conversion's file.
#ifndef VINTREL_TOOLS_OUTPUT_GUARD_H
#define VINTREL_TOOLS_OUTPUT_GUARD_H

#include <cstdint>
#include <string>

// An empty string when input (a path, or "-" for standard input) may be
// converted into output ("-" for standard output); otherwise the reason for
// refusing.
std::string CheckOutputPath(const std::string& input, const std::string& output, bool overwrite);

// The regular file a conversion wrote, removed again when the conversion
// failed. Devices, pipes and files reached through a symbolic link are never
// removed.
class CreatedOutput {
public:
    // Notes the file at path as it stands now, just after it was opened.
    void Note(const std::string& path);
    // Removes it if the path still names that same file.
    void Remove() const;

private:
    std::string m_path;
    bool m_noted = false;
    uint64_t m_device = 0;
    uint64_t m_file = 0;
};

#endif
