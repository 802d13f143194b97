/*
 * Feeds audio to the muxer as 16-bit mono PCM. Coded audio is first decoded to samples, and then
 * takes the same path as PCM input: it is cut into pieces, each transcoded into one shared output
 * buffer and sent before the next is converted. The transcoder is set up again for every frame but
 * carries its resampling state on, so pieces and frames join without a restart.
 */
#include "writers/pcm_writer.h"

#include "media/frame_info.h"
#include "writers/coded_audio_decoder.h"

CPcmWriter::CPcmWriter(uint32_t containerType, uint32_t muxType, bool streamed)
    : CMuxingWriter(muxType, streamed), m_containerType(containerType)
{
}

CPcmWriter::~CPcmWriter()
{
    m_transcoder.Shutdown();
}

bool CPcmWriter::InputAudio(const uint8_t* payload, uint32_t payloadLength, const WriterFrameParams& params,
                            const WriterFrameTiming& timing)
{
    if (!IsCodedAudio(params.encoding))
        return InputPcm(payload, payloadLength, params, timing);
    WriterFrameParams decoded = params;
    DecodedSamples samples{};
    // The copy in decoded is rewritten to describe the samples, so InputPcm sees their rate and
    // channels, not the coded frame's.
    if (!DecodeCoded(payload, payloadLength, timing, 1, &decoded, &samples))
        return false;
    return InputPcm(samples.data, samples.length, decoded, timing);
}

const char* CPcmWriter::Refusal(bool video, uint32_t encoding) const
{
    // The base class's reason takes precedence over a missing decoder.
    if (const char* reason = CMuxingWriter::Refusal(video, encoding))
        return reason;
    if (!video && IsCodedAudio(encoding) && !CodedAudioDecoderAvailable())
        return kReasonNoAudioDecoder;
    return nullptr;
}

bool CPcmWriter::DecodeCoded(const uint8_t* payload, uint32_t payloadLength, const WriterFrameTiming& timing,
                             uint32_t maxChannels, WriterFrameParams* params, DecodedSamples* samples)
{
    if (!CodedAudioDecoderAvailable())
        return false;
    // The lead-in is handed over before decoding and marked as taken at once, even if Decode then
    // fails.
    m_decoded.LeaveOut(timing.leadIn);
    LeadInTaken();
    CodedAudioBlock block{};
    if (!m_decoded.Decode(payload, payloadLength, params->encoding, maxChannels, &block))
        return false;
    samples->data = m_decoded.Samples();
    samples->length = block.length;
    // Reached only after a successful decode; on failure params still describes the coded input.
    params->encoding = ENC_PCM16;
    params->sampleRate = block.sampleRate;
    params->bitsPerSample = 16;
    params->channels = block.channels;
    return true;
}

bool CPcmWriter::InputPcm(const uint8_t* payload, uint32_t payloadLength, const WriterFrameParams& params,
                          const WriterFrameTiming& timing)
{
    // Without a sample rate the audio cannot be placed in time.
    if (params.sampleRate == 0)
        return false;
    // Lost audio becomes silence of its length, so that later audio keeps its place.
    if (timing.gapBefore > 0)
        FeedSilence(timing.gapBefore, params);
    if (!m_audioOut.ready())
        m_audioOut.Init(kAudioOutSize);
    if (!m_audioOut.data())
        return false;
    // The result is ignored: it is -1 on every frame after the first, and if the resampler could
    // not be allocated, Configure fails below.
    m_transcoder.Init();
    const uint32_t outRate = OutputRate(params.sampleRate);
    // The samples are decoded to 16 bits before resampling, whatever the frame states.
    if (m_transcoder.Configure(params.sampleRate, outRate, 16, 1) != 0)
        return false;
    FrameInfo info{};
    info.type = FRAME_TYPE_AUDIO;
    info.encoding = params.encoding;
    info.payload = payload;
    info.payloadLength = payloadLength;
    info.sampleRate = params.sampleRate;
    info.bitsPerSample = params.bitsPerSample;
    info.channels = params.channels;
    const uint32_t piece = m_transcoder.MaxPieceLength(&info, m_audioOut.size());
    if (piece == 0)
        return false;
    bool taken = false;
    // With a piece of 174762 bytes, a payload of 400000 goes through as 174762, 174762 and 50476.
    // An empty payload never enters the loop and returns false.
    for (uint32_t offset = 0; offset < payloadLength; offset += piece) {
        FrameInfo part = info;
        part.payload = payload + offset;
        part.payloadLength = payloadLength - offset < piece ? payloadLength - offset : piece;
        // Convert reads this as the room and overwrites it with the bytes made, so it is set
        // afresh for each piece.
        uint32_t produced = m_audioOut.size();
        // A piece that fails is dropped and the rest still go through.
        if (m_transcoder.Convert(&part, m_audioOut.data(), &produced) != 0)
            continue;
        // A piece may convert yet yield no bytes, as when down-sampling a few samples; it counts
        // as taken because the resampler has absorbed it.
        taken = true;
        if (produced == 0)
            continue;
        MuxFrame frame{};
        frame.size = kMuxFrameSize;
        // Points into the shared buffer, which the next piece overwrites.
        frame.data = m_audioOut.data();
        frame.length = produced;
        frame.mediaType = FRAME_TYPE_AUDIO;
        frame.codec = ENC_PCM16;
        frame.sampleRate = outRate;
        frame.bitsPerSample = 16;
        frame.channels = 1;
        SendAudioToMuxer(&frame);
    }
    // True once at least one piece was converted, even if others failed.
    return taken;
}
