#include "output_guard.h"

#include <sys/stat.h>
#include <unistd.h>

namespace {

bool StatPath(const std::string& path, int fd, struct stat* st)
{
    return path == "-" ? fstat(fd, st) == 0 : stat(path.c_str(), st) == 0;
}

}  // namespace

std::string CheckOutputPath(const std::string& input, const std::string& output, bool overwrite)
{
    struct stat in {};
    struct stat out {};
    const bool haveOut = StatPath(output, STDOUT_FILENO, &out);
    if (!haveOut)
        return "";
    const std::string name = output == "-" ? "standard output" : output;
    // A terminal or /dev/null may well be both; any other shared file would
    // be truncated under the reader.
    if (StatPath(input, STDIN_FILENO, &in) && in.st_dev == out.st_dev && in.st_ino == out.st_ino &&
        !S_ISCHR(out.st_mode))
        return name + " is the input; converting a file onto itself would destroy it";
    if (output != "-" && S_ISREG(out.st_mode) && !overwrite)
        return output + " exists; use -y to overwrite";
    return "";
}

void CreatedOutput::Note(const std::string& path)
{
    struct stat st {};
    if (path == "-" || lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return;
    m_path = path;
    m_noted = true;
    m_device = st.st_dev;
    m_inode = st.st_ino;
}

void CreatedOutput::Remove() const
{
    struct stat st {};
    if (!m_noted || lstat(m_path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return;
    if (st.st_dev == m_device && st.st_ino == m_inode)
        unlink(m_path.c_str());
}
