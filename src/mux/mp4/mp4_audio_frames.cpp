/*
 * Reads audio frame headers for two purposes: describing a track from its first frame, and finding
 * the extent of the frame at the start of a payload. Both pick the header reader by codec, but
 * they treat failure differently: the track parameters mostly fall back to the fields supplied
 * with the frame, while the span lookup returns false.
 */
#include "mux/mp4/mp4_audio_frames.h"

#include "media/audio_header.h"
#include "media/frame_info.h"

namespace {

// fscod, bsid, bsmod, acmod, lfeon, bit_rate_code and five reserved bits.
void TakeAc3Header(const Ac3Header& ac3, Mp4TrackParams* params)
{
    params->sampleRate = ac3.sampleRate;
    params->channels = ac3.channels;
    params->audioFrameSamples = kAc3FrameSamples;
    // Packs 24 bits, from fscod in bits 22-23 down to the bit rate code in bits 5-9. Size codes
    // come in pairs sharing one bit rate, hence the shift by one. With bsid 8, acmod 2, frmsizecod
    // 20 and the rest 0, the result is 0x101140.
    params->ac3Specific = ac3.fscod << 22 | ac3.bsid << 17 | ac3.bsmod << 14 | ac3.acmod << 11 | ac3.lfeon << 10 |
                          (ac3.frmsizecod >> 1) << 5;
}

}  // namespace

Mp4TrackParams AudioTrackParams(const MuxFrame& frame)
{
    Mp4TrackParams params{};
    params.codec = frame.codec;
    params.channels = frame.channels;
    params.bitsPerSample = frame.bitsPerSample;
    params.sampleRate = frame.sampleRate;
    AdtsHeader adts;
    MpegAudioHeader mpeg;
    // An ADTS header without a usable rate is passed over, and the frame's own fields stand.
    if (frame.codec == ENC_AAC && ReadAdtsHeader(frame.data, frame.length, &adts) && adts.sampleRate) {
        params.sampleRate = adts.sampleRate;
        params.audioObjectType = adts.audioObjectType;
        // ADTS can state 0 channels, which must not overwrite the supplied count.
        if (adts.channels)
            params.channels = adts.channels;
    } else if (frame.codec == ENC_MPEG_AUDIO && ReadMpegAudioHeader(frame.data, frame.length, &mpeg)) {
        params.sampleRate = mpeg.sampleRate;
        params.channels = mpeg.channels;
        params.audioFrameSamples = mpeg.frameSamples;
    } else if (frame.codec == ENC_AC3) {
        Ac3Header ac3;
        if (!ReadAc3Header(frame.data, frame.length, &ac3))
            params.sampleRate = 0;  // no sync frame: no track can describe it
        else
            TakeAc3Header(ac3, &params);
    }
    return params;
}

bool NextAudioFrame(uint32_t codec, const uint8_t* data, size_t length, AudioFrameSpan* span)
{
    AdtsHeader adts;
    MpegAudioHeader mpeg;
    // The length covers the header, so a caller steps by length and stores length minus skip: 371
    // with a 7-byte header leaves a 364-byte sample.
    if (codec == ENC_AAC && ReadAdtsHeader(data, length, &adts)) {
        *span = {adts.frameLength, adts.headerLength};
        return true;
    }
    Ac3Header ac3;
    if (codec == ENC_AC3 && ReadAc3Header(data, length, &ac3)) {
        *span = {ac3.frameLength, 0};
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
