/*
 * Decodes one audio frame at a time to 16-bit samples in a work buffer, converts the channels
 * there in place and resamples the result into the caller's buffer. Init must come first, then
 * Configure; Convert may then run repeatedly, the resampler keeping its phase and filter history
 * between calls.
 */
#include "pcm_transcoder.h"

#include "audio_decoder.h"
#include "channels.h"

CPcmTranscoder::CPcmTranscoder()
{
    m_samples.Init(kSampleBufferSize);
}

CPcmTranscoder::~CPcmTranscoder()
{
    Shutdown();
}

int32_t CPcmTranscoder::Init()
{
    // A repeated Init returns -1 and leaves the resampler and its history alone, so callers may
    // call it before every frame.
    if (m_ready)
        return -1;
    m_ready = true;
    return ResamplerInit(&m_resampler);
}

int32_t CPcmTranscoder::Configure(uint32_t inRate, uint32_t outRate, uint32_t bitsPerSample, uint32_t outChannels)
{
    if (!m_ready || !m_resampler)
        return -1;
    m_inRate = inRate;
    m_outRate = outRate;
    m_bitsPerSample = bitsPerSample;
    m_outChannels = outChannels;
    const uint64_t blockAlign = static_cast<uint64_t>(outChannels) * bitsPerSample / 8;
    if (inRate > 0x7FFFFFFFu || outRate > 0x7FFFFFFFu)
        return -1;
    // An oversized block alignment is passed as 0, which ResamplerConfigure rejects with -2.
    return ResamplerConfigure(m_resampler, static_cast<int32_t>(inRate), static_cast<int32_t>(outRate),
                              blockAlign > 0x7FFFFFFF ? 0 : static_cast<int32_t>(blockAlign));
}

uint32_t CPcmTranscoder::MaxPieceLength(const FrameInfo* frame, uint32_t outCapacity) const
{
    const uint32_t coded = PcmSampleBytes(frame->encoding, frame->bitsPerSample);
    if (coded == 0 || frame->sampleRate < kMinInputRate || m_outRate == 0 || !m_samples.ready())
        return 0;
    const uint64_t channels = frame->channels > 1 ? frame->channels : 1;
    const uint64_t outChannels = m_outChannels == 2 ? 2 : 1;
    // Room for the channel conversion is counted too, since mono widened to stereo doubles in the
    // same buffer.
    const uint64_t decodedPerFrame = 2 * channels * outChannels;
    // The rate ratio is rounded up to bound the output: 8000 to 44100 Hz mono gives (5 + 1) * 2 =
    // 12 bytes a frame, so 1048576 bytes hold 87381 frames.
    const uint64_t outPerFrame = (static_cast<uint64_t>(m_outRate) / frame->sampleRate + 1) * 2 * outChannels;
    uint64_t frames = m_samples.size() / decodedPerFrame;
    const uint64_t byOutput = outCapacity / outPerFrame;
    if (byOutput < frames)
        frames = byOutput;
    const uint64_t bytes = frames * coded * channels;
    // A capped length is rounded down to whole sample frames, so that the next piece starts on a
    // frame boundary.
    return bytes > 0xFFFFFFFFu ? 0xFFFFFFFFu - (0xFFFFFFFFu % (coded * channels)) : static_cast<uint32_t>(bytes);
}

int32_t CPcmTranscoder::Convert(const FrameInfo* frame, uint8_t* out, uint32_t* outLength)
{
    const uint32_t room = *outLength;
    *outLength = 0;
    if (!m_ready || !m_resampler || !m_samples.ready() || !m_samples.data() || !frame || !out)
        return -1;
    const uint32_t coded = PcmSampleBytes(frame->encoding, frame->bitsPerSample);
    // Without a sample rate the block cannot be placed in time.
    if (coded == 0 || frame->sampleRate < kMinInputRate)
        return -1;
    const uint64_t decoded = static_cast<uint64_t>(frame->payloadLength) * 2 / coded;
    const uint64_t widened = frame->channels == 1 && m_outChannels == 2 ? 2 * decoded : decoded;
    // Checked before decoding, because both the decoded and the widened samples must fit the
    // buffer.
    if (widened > m_samples.size())
        return -1;
    uint32_t n = DecodeToPcm16(frame, m_samples.data());
    n = ConvertChannels(m_samples.data(), n, frame->channels, m_outChannels);
    if (n == 0)
        return -1;
    const int32_t outChannels = static_cast<int32_t>(m_outChannels);
    PcmBlock in{m_samples.data(), static_cast<int32_t>(frame->sampleRate), n, 16, 2 * outChannels, outChannels};
    PcmBlock result{out, static_cast<int32_t>(m_outRate), room, 16, 2 * outChannels, outChannels};
    if (frame->sampleRate > 0x7FFFFFFFu || ResamplerProcess(m_resampler, &in, &result) != 0)
        return -1;
    *outLength = result.length;
    return 0;
}

int32_t CPcmTranscoder::Shutdown()
{
    // A second call finds m_ready false and frees nothing.
    if (!m_ready)
        return -1;
    ResamplerFree(m_resampler);
    m_resampler = nullptr;
    m_ready = false;
    return 0;
}
