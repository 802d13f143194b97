// The stream_type values of an MPEG-2 program map table or program stream
// map (ISO/IEC 13818-1) that this library reads, with the kind and encoding
// each names, for the program and transport stream parsers alike.
#ifndef VINTREL_MEDIA_MPEG2_STREAM_TYPES_H
#define VINTREL_MEDIA_MPEG2_STREAM_TYPES_H

#include <cstdint>

enum Mpeg2StreamType : uint8_t {
    MPEG2_TYPE_MPEG1_VIDEO = 0x01,
    MPEG2_TYPE_MPEG2_VIDEO = 0x02,
    MPEG2_TYPE_MPEG1_AUDIO = 0x03,
    MPEG2_TYPE_MPEG2_AUDIO = 0x04,
    MPEG2_TYPE_ADTS_AAC = 0x0F,
    MPEG2_TYPE_MPEG4_VIDEO = 0x10,
    MPEG2_TYPE_H264 = 0x1B,
    MPEG2_TYPE_H265 = 0x24,
    // From here on the types are user private; the recorders' program
    // streams give two of them a meaning.
    MPEG2_TYPE_FIRST_PRIVATE = 0x80,
    MPEG2_TYPE_RECORDER_VIDEO_11 = 0x80,
    // AC-3 as ATSC assigns it, which transport streams of every maker use.
    MPEG2_TYPE_AC3 = 0x81,
    MPEG2_TYPE_RECORDER_G711 = 0x90,
};

struct Mpeg2StreamCoding {
    uint32_t kind;      // FRAME_TYPE_VIDEO or FRAME_TYPE_AUDIO; FRAME_TYPE_NONE for a type not read
    uint32_t encoding;
};

// What a stream type names. The private types count only where
// recorderPrivate says so (a transport stream's private types are any
// maker's), but for AC-3.
Mpeg2StreamCoding CodingOfStreamType(uint8_t type, bool recorderPrivate);

// What a stream type names, also the codings that are not read (MPEG-1 and
// MPEG-2 video): a parser names their streams, and reads no frame.
Mpeg2StreamCoding NamedCodingOfStreamType(uint8_t type, bool recorderPrivate);

#endif
