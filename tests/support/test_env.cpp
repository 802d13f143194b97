#include "support/test_env.h"

#if defined(_WIN32)
#include <direct.h>
#else
#include <sys/stat.h>
#include <sys/wait.h>
#endif

#include <cstdio>
#include <fstream>
#include <map>
#include <mutex>

namespace vtest {

void MakeDirs(const std::string& dir)
{
    // Each folder of the path in turn (on Windows past the drive letter);
    // those that exist refuse, which is fine.
#if defined(_WIN32)
    for (size_t i = 3; i <= dir.size(); ++i) {
        if (i == dir.size() || dir[i] == '/')
            _mkdir(dir.substr(0, i).c_str());
    }
#else
    for (size_t i = 1; i <= dir.size(); ++i) {
        if (i == dir.size() || dir[i] == '/')
            mkdir(dir.substr(0, i).c_str(), 0755);
    }
#endif
}

std::string ScratchDir(const std::string& name)
{
    std::string dir = std::string(VT_TEST_BUILD_DIR) + "/test-scratch/" + name;
    MakeDirs(dir);
    return dir;
}

int Run(const std::string& command, std::string* output)
{
    std::string full = command + " 2>&1";
#if defined(_WIN32)
    std::FILE* pipe = _popen(full.c_str(), "r");
#else
    std::FILE* pipe = popen(full.c_str(), "r");
#endif
    if (!pipe)
        return -1;
    char chunk[4096];
    size_t n;
    // Read to the end even when output is null: a command that fills the pipe would otherwise
    // block, and pclose waits for it.
    while ((n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0) {
        if (output)
            output->append(chunk, n);
    }
#if defined(_WIN32)
    return _pclose(pipe);
#else
    int status = pclose(pipe);
    // A command ended by a signal has no exit status and gives -1, like a pipe that could not be
    // opened.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
#endif
}

bool HaveTool(const std::string& program)
{
    // Tests ask for their tools in every case; the answer holds for the run.
    static std::mutex lock;
    static std::map<std::string, bool> known;
    std::lock_guard<std::mutex> hold(lock);
    auto it = known.find(program);
    if (it == known.end())
        it = known.emplace(program, Run("command -v " + Quote(program) + " >/dev/null") == 0).first;
    return it->second;
}

bool ReadFile(const std::string& path, Bytes* out)
{
    // In blocks: the test programs of the sanitizer builds are not
    // optimised, and a byte at a time through a stream iterator cost them more
    // than their conversions.
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    out->clear();
    char block[65536];
    while (in.read(block, sizeof block) || in.gcount() > 0)
        out->insert(out->end(), block, block + in.gcount());
    return !in.bad();
}

bool WriteFile(const std::string& path, const Bytes& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

void Append(Bytes* to, const Bytes& bytes)
{
    to->insert(to->end(), bytes.begin(), bytes.end());
}

Bytes Concat(const std::vector<Bytes>& parts)
{
    Bytes out;
    for (const Bytes& part : parts)
        Append(&out, part);
    return out;
}

void PutLe(Bytes* out, uint64_t value, int bytes)
{
    // 0x1234 in 2 bytes gives 34 12. At most 8 bytes: a longer shift of a 64-bit value is
    // undefined.
    for (int i = 0; i < bytes; ++i)
        out->push_back(static_cast<uint8_t>(value >> (8 * i)));
}

std::string Quote(const std::string& text)
{
    std::string quoted = "'";
    for (char c : text) {
        // Nothing can be escaped inside single quotes, so the quoting closes, adds an escaped
        // quote and reopens: it's becomes 'it'\''s'.
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    return quoted + "'";
}

}  // namespace vtest
