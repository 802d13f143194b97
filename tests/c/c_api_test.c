/* Compiled as C: the public header must stand on its own in a C program. */
#include <stdio.h>
#include <string.h>

#include "vintrel/vintrel.h"

static void VT_CALL on_data(const unsigned char* data, uint32_t length, void* user)
{
    (void)data;
    *(uint32_t*)user += length;
}

int main(void)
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
    printf("c api ok\n");
    return 0;
}
