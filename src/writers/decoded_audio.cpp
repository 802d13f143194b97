/*
 * One decoder and one sample buffer are kept from call to call. The lead-in, given in clock ticks,
 * is turned into sample frames at the first decoded rate and then cut from the front of the output
 * over as many calls as it takes. Samples() points past what the latest call skipped, so it
 * matches the block only until the next Decode.
 */
#include "writers/decoded_audio.h"

#include <new>

#include "mux/common/mux.h"
#include "writers/channels.h"

CDecodedAudio::~CDecodedAudio()
{
    CodedAudioClose(m_decoder);
}

bool CDecodedAudio::Decode(const uint8_t* payload, uint32_t length, uint32_t encoding, uint32_t maxChannels,
                           CodedAudioBlock* block)
{
    *block = CodedAudioBlock{};
    m_skipBytes = 0;
    // A stream whose encoding changes gets a decoder for the new one.
    if (m_decoder && m_encoding != encoding) {
        CodedAudioClose(m_decoder);
        m_decoder = nullptr;
        m_failed = false;
    }
    if (!m_decoder && !m_failed) {
        m_encoding = encoding;
        m_failed = CodedAudioOpen(encoding, &m_decoder) != CODEDAUDIO_OK;
    }
    if (!m_samples)
        m_samples.reset(new (std::nothrow) uint8_t[kBufferSize]);
    if (!m_decoder || !m_samples)
        return false;
    const int32_t rc = CodedAudioDecode(m_decoder, payload, length, m_samples.get(), kBufferSize, block);
    if ((rc != CODEDAUDIO_OK && rc != CODEDAUDIO_OUTPUT_FULL) || block->length == 0)
        return false;
    if (block->channels > maxChannels) {
        block->length = MixToMono(m_samples.get(), block->length, block->channels);
        block->channels = 1;
    }
    if (!m_leadInKnown) {
        m_leadInKnown = true;
        // The conversion happens once, so LeaveOut has to be called before the first samples are
        // decoded.
        m_leadInFrames = m_leadInTicks * block->sampleRate / kMuxClock;
    }
    const uint32_t frameBytes = 2 * block->channels;
    const uint64_t frames = block->length / frameBytes;
    // With 1500 frames to leave out and blocks of 1024, the first call returns false and the
    // second skips 476 and keeps 548.
    const uint64_t skipped = m_leadInFrames < frames ? m_leadInFrames : frames;
    m_leadInFrames -= skipped;
    m_skipBytes = static_cast<uint32_t>(skipped * frameBytes);
    block->length -= m_skipBytes;
    return block->length > 0;
}
