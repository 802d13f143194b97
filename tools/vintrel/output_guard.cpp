#include "output_guard.h"

#include <cstdio>

#include "platform/platform.h"

namespace {

// "-" names standard input or output (descriptor 0 or 1). The input is
// opened by its name as given; the output by the library, which reads a
// backslash as a separator.
bool Identify(const std::string& path, int fd, vt::FileIdentity* id)
{
    return path == "-" ? vt::IdentifyOpenFile(fd, id) : vt::IdentifyFile(path, true, id);
}

}  // namespace

std::string CheckOutputPath(const std::string& input, const std::string& output, bool overwrite)
{
    vt::FileIdentity in;
    vt::FileIdentity out;
    const bool haveOut = Identify(output == "-" ? output : vt::NativePath(output), 1, &out);
    if (!haveOut)
        return "";
    const std::string name = output == "-" ? "standard output" : output;
    // Only a plain file is destroyed by being both: a terminal or /dev/null
    // may well be input and output at once.
    if (out.regular && Identify(input, 0, &in) && in.regular && in.device == out.device && in.file == out.file)
        return name + " is the input; converting a file onto itself would destroy it";
    if (output != "-" && out.regular && !overwrite)
        return output + " exists; use -y to overwrite";
    return "";
}

void CreatedOutput::Note(const std::string& path)
{
    vt::FileIdentity id;
    if (path == "-" || !vt::IdentifyFile(vt::NativePath(path), false, &id) || !id.regular || id.link)
        return;
    m_path = path;
    m_noted = true;
    m_device = id.device;
    m_file = id.file;
}

void CreatedOutput::Remove() const
{
    vt::FileIdentity id;
    if (!m_noted || !vt::IdentifyFile(vt::NativePath(m_path), false, &id) || !id.regular || id.link)
        return;
    if (id.device == m_device && id.file == m_file)
        vt::RemoveFile(vt::NativePath(m_path));
}
