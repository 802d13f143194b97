/*
 * Compiled as C: the public header must stand on its own in a C program.
 * With a recording and a path whose writes fail (argv[1], argv[2]), it also
 * checks that a failed output write is reported as -6 with its error number.
 * With a stream that gives diagnostics and a scratch path (argv[4], argv[5]),
 * it checks that they reach stderr or the host's callback and never stdout.
 */
#if !defined(_WIN32)
#define _POSIX_C_SOURCE 200809L
#endif
#include <errno.h>
#include <stddef.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#if defined(_WIN32)
#include <io.h>
#else
#include <unistd.h>
#endif

#include "vintrel/vintrel.h"

static void VT_CALL on_data(const unsigned char* data, uint32_t length, void* user)
{
    (void)data;
    *(uint32_t*)user += length;
}

static int check_null_arguments(void)
{
    VT_HANDLE handle = 0;
    uint32_t received = 0;
    VT_Stats stats;
    memset(&stats, 0, sizeof stats);

    if (!VT_Init())
        return 1;
    if (VT_Open(VT_CONTAINER_MP4_FILE, on_data, &received, &handle) != 1)
        return 2;
    if (VT_InputData(0, (const unsigned char*)"x", 1) != -2 && VT_InputData(0, (const unsigned char*)"x", 1) != 2)
        return 3;
    if (VT_Close(0) != -3)
        return 4;
    if (VT_GetStats(0, &stats) != -2)
        return 5;
    if (!VT_Cleanup())
        return 6;
    return 0;
}

/* Converts the recording into path; returns the first code other than 0 and -1
   from VT_InputData (0 when there was none) and the code of VT_EndInput. */
static int convert(FILE* in, int32_t type, const char* path, int32_t* input_rc, int32_t* end_rc, VT_Stats* stats)
{
    unsigned char block[4096];
    size_t n;
    VT_HANDLE handle = 0;
    *input_rc = 0;
    rewind(in);
    if (VT_OpenFile(type, path, 1, &handle) != VT_OK)
        return 0;
    while ((n = fread(block, 1, sizeof block, in)) > 0) {
        int32_t rc = VT_InputData(handle, block, (uint32_t)n);
        if (rc != VT_OK && rc != VT_ERR_FAILED && *input_rc == 0)
            *input_rc = rc;
    }
    *end_rc = VT_EndInput(handle);
    VT_GetStats(handle, stats);
    VT_Close(handle);
    return 1;
}

static int check_output_failure(const char* recording, const char* failing_path, const char* good_path)
{
    static const int32_t types[] = {VT_CONTAINER_MP4_FILE, VT_CONTAINER_FLV_FILE, VT_CONTAINER_ASF_FILE,
                                    VT_CONTAINER_FLV_STREAM, VT_CONTAINER_ASF_STREAM};
    FILE* in = fopen(recording, "rb");
    size_t i;
    if (!in)
        return 10;
    for (i = 0; i < sizeof types / sizeof types[0]; ++i) {
        int32_t input_rc = 0, end_rc = 0;
        VT_Stats stats;
        memset(&stats, 0, sizeof stats);
        if (!convert(in, types[i], failing_path, &input_rc, &end_rc, &stats))
            return 11;
        /* The stream form written into a file buffers; its failure may show first at the end. */
        if (input_rc != VT_ERR_OUTPUT_WRITE && !(types[i] >= VT_CONTAINER_ASF_STREAM && input_rc == 0)) {
            printf("type %d: VT_InputData gave %d\n", (int)types[i], (int)input_rc);
            return 12;
        }
        if (end_rc != VT_ERR_OUTPUT_WRITE || stats.outputError != ENOSPC) {
            printf("type %d: VT_EndInput gave %d, error %d\n", (int)types[i], (int)end_rc, (int)stats.outputError);
            return 13;
        }
        if (!convert(in, types[i], good_path, &input_rc, &end_rc, &stats))
            return 14;
        if (input_rc != 0 || end_rc != VT_OK || stats.outputError != 0 || stats.writtenFrames == 0) {
            printf("type %d: a good output gave %d/%d, error %d\n", (int)types[i], (int)input_rc, (int)end_rc,
                   (int)stats.outputError);
            return 15;
        }
    }
    fclose(in);
    return 0;
}

/* Options by name, before the first input only. */
static int check_options(VT_HANDLE handle)
{
    if (VT_SetOption(0, "fps", "25") != VT_ERR_ARGUMENT || VT_SetOption(handle, 0, "25") != VT_ERR_ARGUMENT)
        return 40;
    if (VT_SetOption(handle, "no such option", "1") != VT_ERR_UNKNOWN_OPTION)
        return 41;
    if (VT_SetOption(handle, "fps", "0") != VT_ERR_OPTION_VALUE || VT_SetOption(handle, "fps", "25x") != VT_ERR_OPTION_VALUE ||
        VT_SetOption(handle, "fps", "") != VT_ERR_OPTION_VALUE || VT_SetOption(handle, "fps", "-5") != VT_ERR_OPTION_VALUE)
        return 42;
    if (VT_SetOption(handle, "fps", "30") != VT_OK)
        return 43;
    return 0;
}

/* VT_GetStatsEx names the sample's streams and fills only as much of the
   structure as the caller says it has room for. */
static int check_stats_ex(const char* recording, const char* path)
{
    unsigned char block[4096];
    size_t n, i;
    VT_HANDLE handle = 0;
    VT_Stats stats;
    VT_StatsEx full, prefix, tiny;
    const size_t cut = offsetof(VT_StatsEx, streams);
    int rc;
    FILE* in = fopen(recording, "rb");
    if (!in)
        return 50;
    if (VT_OpenFile(VT_CONTAINER_MP4_FILE, path, 1, &handle) != VT_OK)
        return 51;
    rc = check_options(handle);
    while (rc == 0 && (n = fread(block, 1, sizeof block, in)) > 0)
        VT_InputData(handle, block, (uint32_t)n);
    fclose(in);
    if (rc == 0 && VT_SetOption(handle, "fps", "25") != VT_ERR_OPTION_LATE)
        rc = 44;
    VT_EndInput(handle);

    memset(&full, 0, sizeof full);
    full.size = sizeof full;
    memset(&prefix, 0xAB, sizeof prefix);
    prefix.size = (uint32_t)cut;
    memset(&tiny, 0xAB, sizeof tiny);
    tiny.size = sizeof tiny.size;
    if (rc == 0 && (VT_GetStats(handle, &stats) != VT_OK || VT_GetStatsEx(handle, &full) != VT_OK ||
                    VT_GetStatsEx(handle, &prefix) != VT_OK || VT_GetStatsEx(handle, &tiny) != VT_ERR_ARGUMENT ||
                    VT_GetStatsEx(0, &full) != VT_ERR_ARGUMENT || VT_GetStatsEx(handle, 0) != VT_ERR_ARGUMENT))
        rc = 52;
    VT_Close(handle);
    if (rc != 0)
        return rc;
    /* The sample: H.264 video and G.711 A-law audio, all of it written. */
    if (full.size != sizeof full || full.outputCreated != 1 || memcmp(&full.stats, &stats, sizeof stats) != 0)
        return 53;
    if (full.streamCount != 2 || full.streams[0].kind != 1 || strcmp(full.streams[0].codec, "H.264") != 0 ||
        full.streams[1].kind != 2 || strcmp(full.streams[1].codec, "G.711 A-law") != 0)
        return 54;
    for (i = 0; i < 2; ++i) {
        const VT_StreamStats* s = &full.streams[i];
        if (s->frames == 0 || s->written != s->frames || s->reason != 0 || s->dropped[VT_DROP_FAILED_CHECKS] != 0)
            return 55;
    }
    if (full.streams[0].written + full.streams[1].written != stats.writtenFrames)
        return 56;
    /* Up to the size given and not a byte further; the size stays the host's. */
    if (prefix.size != cut || memcmp((const unsigned char*)&prefix + sizeof prefix.size,
                                     (const unsigned char*)&full + sizeof full.size, cut - sizeof full.size) != 0)
        return 57;
    for (i = cut; i < sizeof prefix; ++i) {
        if (((const unsigned char*)&prefix)[i] != 0xAB)
            return 58;
    }
    for (i = sizeof tiny.size; i < sizeof tiny; ++i) {
        if (((const unsigned char*)&tiny)[i] != 0xAB)
            return 59;
    }
    return 0;
}

struct Log {
    unsigned calls;
    unsigned warnings;
    unsigned profile;  /* "Invalid profile: 35" itself */
    unsigned summed;   /* its count at the end */
};

static void VT_CALL on_log(int32_t level, const char* text, void* user)
{
    struct Log* log = (struct Log*)user;
    ++log->calls;
    log->warnings += level == VT_LOG_WARNING;
    log->profile += strcmp(text, "Invalid profile: 35") == 0;
    log->summed += strncmp(text, "Invalid profile: 35 (repeated ", 30) == 0;
}

static long read_text(const char* path, char* text, size_t size)
{
    size_t n;
    FILE* f = fopen(path, "rb");
    if (!f)
        return -1;
    n = fread(text, 1, size - 1, f);
    text[n] = 0;
    fclose(f);
    return (long)n;
}

/* Converts the stream to the FLV stream form through on_data. */
static void convert_stream(const unsigned char* input, long size, uint32_t* received)
{
    VT_HANDLE handle = 0;
    long pos;
    if (VT_Open(VT_CONTAINER_FLV_STREAM, on_data, received, &handle) != VT_OK)
        return;
    for (pos = 0; pos < size; pos += 4096)
        VT_InputData(handle, input + pos, (uint32_t)(size - pos < 4096 ? size - pos : 4096));
    VT_EndInput(handle);
    VT_Close(handle);
}

/* Standard output and error go to files while the stream converts twice: with
   the default, then with a callback. */
static int check_diagnostics(const char* damaged, const char* scratch)
{
    static unsigned char input[4 << 20];
    static char out_text[4096], err_text[4096];
    char out_path[1024], err_path[1024];
    uint32_t received = 0;
    struct Log log;
    long size, err_before_callback;
    int saved_out, saved_err, out_fd, err_fd;
    FILE* in = fopen(damaged, "rb");
    if (!in)
        return 20;
    size = (long)fread(input, 1, sizeof input, in);
    fclose(in);
    snprintf(out_path, sizeof out_path, "%s.stdout", scratch);
    snprintf(err_path, sizeof err_path, "%s.stderr", scratch);
    fflush(stdout);
    fflush(stderr);
    saved_out = dup(1);
    saved_err = dup(2);
    out_fd = open(out_path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    err_fd = open(err_path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (saved_out < 0 || saved_err < 0 || out_fd < 0 || err_fd < 0)
        return 21;
    dup2(out_fd, 1);
    dup2(err_fd, 2);
    convert_stream(input, size, &received);
    fflush(stderr);
    err_before_callback = (long)lseek(2, 0, SEEK_END);
    memset(&log, 0, sizeof log);
    VT_SetLogCallback(on_log, &log);
    convert_stream(input, size, &received);
    VT_SetLogCallback(NULL, NULL);
    fflush(stdout);
    fflush(stderr);
    dup2(saved_out, 1);
    dup2(saved_err, 2);
    close(out_fd);
    close(err_fd);

    if (read_text(out_path, out_text, sizeof out_text) != 0) {
        printf("the library wrote to stdout: %s\n", out_text);
        return 22;
    }
    if (read_text(err_path, err_text, sizeof err_text) != err_before_callback ||
        !strstr(err_text, "vintrel: Invalid profile: 35\n") ||
        !strstr(err_text, "vintrel: Invalid profile: 35 (repeated ")) {
        printf("stderr, %ld bytes before the callback: %s\n", err_before_callback, err_text);
        return 23;
    }
    if (log.profile != 3 || log.summed != 1 || log.warnings != log.calls || received == 0) {
        printf("callback: %u calls, %u warnings, %u + %u profile lines, %u bytes out\n", log.calls, log.warnings,
               log.profile, log.summed, (unsigned)received);
        return 24;
    }
    return 0;
}

int main(int argc, char** argv)
{
    int rc = check_null_arguments();
    if (rc == 0 && argc >= 4)
        rc = check_output_failure(argv[1], argv[2], argv[3]);
    if (rc == 0 && argc >= 4)
        rc = check_stats_ex(argv[1], argv[3]);
    if (rc == 0 && argc >= 6)
        rc = check_diagnostics(argv[4], argv[5]);
    if (rc != 0) {
        printf("c api failed: %d\n", rc);
        return rc;
    }
    printf("c api ok\n");
    return 0;
}
