// The decoder adapter of a build without a decoding library: no decoder
// opens, so compressed audio that a container cannot carry as it is stays out
// and is counted.
#include "writers/coded_audio_decoder.h"

#include "media/frame_info.h"

bool CodedAudioDecoderAvailable()
{
    return false;
}

bool IsCodedAudio(uint32_t encoding)
{
    return encoding == ENC_AAC || encoding == ENC_MPEG_AUDIO || encoding == ENC_AC3;
}

int32_t CodedAudioOpen(uint32_t encoding, CodedAudioDecoder** decoder)
{
    if (!decoder)
        return CODEDAUDIO_NULL_ARGUMENT;
    *decoder = nullptr;
    return IsCodedAudio(encoding) ? CODEDAUDIO_NO_DECODER : CODEDAUDIO_BAD_ENCODING;
}

int32_t CodedAudioDecode(CodedAudioDecoder*, const uint8_t*, uint32_t, uint8_t*, uint32_t, CodedAudioBlock* block)
{
    if (block)
        *block = CodedAudioBlock{};
    return CODEDAUDIO_NO_DECODER;
}

void CodedAudioClose(CodedAudioDecoder*) {}
