#include "support/reader_cache.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "support/file_lock.h"
#include "support/stable_hash.h"
#include "support/test_env.h"

namespace vtest {

namespace {

// Stands for the file's path in a kept answer.
const std::string kPathMark = "\x01path\x01";

std::string ReplaceAll(std::string text, const std::string& from, const std::string& to)
{
    if (from.empty())
        return text;
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// The program's file on PATH as size and modification time, so that an
// updated reader answers afresh; empty when it is not on PATH.
std::string ToolStamp(const std::string& tool)
{
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "";
    for (size_t from = 0; from <= dirs.size();) {
        size_t end = dirs.find(':', from);
        end = end == std::string::npos ? dirs.size() : end;
        const std::string file = dirs.substr(from, end - from) + "/" + tool;
        struct stat st {};
        if (end > from && stat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode))
            return file + ":" + std::to_string(st.st_size) + ":" + std::to_string(st.st_mtime);
        from = end + 1;
    }
    return "";
}

// Answers older than this are removed, once a day: outputs with creation
// times are new bytes in every run, and a build folder lives long.
constexpr int kKeptDays = 7;

void PruneOnceADay(const std::string& dir)
{
    const std::string marker = dir + "/pruned";
    struct stat st {};
    if (stat(marker.c_str(), &st) == 0 && std::time(nullptr) - st.st_mtime < 24 * 3600)
        return;
    PublishFile(marker, "");
    Run("find " + Quote(dir) + " -type f -mtime +" + std::to_string(kKeptDays) + " -delete");
}

const std::string& CacheDir()
{
    static const std::string dir = [] {
        const char* shared = std::getenv("VT_READER_CACHE");
        std::string chosen = shared && *shared ? std::string(shared) : ScratchDir("readers");
        MakeDirs(chosen);
        PruneOnceADay(chosen);
        return chosen;
    }();
    return dir;
}

// Files past this size go to the reader each time instead of being read in
// to be hashed.
constexpr off_t kLargestKept = 256 << 20;

// The ContentKey of the file at path, "" when it cannot be read. Read each
// time: a test may write other bytes of the same size into the same file
// faster than its modification time moves on.
std::string FileKey(const std::string& path)
{
    struct stat st {};
    Bytes bytes;
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > kLargestKept || !ReadFile(path, &bytes))
        return "";
    return ContentKey(bytes);
}

ReaderAnswer RunCommand(const std::string& command, const std::string& path)
{
    ReaderAnswer answer;
    const std::string errors = CacheDir() + "/errors.part" + std::to_string(getpid());
    const bool split = command.find("{errors}") != std::string::npos;
    answer.status = Run(ReplaceAll(ReplaceAll(command, "{}", Quote(path)), "{errors}", Quote(errors)), &answer.output);
    if (split) {
        Bytes text;
        if (ReadFile(errors, &text))
            answer.errors.assign(text.begin(), text.end());
        std::remove(errors.c_str());
    }
    return answer;
}

// Status, the length of the errors and the errors, then the output.
std::string Encode(const ReaderAnswer& answer)
{
    return std::to_string(answer.status) + " " + std::to_string(answer.errors.size()) + "\n" + answer.errors +
           answer.output;
}

bool Decode(const std::string& stored, ReaderAnswer* answer)
{
    const size_t line = stored.find('\n');
    if (line == std::string::npos)
        return false;
    int status = 0;
    unsigned long long errorLength = 0;
    if (std::sscanf(stored.c_str(), "%d %llu", &status, &errorLength) != 2 || line + 1 + errorLength > stored.size())
        return false;
    answer->status = status;
    answer->errors = stored.substr(line + 1, errorLength);
    answer->output = stored.substr(line + 1 + errorLength);
    return true;
}

}  // namespace

ReaderAnswer AskReader(const std::string& tool, const std::string& command, const std::string& path)
{
    const std::string stamp = ToolStamp(tool);
    const std::string file = stamp.empty() ? "" : FileKey(path);
    if (file.empty())
        return RunCommand(command, path);
    char question[20];
    std::snprintf(question, sizeof question, "%016llx",
                  static_cast<unsigned long long>(StableHash(command + "\n" + stamp)));
    const std::string kept = CacheDir() + "/" + file + "_" + question;

    // Two checks of one output often ask at the same moment.
    const FileLock lock(kept + ".lock");
    Bytes text;
    ReaderAnswer answer;
    if (ReadFile(kept, &text) && Decode(std::string(text.begin(), text.end()), &answer)) {
        answer.output = ReplaceAll(answer.output, kPathMark, path);
        answer.errors = ReplaceAll(answer.errors, kPathMark, path);
        return answer;
    }
    answer = RunCommand(command, path);
    // Only answers of readers that finished are kept: one that failed (also
    // for a reason outside the file: a timeout under load, a signal) is asked
    // again by the next check rather than failing every later one.
    if (answer.status == 0) {
        ReaderAnswer stored = answer;
        stored.output = ReplaceAll(stored.output, path, kPathMark);
        stored.errors = ReplaceAll(stored.errors, path, kPathMark);
        PublishFile(kept, Encode(stored));
    }
    return answer;
}

}  // namespace vtest
