#include "shared_conversion.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "support/file_lock.h"
#include "support/stable_hash.h"
#include "support/test_env.h"

namespace vtest {

namespace {

std::string FileStamp(const std::string& path)
{
    struct stat st {};
    if (stat(path.c_str(), &st) != 0)
        return path + ":missing";
    return path + ":" + std::to_string(st.st_size) + ":" + std::to_string(st.st_mtim.tv_sec) + "." +
           std::to_string(st.st_mtim.tv_nsec);
}

// The test program and the shared library it converts with: a rebuilt
// library makes its conversions afresh.
const std::string& BuildStamp()
{
    static const std::string stamp = [] {
        std::string text = FileStamp("/proc/self/exe");
        char exe[4096];
        const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
        if (n > 0)
            text += FileStamp(std::string(exe, static_cast<size_t>(n)));
        Dl_info library{};
        if (dladdr(reinterpret_cast<void*>(&VT_Open), &library) != 0 && library.dli_fname)
            text += FileStamp(library.dli_fname);
        char key[20];
        std::snprintf(key, sizeof key, "%016llx", static_cast<unsigned long long>(StableHash(text)));
        return std::string(key);
    }();
    return stamp;
}

// The folder of this build's conversions; the first test program of a new
// build removes those of the builds before it.
const std::string& ConversionDir()
{
    static const std::string dir = [] {
        const std::string all = ScratchDir("conversions");
        const std::string mine = all + "/" + BuildStamp();
        if (mkdir(mine.c_str(), 0755) == 0)
            Run("find " + Quote(all) + " -mindepth 1 -maxdepth 1 ! -name " + Quote(BuildStamp()) +
                " -exec rm -rf {} +");
        return mine;
    }();
    return dir;
}

// What a kept conversion records beside its output; the static texts the
// stream statistics point to are kept as offsets into the library, which
// another process maps elsewhere.
struct KeptResult {
    int32_t endCode;
    int32_t closeCode;
    VT_Stats stats;
    VT_StatsEx streams;
};

const char* LibraryBase()
{
    Dl_info library{};
    if (dladdr(reinterpret_cast<void*>(&VT_Open), &library) == 0)
        return nullptr;
    return static_cast<const char*>(library.dli_fbase);
}

// The text as an offset into the library (+1, 0 for null); false when it
// lies elsewhere.
bool ToOffset(const char** text)
{
    if (!*text)
        return true;
    Dl_info where{};
    if (dladdr(*text, &where) == 0 || where.dli_fbase != LibraryBase())
        return false;
    *text = reinterpret_cast<const char*>(static_cast<uintptr_t>(*text - LibraryBase()) + 1);
    return true;
}

void FromOffset(const char** text)
{
    if (*text)
        *text = LibraryBase() + (reinterpret_cast<uintptr_t>(*text) - 1);
}

bool LoadKept(const std::string& stem, const OutputForm& form, ConversionResult* result)
{
    Bytes record;
    if (!ReadFile(stem + ".result", &record) || record.size() != sizeof(KeptResult))
        return false;
    KeptResult kept;
    std::memcpy(&kept, record.data(), sizeof kept);
    if (!ReadFile(OutputPath(stem, form), &result->output) || result->output.empty())
        return false;
    for (VT_StreamStats& stream : kept.streams.streams) {
        FromOffset(&stream.codec);
        FromOffset(&stream.reason);
    }
    result->opened = true;
    result->endCode = kept.endCode;
    result->closeCode = kept.closeCode;
    result->stats = kept.stats;
    result->streams = kept.streams;
    return true;
}

void Keep(const std::string& stem, const std::string& madeStem, const OutputForm& form, const ConversionResult& result)
{
    if (!result.opened || result.endCode != VT_OK || result.closeCode != VT_OK || result.output.empty())
        return;
    KeptResult kept{result.endCode, result.closeCode, result.stats, result.streams};
    for (VT_StreamStats& stream : kept.streams.streams) {
        if (!ToOffset(&stream.codec) || !ToOffset(&stream.reason))
            return;
    }
    if (std::rename(OutputPath(madeStem, form).c_str(), OutputPath(stem, form).c_str()) != 0)
        return;
    PublishFile(stem + ".result", std::string(reinterpret_cast<const char*>(&kept), sizeof kept));
}

}  // namespace

ConversionResult ConvertShared(const Bytes& input, const OutputForm& form, const std::string& path)
{
    const std::string stem =
        ConversionDir() + "/" + ContentKey(input) + "_b" + std::to_string(kHostBlock) + "_" + form.name;
    ConversionResult result;
    {
        // The checks of one output often start together.
        const FileLock lock(stem + ".lock");
        if (!LoadKept(stem, form, &result)) {
            const std::string madeStem = stem + ".part" + std::to_string(getpid());
            std::vector<ConversionResult> made =
                ConvertSideBySide(input, {&form}, BlockSchedule::Fixed(kHostBlock), madeStem);
            result = std::move(made.front());
            Keep(stem, madeStem, form, result);
            std::remove(OutputPath(madeStem, form).c_str());
        }
    }
    // Each test reads the output under its own name; written whole, as
    // checks of the same case may read it meanwhile.
    if (!result.output.empty())
        PublishFile(path, std::string(result.output.begin(), result.output.end()));
    return result;
}

}  // namespace vtest
