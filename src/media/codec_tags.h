// The RIFF codes that name a coding, and the encoding each stands for: WAVE
// format tags (WAVE files, the WAVEFORMATEX of an AVI audio stream, ASF's
// audio stream), AVI's audio handler numbers and the fourccs of video.
// Read and written from one table, so that a code means the same thing in
// every format.
#ifndef VINTREL_MEDIA_CODEC_TAGS_H
#define VINTREL_MEDIA_CODEC_TAGS_H

#include <cstdint>
#include <string>

constexpr uint32_t kWaveFormatPcm = 0x0001;
constexpr uint32_t kWaveFormatExtensible = 0xFFFE;

// The encoding of a WAVEFORMATEX format tag; ENC_NONE for a tag read
// nowhere. PCM is ENC_PCM16 here: its sample width decides the rest.
uint32_t EncodingOfFormatTag(uint32_t tag);
// The encoding an AVI audio stream header's handler, taken as a
// little-endian number, stands for; ENC_NONE for any other.
uint32_t EncodingOfAudioHandler(uint32_t handler);
// The format tag that declares an encoding in a container (ASF); 0 when the
// container cannot carry it.
uint16_t WaveFormatTag(uint32_t encoding);

// The encoding of a WAVEFORMATEX (or WAVEFORMATEXTENSIBLE) of length bytes:
// its tag, or for WAVE_FORMAT_EXTENSIBLE the tag of its sub-format; 8-bit
// PCM is ENC_PCM8. ENC_NONE when the format names nothing read here.
uint32_t EncodingOfWaveFormat(const uint8_t* format, uint32_t length);
// The tag that EncodingOfWaveFormat went by: the sub-format's for
// WAVE_FORMAT_EXTENSIBLE, so that a refusal can name it.
uint32_t EffectiveFormatTag(const uint8_t* format, uint32_t length);

// The format tag inside a WAVE_FORMAT_EXTENSIBLE sub-format GUID (16 bytes
// as stored); 0 when the GUID is not one of the tag-derived ones.
uint32_t ExtensibleSubFormatTag(const uint8_t* guid);

// The video encoding of a fourcc as it lies in the file (first character in
// the low byte), in either case; ENC_NONE for any other.
uint32_t EncodingOfVideoFourcc(uint32_t fourcc);
// A code that names a coding, for a message: "fourcc 'ABCD'" when its four
// bytes (first in the low byte) are printable, else "format tag 0x0161".
std::string CodingCodeName(uint32_t code);

// The fourcc that declares a video encoding in a container (ASF), four
// zero bytes when there is none.
const char* VideoFourcc(uint32_t encoding);

#endif
