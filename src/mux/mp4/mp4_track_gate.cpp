#include "mux/mp4/mp4_track_gate.h"

#include "media/frame_info.h"
#include "mux/mp4/mp4_track_samples.h"

namespace {

// The video encodings an MP4 sample entry describes.
bool HasSampleEntry(uint32_t codec)
{
    return codec == ENC_MPEG4 || codec == ENC_RECORDER_JPEG || codec == ENC_H265 || IsH264Encoding(codec) ||
           IsMpegVideoEncoding(codec);
}

}  // namespace

CMp4TrackGate::Verdict CMp4TrackGate::Video(const MuxFrame& frame, bool mayMakeTrack, Mp4TrackParams* params)
{
    if (AudioOnly() || (!m_anyVideoEncoding && !HasSampleEntry(frame.codec)))
        return MP4_FRAME_LEFT_OUT;
    if (!m_hasVideo) {
        // The stream did not start with a key frame: its first pictures cannot be decoded.
        if (frame.frameKind != VIDEO_INTRA || !mayMakeTrack)
            return MP4_FRAME_LEFT_OUT;
        m_hasVideo = true;
        m_videoCodec = frame.codec;
        *params = VideoTrackParams(frame);
        return MP4_FRAME_MADE_TRACK;
    }
    return frame.codec == m_videoCodec ? MP4_FRAME_TAKEN : MP4_FRAME_LEFT_OUT;
}

CMp4TrackGate::Verdict CMp4TrackGate::Audio(const MuxFrame& frame, bool mayMakeTrack, Mp4TrackParams* params)
{
    if (frame.codec != ENC_AAC && frame.codec != ENC_MPEG_AUDIO && frame.codec != ENC_AC3)
        return MP4_FRAME_LEFT_OUT;
    // Without a video track audio starts the container only in a recording
    // without video; otherwise it came before the first key frame.
    if (!m_hasVideo && !(frame.flags & MUX_FRAME_AUDIO_ONLY) && !AudioOnly())
        return MP4_FRAME_LEFT_OUT;
    if (!m_hasAudio) {
        if (!mayMakeTrack)
            return MP4_FRAME_LEFT_OUT;
        const Mp4TrackParams made = AudioTrackParams(frame);
        if (made.sampleRate == 0)
            return MP4_FRAME_LEFT_OUT;
        m_hasAudio = true;
        m_audioCodec = frame.codec;
        *params = made;
        return MP4_FRAME_MADE_TRACK;
    }
    return frame.codec == m_audioCodec ? MP4_FRAME_TAKEN : MP4_FRAME_LEFT_OUT;
}
