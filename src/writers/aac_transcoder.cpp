/*
 * Turns audio frames into AAC bytes, copying those already in AAC and decoding the others to
 * 16-bit samples for the encoder. Init comes first, then Configure before the first frame that
 * needs encoding, then Convert for each frame and Flush at the end. The sample buffer and PCM
 * block are members reused for every piece, so calls on one object must not overlap.
 */
#include "writers/aac_transcoder.h"

#include <cstring>

#include "writers/audio_decoder.h"

namespace {

bool IsDecodable(uint32_t encoding)
{
    return encoding == ENC_G711_ALAW || encoding == ENC_G711_ULAW || encoding == ENC_PCM8 ||
           encoding == ENC_PCM16;
}

}  // namespace

CAacTranscoder::CAacTranscoder()
{
    m_samples.Init(kSampleBufferSize);
}

CAacTranscoder::~CAacTranscoder()
{
    Shutdown();
}

int32_t CAacTranscoder::Init()
{
    if (m_ready)
        return -1;
    // Set even if creating the encoder fails; the encoder is then null, its functions answer -2,
    // and Shutdown must come before another Init.
    m_ready = true;
    return AacEncCreate(&m_encoder);
}

int32_t CAacTranscoder::Configure(const AacEncoderConfig* config)
{
    if (!m_ready || !config)
        return -1;
    return AacEncOpen(config, m_encoder);
}

int32_t CAacTranscoder::Convert(const FrameInfo& frame, uint8_t* out, uint32_t outCapacity, uint32_t* outLength)
{
    if (!m_ready || !out || !outLength)
        return -1;
    *outLength = 0;
    // This path does not touch the encoder, so it works without Configure and adds nothing to
    // SourceSamples.
    if (frame.encoding == ENC_AAC) {
        if (!frame.payload || frame.payloadLength > outCapacity)
            return -1;
        std::memcpy(out, frame.payload, frame.payloadLength);
        *outLength = frame.payloadLength;
        return 0;
    }
    if (!IsDecodable(frame.encoding) || !frame.payload || !m_samples.data())
        return -1;
    return Encode(frame, out, outCapacity, outLength);
}

int32_t CAacTranscoder::Encode(const FrameInfo& frame, uint8_t* out, uint32_t outCapacity, uint32_t* outLength)
{
    uint32_t channels = frame.channels ? frame.channels : 1;
    // Decoding may double the byte count, so the payload goes in pieces of
    // whole sample frames of at most half the sample buffer.
    uint32_t inFrameBytes = PcmSampleBytes(frame.encoding, frame.bitsPerSample) * channels;
    // Rounded down to whole sample frames: with a buffer of 1048576 bytes, 24-bit stereo at 6
    // bytes a frame gives 524286.
    uint32_t pieceLimit = m_samples.size() / 2 / inFrameBytes * inFrameBytes;
    if (pieceLimit == 0)
        return -1;
    uint32_t produced = 0;
    int32_t result = 0;
    // Bytes at the end that do not fill a sample frame are left out.
    for (uint32_t done = 0; done + inFrameBytes <= frame.payloadLength;) {
        uint32_t piece = frame.payloadLength - done;
        piece = piece > pieceLimit ? pieceLimit : piece / inFrameBytes * inFrameBytes;
        FrameInfo part = frame;
        part.payload = frame.payload + done;
        part.payloadLength = piece;
        done += piece;
        uint32_t decoded = DecodeToPcm16(&part, m_samples.data());
        if (decoded == 0)
            return -1;
        m_block.data = m_samples.data();
        m_block.sampleRate = static_cast<int32_t>(frame.sampleRate);
        m_block.length = decoded;
        m_block.bitsPerSample = 16;
        m_block.blockAlign = static_cast<int32_t>(2 * channels);
        m_block.channels = static_cast<int32_t>(channels);
        uint32_t length = 0;
        result = AacEncEncode(m_encoder, &m_block, out + produced, outCapacity - produced, &length);
        produced += length;
        // After a dropped output frame the remaining pieces still go in; any other error ends the
        // loop.
        if (result != 0 && result != AACENC_OUTPUT_FULL)
            break;
    }
    *outLength = produced;
    return result;
}

int32_t CAacTranscoder::Flush(uint8_t* out, uint32_t outCapacity, uint32_t* outLength)
{
    if (!m_ready)
        return -1;
    return AacEncFlush(m_encoder, out, outCapacity, outLength);
}

int32_t CAacTranscoder::Shutdown()
{
    if (!m_ready)
        return -1;
    m_ready = false;
    AacEncoderContext* encoder = m_encoder;
    // With a null encoder, Delay and SourceSamples answer 0 after the shutdown.
    m_encoder = nullptr;
    return AacEncClose(encoder);
}
