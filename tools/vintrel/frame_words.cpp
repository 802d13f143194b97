/*
 * Puts the numeric codes of a frame into words for people to read. Each code is looked up in a
 * small table, and a value without a row is worded with its number, so the functions return text
 * for any input.
 */
#include "frame_words.h"

#include "media/codec_tags.h"
#include "media/frame_status.h"

namespace {

struct Words {
    uint32_t value;
    const char* text;
};

const Words kEncodings[] = {
    {ENC_MPEG4, "MPEG-4 Part 2"},
    {ENC_RECORDER_H264, "H.264 (recorder encoding 2)"},
    {ENC_RECORDER_JPEG, "JPEG (recorder encoding 5)"},
    {ENC_H264, "H.264"},
    {ENC_PCM8, "PCM 8-bit"},
    {ENC_VIDEO_11, "recorder video encoding 11"},
    {ENC_VIDEO_OTHER, "other recorder video"},
    {ENC_G711_ALAW, "G.711 A-law"},
    {ENC_PCM16, "PCM 16-bit"},
    {ENC_G711_ULAW, "G.711 mu-law"},
    {ENC_AAC, "AAC"},
    {ENC_AUDIO8_RAW, "8-bit audio (not converted)"},
    {ENC_MPEG_AUDIO, "MPEG audio"},
    {ENC_H265, "H.265"},
};

const Words kVideoKinds[] = {
    {VIDEO_INTRA, "video key frame"},
    {VIDEO_PREDICTED, "video predicted frame"},
    {VIDEO_BIDIRECTIONAL, "video bidirectional frame"},
    {VIDEO_INTRA_FB, "video key frame (0xFB)"},
};

const Words kStatuses[] = {
    {FRAME_STATUS_BROKEN, "broken frame (bad length or no signature after it)"},
    {FRAME_STATUS_HEADER_CHECKSUM, "header checksum mismatch"},
    {FRAME_STATUS_PAYLOAD_CHECK, "payload check failed"},
    {FRAME_STATUS_LONE_TRAILER, "trailer tag without a frame"},
    {FRAME_STATUS_GAP, "gap: the recorder lost frames before this point"},
    {FRAME_STATUS_PICTURE_HEADER, "picture header check failed"},
    {FRAME_STATUS_TRAILER_MISMATCH, "trailer does not match the header"},
    {FRAME_STATUS_UNKNOWN_CODING, "a coding that is not read"},
};

// Taking the array by reference lets the compiler deduce its length, so rows can be added without
// keeping a count. Null means no row matched, and the caller then builds its own wording.
template <size_t N>
const char* Find(const Words (&table)[N], uint32_t value)
{
    for (const Words& w : table) {
        if (w.value == value)
            return w.text;
    }
    return nullptr;
}

}  // namespace

std::string EncodingWords(uint32_t encoding)
{
    const char* text = Find(kEncodings, encoding);
    // An encoding of 99, which has no row, reads "encoding 99".
    return text ? text : "encoding " + std::to_string(encoding);
}

std::string FrameKindWords(const FrameInfo& frame)
{
    switch (frame.type) {
    case FRAME_TYPE_VIDEO: {
        // The subtype is looked up only for video frames; for data frames it is printed as a plain
        // number, and for audio it is not mentioned.
        const char* text = Find(kVideoKinds, frame.subType);
        return text ? text : "video frame of kind " + std::to_string(frame.subType);
    }
    case FRAME_TYPE_AUDIO:
        return "audio";
    case FRAME_TYPE_DATA:
        return "data (kind " + std::to_string(frame.subType) + ")";
    default:
        return "frame of type " + std::to_string(frame.type);
    }
}

// This sees the status alone, so an unknown coding gets the general words of its row; DropWords
// has the whole frame and can name the coding.
std::string StatusWords(uint32_t status)
{
    const char* text = Find(kStatuses, status);
    return text ? text : "check " + std::to_string(status) + " failed";
}

std::string DropWords(const FrameInfo& frame)
{
    // Only an unknown coding needs more than the status: its message also takes the frame's type
    // and encodingDetail.
    if (frame.status != FRAME_STATUS_UNKNOWN_CODING)
        return StatusWords(frame.status);
    // Every type other than video is worded as audio here.
    return std::string(frame.type == FRAME_TYPE_VIDEO ? "video" : "audio") + " coding " +
           CodingCodeName(frame.encodingDetail) + " is not read";
}
