/*
 * Audio takes one of three ways: what FLV can carry goes straight to the muxer, the PCM forms
 * leave the rest to CPcmWriter, and the AAC forms decode compressed input first and pass it
 * through a single encoder. The first frame that reaches the encoder sets its rate and channel
 * count until the end. SendEncoded removes the encoder's priming from the start of the stream, and
 * Finish flushes the encoder before the base class finishes.
 */
#include "writers/flv_writer.h"

#include <new>

#include "media/audio_header.h"
#include "media/frame_info.h"
#include "mux/flv/flv_muxer.h"
#include "writers/coded_audio_decoder.h"
#include "writers/writer_factory.h"

namespace {

constexpr uint32_t kEncodedSize = 0x100000;
// Samples per channel in one AAC frame, the step in which priming is dropped.
constexpr uint32_t kAacFrameSamples = 1024;

}  // namespace

CFlvWriter::CFlvWriter(const OutputFormat& format)
    : CPcmWriter(static_cast<uint32_t>(format.containerType), format.muxType, format.form == FORM_STREAM),
      m_aacAudio(format.audioAsAac)
{
}

CFlvWriter::~CFlvWriter()
{
    m_encoder.Shutdown();
}

// Rounds up to the next rate in the list, and down to 44100 above it: 8000 becomes 11025, while
// 32000 and 48000 both become 44100.
uint32_t CFlvWriter::AudioRateFor(uint32_t inputRate)
{
    if (inputRate <= 5512)
        return 5512;
    if (inputRate <= 11025)
        return 11025;
    if (inputRate <= 22050)
        return 22050;
    return 44100;
}

// For MPEG audio the first readable header, at whatever offset, decides for the whole payload;
// without one the payload is not carried. The loop bound keeps four bytes in reach for a header.
bool CFlvWriter::CarriedAsItIs(const uint8_t* payload, uint32_t payloadLength, uint32_t encoding)
{
    if (encoding == ENC_AAC)
        return true;
    if (encoding != ENC_MPEG_AUDIO)
        return false;
    MpegAudioHeader mpeg{};
    for (uint32_t at = 0; at + 4 <= payloadLength; ++at) {
        if (ReadMpegAudioHeader(payload + at, payloadLength - at, &mpeg) && mpeg.frameLength >= 4)
            return mpeg.layer == 3 && FlvCarriesMp3Rate(mpeg.sampleRate);
    }
    return false;
}

const char* CFlvWriter::Refusal(bool video, uint32_t encoding) const
{
    if (const char* reason = CMuxingWriter::Refusal(video, encoding))
        return reason;
    // AAC, and MP3 at FLV's rates, need neither decoder nor encoder; which
    // MPEG audio that is, only its frames tell.
    if (video || encoding == ENC_AAC || encoding == ENC_MPEG_AUDIO)
        return nullptr;
    if (m_aacAudio && !AacEncoderAvailable())
        return kReasonNoAacEncoder;
    return CPcmWriter::Refusal(video, encoding);
}

bool CFlvWriter::InputAudio(const uint8_t* payload, uint32_t payloadLength, const WriterFrameParams& params,
                            const WriterFrameTiming& timing)
{
    if (CarriedAsItIs(payload, payloadLength, params.encoding)) {
        MuxFrame frame{};
        frame.size = kMuxFrameSize;
        frame.data = payload;
        frame.length = payloadLength;
        frame.mediaType = FRAME_TYPE_AUDIO;
        frame.codec = params.encoding;
        frame.sampleRate = params.sampleRate;
        frame.bitsPerSample = params.bitsPerSample;
        frame.channels = params.channels;
        frame.gapBefore = timing.gapBefore;
        SendAudioToMuxer(&frame);
        return true;
    }
    if (!m_aacAudio)
        return CPcmWriter::InputAudio(payload, payloadLength, params, timing);
    if (!IsCodedAudio(params.encoding))
        return EncodeAac(payload, payloadLength, params, timing);
    // The decoder gets a copy to change, so the caller's params stay as they are and the encoder
    // is told the decoded format.
    WriterFrameParams decoded = params;
    DecodedSamples samples{};
    if (!DecodeCoded(payload, payloadLength, timing, 2, &decoded, &samples))
        return false;
    return EncodeAac(samples.data, samples.length, decoded, timing);
}

bool CFlvWriter::EncodeAac(const uint8_t* payload, uint32_t payloadLength, const WriterFrameParams& params,
                           const WriterFrameTiming& timing)
{
    // Without an AAC encoder nothing becomes AAC (Refusal tells so for G.711 and PCM).
    if (!AacEncoderAvailable())
        return false;
    // A channel count of 0 is taken as mono, in the encoder's setup and in the format check alike.
    const uint32_t channels = params.channels ? params.channels : 1;
    if (!m_encoded.ready())
        m_encoded.Init(kEncodedSize);
    if (!m_encoded.data() || params.sampleRate == 0)
        return false;
    if (!m_encoder.ready()) {
        m_encodedRate = params.sampleRate;
        m_encodedChannels = channels;
        m_encoder.Init();
        // The third value follows the format: 44100 Hz stereo gives 2 * 44100 * 2 = 176400.
        AacEncoderConfig config{m_encodedRate, m_encodedChannels, 2 * m_encodedRate * m_encodedChannels};
        m_encoder.Configure(&config);
        // Taken once, when the encoder is set up, so that only the start of the stream is trimmed.
        m_primingLeft = m_encoder.Delay();
    }
    // The encoder runs at the first frame's format; audio of another is left out.
    if (params.sampleRate != m_encodedRate || channels != m_encodedChannels)
        return false;
    // Lost audio becomes silence in the encoder, so that later audio keeps its place.
    if (timing.gapBefore > 0) {
        // Only the encoding changes in this copy; rate and channel count remain those that passed
        // the check above. The silence goes in before the frame it precedes.
        WriterFrameParams silence = params;
        silence.encoding = ENC_PCM16;
        FeedSilence(timing.gapBefore, silence);
    }
    FrameInfo frame{};
    frame.encoding = params.encoding;
    frame.payload = payload;
    frame.payloadLength = payloadLength;
    frame.sampleRate = params.sampleRate;
    frame.bitsPerSample = params.bitsPerSample;
    frame.channels = channels;
    uint32_t length = 0;
    // An output length of 0 is not a failure: SendEncoded then sends nothing, and the frame still
    // counts as taken.
    if (m_encoder.Convert(frame, m_encoded.data(), m_encoded.size(), &length) != 0)
        return false;
    SendEncoded(length);
    return true;
}

// Drops whole ADTS frames while at least 1024 priming samples remain and declares the rest on the
// first frame sent. A delay of 2148 would drop two frames and leave 100 in primingSamples.
void CFlvWriter::SendEncoded(uint32_t length)
{
    // FLV has no edit list: the encoder's priming frames are left out here,
    // so that the input frames waiting for their samples to come out are
    // counted with the frames that carry them.
    uint32_t skipped = 0;
    AdtsHeader adts{};
    while (m_primingLeft >= kAacFrameSamples && skipped < length &&
           ReadAdtsHeader(m_encoded.data() + skipped, length - skipped, &adts) && adts.frameLength <= length - skipped) {
        skipped += adts.frameLength;
        m_primingLeft -= kAacFrameSamples;
    }
    // When all of the output was priming, the remaining count is kept for the next call.
    if (length == skipped)
        return;
    MuxFrame frame{};
    frame.size = kMuxFrameSize;
    frame.data = m_encoded.data() + skipped;
    frame.length = length - skipped;
    frame.mediaType = FRAME_TYPE_AUDIO;
    frame.codec = ENC_AAC;
    frame.sampleRate = m_encodedRate;
    frame.bitsPerSample = 16;
    frame.channels = m_encodedChannels;
    frame.flags = MUX_FRAME_ENCODED_AUDIO;
    frame.primingSamples = m_primingLeft;
    // Cleared so that later frames do not declare the same priming again.
    m_primingLeft = 0;
    frame.sourceSamples = static_cast<uint32_t>(m_encoder.SourceSamples());
    SendAudioToMuxer(&frame);
}

void CFlvWriter::Finish()
{
    // A second call must neither flush the encoder again nor finish the base class twice.
    if (m_finished)
        return;
    m_finished = true;
    // What the encoder still holds has to reach the muxer before CPcmWriter::Finish. Without a
    // first encoded frame there is no encoder to flush.
    if (m_encoder.ready() && m_encoded.data()) {
        uint32_t length = 0;
        m_encoder.Flush(m_encoded.data(), m_encoded.size(), &length);
        SendEncoded(length);
    }
    CPcmWriter::Finish();
}

CWriterBase* CreateFlvWriter(const OutputFormat& format)
{
    return new (std::nothrow) CFlvWriter(format);
}
