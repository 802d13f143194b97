#include "api/audio_split.h"

#include "media/audio_header.h"
#include "media/clock.h"
#include "media/frame_info.h"

namespace {

// Bytes of one sample of every channel, for audio parted between samples; 0
// for other encodings.
uint32_t SampleFrameBytes(const WriterFrameParams& params)
{
    const uint32_t channels = params.channels ? params.channels : 1;
    switch (params.encoding) {
    case ENC_G711_ALAW:
    case ENC_G711_ULAW:
    case ENC_PCM8:
    case ENC_AUDIO8_RAW:
        return channels;
    case ENC_PCM16:
        return 2 * channels;
    default:
        return 0;
    }
}

// The length and samples of the coded frame at data; false at the end or
// for an encoding without frames of its own.
bool CodedFrame(const uint8_t* data, uint32_t length, uint32_t encoding, uint32_t* frameLength, uint32_t* samples)
{
    if (encoding == ENC_AAC) {
        AdtsHeader adts;
        if (!ReadAdtsHeader(data, length, &adts))
            return false;
        *frameLength = adts.frameLength;
        *samples = 1024;
    } else if (encoding == ENC_AC3) {
        Ac3Header ac3;
        if (!ReadAc3Header(data, length, &ac3))
            return false;
        *frameLength = ac3.frameLength;
        *samples = kAc3FrameSamples;
    } else if (encoding == ENC_MPEG_AUDIO) {
        MpegAudioHeader mpeg;
        if (!ReadMpegAudioHeader(data, length, &mpeg))
            return false;
        *frameLength = mpeg.frameLength;
        *samples = mpeg.frameSamples;
    } else {
        return false;
    }
    return *frameLength > 0 && *frameLength <= length;
}

uint64_t SamplesToTicks(uint64_t samples, uint32_t rate)
{
    return rate ? samples * kClockRate / rate : 0;
}

}  // namespace

AudioBoundary AudioBoundaryAt(const uint8_t* payload, uint32_t length, const WriterFrameParams& params,
                              uint64_t ticks)
{
    const uint32_t rate = params.sampleRate;
    if (const uint32_t bytes = SampleFrameBytes(params)) {
        const uint64_t total = length / bytes;
        uint64_t samples = rate ? (ticks * rate + kClockRate - 1) / kClockRate : total;
        if (samples > total)
            samples = total;
        return {static_cast<uint32_t>(samples * bytes), SamplesToTicks(samples, rate)};
    }
    uint32_t offset = 0;
    uint64_t samples = 0;
    uint32_t frameLength = 0;
    uint32_t frameSamples = 0;
    while (SamplesToTicks(samples, rate) < ticks && offset < length &&
           CodedFrame(payload + offset, length - offset, params.encoding, &frameLength, &frameSamples)) {
        offset += frameLength;
        samples += frameSamples;
    }
    const uint64_t reached = SamplesToTicks(samples, rate);
    if (reached >= ticks)
        return {offset, reached};
    // The end of the payload, or a rest that is not whole frames and is not parted.
    return {length, reached};
}

bool AudioAfter(const uint8_t** payload, uint32_t* length, const WriterFrameParams& params, uint64_t ticks,
                WriterFrameTiming* timing)
{
    const AudioBoundary boundary = AudioBoundaryAt(*payload, *length, params, ticks);
    if (boundary.offset >= *length)
        return false;
    if (boundary.offset > 0) {
        *payload += boundary.offset;
        *length -= boundary.offset;
        timing->position += boundary.ticks;
        // Nothing was lost between the two sides.
        timing->gapBefore = 0;
        timing->leadIn = 0;
    }
    return true;
}
