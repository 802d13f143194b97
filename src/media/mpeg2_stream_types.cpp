#include "media/mpeg2_stream_types.h"

#include "media/frame_info.h"

namespace {

struct StreamTypeRow {
    uint8_t type;
    uint32_t kind;
    uint32_t encoding;
};

constexpr StreamTypeRow kStreamTypes[] = {
    {MPEG2_TYPE_MPEG1_AUDIO, FRAME_TYPE_AUDIO, ENC_MPEG_AUDIO},
    {MPEG2_TYPE_MPEG2_AUDIO, FRAME_TYPE_AUDIO, ENC_MPEG_AUDIO},
    {MPEG2_TYPE_ADTS_AAC, FRAME_TYPE_AUDIO, ENC_AAC},
    {MPEG2_TYPE_MPEG4_VIDEO, FRAME_TYPE_VIDEO, ENC_MPEG4},
    {MPEG2_TYPE_H264, FRAME_TYPE_VIDEO, ENC_H264},
    {MPEG2_TYPE_RECORDER_VIDEO_11, FRAME_TYPE_VIDEO, ENC_VIDEO_11},
    {MPEG2_TYPE_RECORDER_G711, FRAME_TYPE_AUDIO, ENC_G711_ALAW},
};

}  // namespace

Mpeg2StreamCoding CodingOfStreamType(uint8_t type, bool recorderPrivate)
{
    if (type >= MPEG2_TYPE_FIRST_PRIVATE && !recorderPrivate)
        return {FRAME_TYPE_NONE, ENC_NONE};
    for (const StreamTypeRow& row : kStreamTypes) {
        if (row.type == type)
            return {row.kind, row.encoding};
    }
    return {FRAME_TYPE_NONE, ENC_NONE};
}
