/*
 * A host as the Windows applications that embed the library are written: it
 * loads vintrel.dll at run time, finds the functions by their plain names and
 * calls them with the stdcall convention. It converts a recording to an MP4
 * file under a backslash path and to the FLV stream form through its
 * callback, and prints "host ok" when every check held. Given a stream with
 * damaged parameter sets, it takes the library's diagnostics through its
 * stdcall log callback. Like any Windows host it includes <windows.h> with
 * the library's header.
 *   load_library_host RECORDING OUTDIR [DAMAGED]
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <windows.h>

#include "vintrel/vintrel.h"

typedef VT_BOOLEAN(VT_CALL* InitFn)(void);
typedef int32_t(VT_CALL* OpenFn)(int32_t, DataCallback, void*, VT_HANDLE*);
typedef int32_t(VT_CALL* OpenFileFn)(int32_t, const char*, int32_t, VT_HANDLE*);
typedef int32_t(VT_CALL* InputDataFn)(VT_HANDLE, const unsigned char*, uint32_t);
typedef int32_t(VT_CALL* HandleFn)(VT_HANDLE);
typedef int32_t(VT_CALL* GetStatsFn)(VT_HANDLE, VT_Stats*);
typedef int32_t(VT_CALL* SetLogCallbackFn)(VT_LogCallback, void*);
/* Statistics by stream and options by name. */
typedef int32_t(VT_CALL* GetStatsExFn)(VT_HANDLE, VT_StatsEx*);
typedef int32_t(VT_CALL* SetOptionFn)(VT_HANDLE, const char*, const char*);

static struct {
    InitFn init;
    InitFn cleanup;
    OpenFn open;
    OpenFileFn openFile;
    InputDataFn inputData;
    HandleFn endInput;
    HandleFn close;
    GetStatsFn getStats;
    SetLogCallbackFn setLogCallback;
    GetStatsExFn getStatsEx;
    SetOptionFn setOption;
} vt;

static int failures = 0;

static void check(int ok, const char* what)
{
    if (!ok) {
        printf("FAILED: %s\n", what);
        ++failures;
    }
}

/* A function pointer of no particular type, which converts to any other. */
typedef void (*AnyFn)(void);

static AnyFn find(HMODULE dll, const char* name)
{
    AnyFn f = (AnyFn)GetProcAddress(dll, name);
    if (!f)
        printf("FAILED: no export %s\n", name);
    return f;
}

static int load(HMODULE dll)
{
    /* Only the plain names: a decorated name must not be exported as well. */
    static const char* const decorated[] = {"VT_Init@0", "_VT_Init@0", "VT_InputData@12", "_VT_Open@16"};
    size_t i;
    vt.init = (InitFn)find(dll, "VT_Init");
    vt.cleanup = (InitFn)find(dll, "VT_Cleanup");
    vt.open = (OpenFn)find(dll, "VT_Open");
    vt.openFile = (OpenFileFn)find(dll, "VT_OpenFile");
    vt.inputData = (InputDataFn)find(dll, "VT_InputData");
    vt.endInput = (HandleFn)find(dll, "VT_EndInput");
    vt.close = (HandleFn)find(dll, "VT_Close");
    vt.getStats = (GetStatsFn)find(dll, "VT_GetStats");
    vt.setLogCallback = (SetLogCallbackFn)find(dll, "VT_SetLogCallback");
    vt.getStatsEx = (GetStatsExFn)find(dll, "VT_GetStatsEx");
    vt.setOption = (SetOptionFn)find(dll, "VT_SetOption");
    for (i = 0; i < sizeof decorated / sizeof decorated[0]; ++i)
        check(GetProcAddress(dll, decorated[i]) == NULL, decorated[i]);
    return vt.init && vt.cleanup && vt.open && vt.openFile && vt.inputData && vt.endInput && vt.close &&
           vt.getStats && vt.setLogCallback && vt.getStatsEx && vt.setOption;
}

static unsigned char* read_all(const char* path, uint32_t* size)
{
    unsigned char* data = NULL;
    long n;
    FILE* f = fopen(path, "rb");
    if (!f)
        return NULL;
    if (fseek(f, 0, SEEK_END) == 0 && (n = ftell(f)) > 0 && fseek(f, 0, SEEK_SET) == 0) {
        data = (unsigned char*)malloc((size_t)n);
        if (data && fread(data, 1, (size_t)n, f) != (size_t)n) {
            free(data);
            data = NULL;
        }
        *size = (uint32_t)n;
    }
    fclose(f);
    return data;
}

static VT_StatsEx lastStatsEx;

static void feed(VT_HANDLE h, const unsigned char* data, uint32_t size, VT_Stats* stats)
{
    uint32_t pos;
    for (pos = 0; pos < size; pos += 65536) {
        uint32_t n = size - pos < 65536 ? size - pos : 65536;
        vt.inputData(h, data + pos, n);
    }
    check(vt.endInput(h) == VT_OK, "VT_EndInput");
    check(vt.getStats(h, stats) == VT_OK, "VT_GetStats");
    memset(&lastStatsEx, 0, sizeof lastStatsEx);
    lastStatsEx.size = sizeof lastStatsEx;
    check(vt.getStatsEx(h, &lastStatsEx) == VT_OK, "VT_GetStatsEx");
    check(vt.close(h) == VT_OK, "VT_Close");
}

struct Sink {
    uint64_t bytes;
    uint32_t calls;
    unsigned char head[3];
};

static void VT_CALL on_data(const unsigned char* data, uint32_t length, void* user)
{
    struct Sink* sink = (struct Sink*)user;
    if (sink->bytes == 0 && length >= 3)
        memcpy(sink->head, data, 3);
    sink->bytes += length;
    ++sink->calls;
}

struct Log {
    unsigned calls;
    unsigned profile; /* "Invalid profile: 35" itself */
    unsigned summed;  /* its count at the end */
};

static void VT_CALL on_log(int32_t level, const char* text, void* user)
{
    struct Log* log = (struct Log*)user;
    ++log->calls;
    log->profile += level == VT_LOG_WARNING && strcmp(text, "Invalid profile: 35") == 0;
    log->summed += strncmp(text, "Invalid profile: 35 (repeated ", 30) == 0;
}

/* The damaged stream to the FLV stream form, its diagnostics to on_log. */
static void check_log_callback(const char* damaged)
{
    uint32_t size = 0;
    unsigned char* input = read_all(damaged, &size);
    struct Sink sink;
    struct Log log;
    VT_Stats stats;
    VT_HANDLE h = NULL;
    if (!input) {
        printf("FAILED: cannot read %s\n", damaged);
        ++failures;
        return;
    }
    memset(&sink, 0, sizeof sink);
    memset(&log, 0, sizeof log);
    check(vt.setLogCallback(on_log, &log) == VT_OK, "VT_SetLogCallback");
    check(vt.open(VT_CONTAINER_FLV_STREAM, on_data, &sink, &h) == VT_OK, "VT_Open FLV stream, damaged input");
    if (h)
        feed(h, input, size, &stats);
    check(vt.setLogCallback(NULL, NULL) == VT_OK, "VT_SetLogCallback back to stderr");
    check(log.profile == 3 && log.summed == 1, "log callback: three profile messages, then their count");
    check(memcmp(sink.head, "FLV", 3) == 0, "damaged input: the stream begins with the FLV signature");
    printf("log callback: %u calls, FLV %llu bytes\n", log.calls, (unsigned long long)sink.bytes);
    free(input);
}

static uint64_t file_size(const char* path)
{
    WIN32_FILE_ATTRIBUTE_DATA info;
    if (!GetFileAttributesExA(path, GetFileExInfoStandard, &info))
        return 0;
    return ((uint64_t)info.nFileSizeHigh << 32) | info.nFileSizeLow;
}

int main(int argc, char** argv)
{
    char mp4[MAX_PATH];
    uint32_t size = 0;
    unsigned char* input;
    VT_HANDLE h = NULL;
    VT_Stats stats;
    struct Sink sink;
    HMODULE dll;

    if (argc != 3 && argc != 4) {
        printf("usage: load_library_host RECORDING OUTDIR [DAMAGED]\n");
        return 2;
    }
    dll = LoadLibraryA("vintrel.dll");
    if (!dll) {
        printf("FAILED: LoadLibrary(vintrel.dll): error %lu\n", (unsigned long)GetLastError());
        return 1;
    }
    if (!load(dll))
        return 1;
    input = read_all(argv[1], &size);
    if (!input) {
        printf("FAILED: cannot read %s\n", argv[1]);
        return 1;
    }
    check(vt.init() != 0, "VT_Init");

    /* File mode, into folders that do not exist yet. */
    snprintf(mp4, sizeof mp4, "%s\\made\\by\\host\\out.mp4", argv[2]);
    DeleteFileA(mp4);
    check(vt.openFile(VT_CONTAINER_MP4_FILE, mp4, 1, &h) == VT_OK, "VT_OpenFile MP4");
    check(vt.setOption(h, "fps", "25") == VT_OK && vt.setOption(h, "no such option", "1") == VT_ERR_UNKNOWN_OPTION,
          "VT_SetOption before the input");
    memset(&stats, 0, sizeof stats);
    if (h)
        feed(h, input, size, &stats);
    check(stats.videoFrames > 0 && stats.audioFrames > 0, "MP4: video and audio frames parsed");
    /* G.711 audio cannot be encoded without an AAC encoder in the build. */
    check(stats.droppedFrames == stats.audioFrames, "MP4: the G.711 audio frames counted as dropped");
    check(stats.writtenFrames == stats.videoFrames, "MP4: every video frame written");
    check(stats.outputBytes > 0 && stats.outputBytes == file_size(mp4), "MP4: output bytes are the file's size");
    /* The audio is named, and why it is missing is said. */
    check(lastStatsEx.streamCount == 2 && strcmp(lastStatsEx.streams[0].codec, "H.264") == 0 &&
              lastStatsEx.streams[0].written == stats.videoFrames,
          "MP4: the video stream is named and written");
    check(strcmp(lastStatsEx.streams[1].codec, "G.711 A-law") == 0 && lastStatsEx.streams[1].written == 0 &&
              lastStatsEx.streams[1].reason != NULL &&
              lastStatsEx.streams[1].dropped[VT_DROP_NOT_CARRIED] == stats.droppedFrames,
          "MP4: the audio stream is named, with its reason");
    if (lastStatsEx.streamCount == 2 && lastStatsEx.streams[1].reason)
        printf("mp4 audio: %s\n", lastStatsEx.streams[1].reason);
    printf("mp4: video %u, audio %u, dropped %u, written %u, %llu bytes\n", stats.videoFrames, stats.audioFrames,
           stats.droppedFrames, stats.writtenFrames, (unsigned long long)stats.outputBytes);

    /* Stream mode: the library calls the host's stdcall callback. */
    memset(&sink, 0, sizeof sink);
    memset(&stats, 0, sizeof stats);
    h = NULL;
    check(vt.open(VT_CONTAINER_FLV_STREAM, on_data, &sink, &h) == VT_OK, "VT_Open FLV stream");
    if (h)
        feed(h, input, size, &stats);
    check(sink.calls > 0 && memcmp(sink.head, "FLV", 3) == 0, "FLV stream: begins with the FLV signature");
    check(sink.bytes == stats.outputBytes, "FLV stream: callback bytes are the output bytes");
    check(stats.droppedFrames == 0 && stats.writtenFrames == stats.videoFrames + stats.audioFrames,
          "FLV stream: every frame written, audio included");
    printf("flv stream: %u calls, %llu bytes\n", sink.calls, (unsigned long long)sink.bytes);

    check(vt.open(VT_CONTAINER_MP4_FILE, on_data, &sink, &h) == VT_ERR_MP4_STREAM, "VT_Open MP4 refused");
    if (argc == 4)
        check_log_callback(argv[3]);
    check(vt.cleanup() != 0, "VT_Cleanup");
    free(input);
    FreeLibrary(dll);
    if (failures)
        return 1;
    printf("host ok\n");
    return 0;
}
