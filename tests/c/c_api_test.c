/*
 * Compiled as C: the public header must stand on its own in a C program.
 * With a recording and a path whose writes fail (argv[1], argv[2]), it also
 * checks that a failed output write is reported as -6 with its error number.
 */
#include <errno.h>
#include <stdio.h>
#include <string.h>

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

int main(int argc, char** argv)
{
    int rc = check_null_arguments();
    if (rc == 0 && argc >= 4)
        rc = check_output_failure(argv[1], argv[2], argv[3]);
    if (rc != 0) {
        printf("c api failed: %d\n", rc);
        return rc;
    }
    printf("c api ok\n");
    return 0;
}
