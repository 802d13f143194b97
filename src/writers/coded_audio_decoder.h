// The decoder adapter for compressed audio: AAC in ADTS frames and MPEG audio
// (layers I to III) become interleaved 16-bit PCM at the stream's own rate
// and channel count. Only this adapter knows the decoding library; a build
// without one (VT_AAC_LIBAVCODEC off) opens no decoder.
#ifndef VINTREL_WRITERS_CODED_AUDIO_DECODER_H
#define VINTREL_WRITERS_CODED_AUDIO_DECODER_H

#include <cstdint>

enum CodedAudioResult : int32_t {
    CODEDAUDIO_OK = 0,
    CODEDAUDIO_NO_DECODER = -1,   // no memory, or a build without the library
    CODEDAUDIO_NULL_ARGUMENT = -2,
    CODEDAUDIO_NO_FRAME = -3,     // the payload holds no frame the decoder took
    CODEDAUDIO_OUTPUT_FULL = -5,  // some frames did not fit and were left out
    CODEDAUDIO_BAD_ENCODING = -6,
};

// What one decode call produced: the samples of the first decoded frame's
// rate and channel count. Frames of another format later in the same payload
// are left out.
struct CodedAudioBlock {
    uint32_t length;      // bytes of interleaved signed 16-bit samples
    uint32_t sampleRate;  // Hz
    uint32_t channels;
};

struct CodedAudioDecoder;

// False in a build without a decoding library.
bool CodedAudioDecoderAvailable();
// Whether an encoding needs this adapter to become PCM (AAC, MPEG audio).
bool IsCodedAudio(uint32_t encoding);

// A decoder for ENC_AAC, ENC_MPEG_AUDIO or ENC_AC3.
int32_t CodedAudioOpen(uint32_t encoding, CodedAudioDecoder** decoder);
// Decodes every whole frame of the payload into out (capacity bytes); bytes
// between frames are skipped.
int32_t CodedAudioDecode(CodedAudioDecoder* decoder, const uint8_t* payload, uint32_t length, uint8_t* out,
                         uint32_t capacity, CodedAudioBlock* block);
void CodedAudioClose(CodedAudioDecoder* decoder);

// The bytes of 16-bit samples one frame of this encoding can decode to, at
// most (8 channels of the longest frame).
constexpr uint32_t kCodedAudioMaxFrameBytes = 2 * 8 * 2048;

#endif
