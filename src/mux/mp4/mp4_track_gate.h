// Which frames become samples of an MP4 track, for the plain and the
// fragmented muxer alike: the first video key frame makes the video track;
// audio waits for it unless the input has no video, and then no video
// track follows; a track keeps the encoding it was made with.
#ifndef VINTREL_MUX_MP4_TRACK_GATE_H
#define VINTREL_MUX_MP4_TRACK_GATE_H

#include <cstdint>

#include "mux/common/mux.h"
#include "mux/mp4/mp4_box.h"

class CMp4TrackGate {
public:
    enum Verdict : uint32_t {
        MP4_FRAME_LEFT_OUT = 0,
        MP4_FRAME_TAKEN,
        // The frame made its track, with the parameters given back.
        MP4_FRAME_MADE_TRACK,
    };

    // anyVideoEncoding: a video encoding without a sample entry still makes
    // a track (the plain MP4 keeps such samples; fragments need an entry).
    explicit CMp4TrackGate(bool anyVideoEncoding) : m_anyVideoEncoding(anyVideoEncoding) {}

    // mayMakeTrack: a track that does not exist yet may still be made (false
    // once a fragmented file has fixed its tracks).
    Verdict Video(const MuxFrame& frame, bool mayMakeTrack, Mp4TrackParams* params);
    // An audio track needs a sample rate: without one it has no time scale.
    Verdict Audio(const MuxFrame& frame, bool mayMakeTrack, Mp4TrackParams* params);

    bool HasVideo() const { return m_hasVideo; }
    bool HasAudio() const { return m_hasAudio; }
    // The audio track was made without video, which audio marked as a
    // recording without video alone may do: the recording has none.
    bool AudioOnly() const { return m_hasAudio && !m_hasVideo; }

private:
    bool m_anyVideoEncoding;
    bool m_hasVideo = false;
    uint32_t m_videoCodec = 0;
    bool m_hasAudio = false;
    uint32_t m_audioCodec = 0;
};

#endif
