// Compressed audio (AAC, MPEG audio) decoded to 16-bit PCM for the writers
// whose containers do not carry it as it is. Audio the recording stamps
// before its first picture is left out here, as the decoded samples would
// otherwise play it.
#ifndef VINTREL_WRITERS_DECODED_AUDIO_H
#define VINTREL_WRITERS_DECODED_AUDIO_H

#include <cstdint>
#include <memory>

#include "writers/coded_audio_decoder.h"

class CDecodedAudio {
public:
    static constexpr uint32_t kBufferSize = 0x100000;

    CDecodedAudio() = default;
    ~CDecodedAudio();
    CDecodedAudio(const CDecodedAudio&) = delete;
    CDecodedAudio& operator=(const CDecodedAudio&) = delete;

    // Decodes one frame's payload; the samples are at Samples() as block
    // describes them, with more than maxChannels channels mixed to mono.
    // False when nothing came out: no decoder in this build, no memory, no
    // whole frame, or all of it lead-in.
    bool Decode(const uint8_t* payload, uint32_t length, uint32_t encoding, uint32_t maxChannels,
                CodedAudioBlock* block);
    const uint8_t* Samples() const { return m_samples.get() + m_skipBytes; }
    // kMuxClock ticks at the start of the decoded audio that are not played.
    void LeaveOut(uint32_t ticks) { m_leadInTicks += ticks; }

private:
    CodedAudioDecoder* m_decoder = nullptr;
    uint32_t m_encoding = 0;
    bool m_failed = false;
    std::unique_ptr<uint8_t[]> m_samples;
    uint32_t m_skipBytes = 0;
    uint64_t m_leadInTicks = 0;
    // Sample frames still to be left out, once the rate is known.
    uint64_t m_leadInFrames = 0;
    bool m_leadInKnown = false;
};

#endif
