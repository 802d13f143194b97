/*
 * Turns a stream_type byte into a frame kind and encoding by a linear search of one constant
 * table. Both public functions end in the same lookup and differ only in whether rows marked as
 * not read count too. A type without a matching row gives FRAME_TYPE_NONE with ENC_NONE.
 */
#include "media/mpeg2_stream_types.h"

#include "media/frame_info.h"

namespace {

struct StreamTypeRow {
    uint8_t type;
    uint32_t kind;
    uint32_t encoding;
    bool read;  // false: the stream is named, its frames are not read
};

constexpr StreamTypeRow kStreamTypes[] = {
    {MPEG2_TYPE_MPEG1_VIDEO, FRAME_TYPE_VIDEO, ENC_MPEG1_VIDEO, true},
    {MPEG2_TYPE_MPEG2_VIDEO, FRAME_TYPE_VIDEO, ENC_MPEG2_VIDEO, true},
    {MPEG2_TYPE_MPEG1_AUDIO, FRAME_TYPE_AUDIO, ENC_MPEG_AUDIO, true},
    {MPEG2_TYPE_MPEG2_AUDIO, FRAME_TYPE_AUDIO, ENC_MPEG_AUDIO, true},
    {MPEG2_TYPE_ADTS_AAC, FRAME_TYPE_AUDIO, ENC_AAC, true},
    {MPEG2_TYPE_MPEG4_VIDEO, FRAME_TYPE_VIDEO, ENC_MPEG4, true},
    {MPEG2_TYPE_H264, FRAME_TYPE_VIDEO, ENC_H264, true},
    {MPEG2_TYPE_H265, FRAME_TYPE_VIDEO, ENC_H265, true},
    {MPEG2_TYPE_RECORDER_VIDEO_11, FRAME_TYPE_VIDEO, ENC_VIDEO_11, true},
    {MPEG2_TYPE_AC3, FRAME_TYPE_AUDIO, ENC_AC3, true},
    {MPEG2_TYPE_RECORDER_G711, FRAME_TYPE_AUDIO, ENC_G711_ALAW, true},
};

// The private range is filtered before the table is searched: 0x90 gives G.711 A-law with
// recorderPrivate set and nothing without it, while 0x81 gives AC-3 either way.
Mpeg2StreamCoding Lookup(uint8_t type, bool recorderPrivate, bool unreadToo)
{
    // AC-3 has a private number but a standard meaning.
    if (type >= MPEG2_TYPE_FIRST_PRIVATE && type != MPEG2_TYPE_AC3 && !recorderPrivate)
        return {FRAME_TYPE_NONE, ENC_NONE};
    for (const StreamTypeRow& row : kStreamTypes) {
        if (row.type == type && (row.read || unreadToo))
            return {row.kind, row.encoding};
    }
    return {FRAME_TYPE_NONE, ENC_NONE};
}

}  // namespace

Mpeg2StreamCoding CodingOfStreamType(uint8_t type, bool recorderPrivate)
{
    return Lookup(type, recorderPrivate, false);
}

Mpeg2StreamCoding NamedCodingOfStreamType(uint8_t type, bool recorderPrivate)
{
    return Lookup(type, recorderPrivate, true);
}
