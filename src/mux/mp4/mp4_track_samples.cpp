/*
 * Prepares frames for an MP4 track. H.264 and H.265 need two passes over one shared unit list: the
 * size pass scans the frame and fills the list, and the write pass reads it, so sizing comes
 * first. Audio is walked instead, handing out pointers into the frame's own bytes.
 */
#include "mux/mp4/mp4_track_samples.h"

#include "media/frame_info.h"
#include "mux/common/avc_nal.h"

Mp4TrackParams VideoTrackParams(const MuxFrame& frame)
{
    Mp4TrackParams params{};
    params.codec = frame.codec;
    params.width = frame.width;
    params.height = frame.height;
    params.frameRate = frame.frameRate;
    params.frameRateNum = frame.frameRateNum;
    params.frameRateDen = frame.frameRateDen;
    return params;
}

size_t LengthPrefixedSampleSize(const MuxFrame& frame, CNalUnitList* units)
{
    if (!IsH264Encoding(frame.codec) && frame.codec != ENC_H265)
        return 0;
    units->Scan(frame.data, frame.length);
    return units->LengthPrefixedSize(nullptr);
}

void WriteLengthPrefixedSample(const CNalUnitList& units, uint8_t* out)
{
    units.WriteLengthPrefixed(nullptr, out);
}

CAudioSampleWalk::CAudioSampleWalk(const MuxFrame& frame)
    : m_codec(frame.codec), m_data(frame.data), m_length(frame.length)
{
    AudioFrameSpan span;
    m_framed = NextAudioFrame(m_codec, m_data, m_length, &span);
}

bool CAudioSampleWalk::Next(const uint8_t** data, uint32_t* length)
{
    // The constructor tests only the front of the payload. An unframed payload is given once, and
    // moving m_pos to the end marks it as given.
    if (!m_framed) {
        if (m_pos != 0 || m_length == 0)
            return false;
        m_pos = m_length;
        *data = m_data;
        *length = static_cast<uint32_t>(m_length);
        return true;
    }
    AudioFrameSpan span;
    // A zero span would never advance, and a span past the end is a cut-off frame.
    while (m_pos < m_length && NextAudioFrame(m_codec, m_data + m_pos, m_length - m_pos, &span) &&
           span.length > 0 && span.length <= m_length - m_pos) {
        const size_t at = m_pos;
        m_pos += span.length;
        // Length 200 with skip 7 yields 193 bytes; a frame that is all header is passed over.
        if (span.length > span.skip) {
            *data = m_data + at + span.skip;
            *length = span.length - span.skip;
            return true;
        }
    }
    m_pos = m_length;
    return false;
}
