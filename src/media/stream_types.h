// The identifier each format parser reports in FrameInfo::streamType and
// through Parser_GetStreamType.
#ifndef VINTREL_MEDIA_STREAM_TYPES_H
#define VINTREL_MEDIA_STREAM_TYPES_H

#include <cstdint>

enum StreamType : uint32_t {
    STREAM_NONE = 0,
    STREAM_QRPT = 3,
    STREAM_PRIVATE_FRAMES = 4,   // 0x1FA to 0x1FD frames; 8-byte 0x1F0 audio headers
    STREAM_FIXED_BLOCKS = 5,     // 0x1F2 blocks; 16-byte 0x1F0 audio headers
    STREAM_ES_AUDIO = 6,         // audio frames inside QRPT and MPEG-4 elementary streams
    STREAM_PROGRAM = 7,          // MPEG-2 program stream
    STREAM_QRAV = 8,
    STREAM_MPEG4_ES = 11,
    STREAM_TRANSPORT = 12,       // MPEG-2 transport stream
    STREAM_QRAV_EXT94 = 13,      // QRAV frames that carry extension record 0x94
    STREAM_AVI = 14,
    STREAM_QR_PREFIX = 16,
    STREAM_WAVE = 17,
    STREAM_H264_ES = 18,         // H.264 elementary stream (Annex B byte stream)
    STREAM_H265_ES = 19,         // H.265 elementary stream (Annex B byte stream)
    STREAM_MPEG1_SYSTEM = 20,    // MPEG-1 system stream, read by the program stream parser
    // Files the probe recognises that no stream parser reads.
    STREAM_MP4_FILE = 21,
    STREAM_ASF_FILE = 22,
};

#endif
