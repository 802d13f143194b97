#include "mux/mp4/mp4_audio_frames.h"

#include "media/audio_header.h"
#include "media/frame_info.h"

Mp4TrackParams AudioTrackParams(const MuxFrame& frame)
{
    Mp4TrackParams params{};
    params.codec = frame.codec;
    params.channels = frame.channels;
    params.bitsPerSample = frame.bitsPerSample;
    params.sampleRate = frame.sampleRate;
    AdtsHeader adts;
    MpegAudioHeader mpeg;
    if (frame.codec == ENC_AAC && ReadAdtsHeader(frame.data, frame.length, &adts) && adts.sampleRate) {
        params.sampleRate = adts.sampleRate;
        params.audioObjectType = adts.audioObjectType;
        if (adts.channels)
            params.channels = adts.channels;
    } else if (frame.codec == ENC_MPEG_AUDIO && ReadMpegAudioHeader(frame.data, frame.length, &mpeg)) {
        params.sampleRate = mpeg.sampleRate;
        params.channels = mpeg.channels;
        params.audioFrameSamples = mpeg.frameSamples;
    }
    return params;
}

bool NextAudioFrame(uint32_t codec, const uint8_t* data, size_t length, AudioFrameSpan* span)
{
    AdtsHeader adts;
    MpegAudioHeader mpeg;
    if (codec == ENC_AAC && ReadAdtsHeader(data, length, &adts)) {
        *span = {adts.frameLength, adts.headerLength};
        return true;
    }
    if (codec == ENC_MPEG_AUDIO && ReadMpegAudioHeader(data, length, &mpeg)) {
        // A free-format frame states no length: the rest is taken as one frame.
        const uint32_t rest = static_cast<uint32_t>(length);
        *span = {mpeg.frameLength ? mpeg.frameLength : rest, 0};
        return true;
    }
    return false;
}
