#include "writers/mp4_writer.h"

#include <cstring>
#include <new>

#include "media/frame_info.h"
#include "platform/platform.h"
#include "writers/mp4_faststart.h"
#include "writers/writer_factory.h"

CWriterBase* CreateMp4Writer()
{
    return new (std::nothrow) CMp4Writer;
}

CMp4Writer::CMp4Writer() : CMuxingWriter(MUX_TYPE_MP4, false), m_plainFile(true) {}

CMp4Writer::CMp4Writer(uint32_t muxType, bool streamed) : CMuxingWriter(muxType, streamed) {}

CMp4Writer::~CMp4Writer()
{
    // The transcoder's own destructor calls this again, finds it not ready and does nothing.
    m_transcoder.Shutdown();
}

bool CMp4Writer::InputAudio(const uint8_t* payload, uint32_t payloadLength, const WriterFrameParams& params,
                            const WriterFrameTiming& timing)
{
    // MPEG audio and AC-3 have sample entries of their own and go in as they came.
    if (params.encoding == ENC_MPEG_AUDIO || params.encoding == ENC_AC3) {
        SendAudio(payload, payloadLength, params.encoding, params.sampleRate, params.bitsPerSample, params.channels,
                  false, timing.gapBefore);
        return true;
    }
    if (!m_audioOut.ready())
        m_audioOut.Init(kAudioOutSize);
    if (!m_audioOut.data())
        return false;
    if (!m_transcoder.ready()) {
        m_sampleRate = params.sampleRate;
        m_bitsPerSample = params.bitsPerSample;
        m_channels = params.channels ? params.channels : 1;
        m_transcoder.Init();
    }
    // Lost audio becomes silence in the encoder, so that later audio keeps
    // its place; passed-through AAC cannot be filled and tells the muxer.
    const bool passThrough = params.encoding == ENC_AAC;
    if (passThrough) {
        // As it came, without a copy; what the transcoder would refuse stays out.
        if (!payload || payloadLength > m_audioOut.size())
            return false;
        SendAudio(payload, payloadLength, ENC_AAC, params.sampleRate, params.bitsPerSample, params.channels, false,
                  timing.gapBefore);
        return true;
    }
    if (!m_encoderOpened) {
        // The rates and channels of the recording's first audio frame, as before any encoding.
        AacEncoderConfig config{m_sampleRate, m_channels, 2 * m_sampleRate};
        m_transcoder.Configure(&config);
        m_encoderOpened = true;
    }
    if (timing.gapBefore > 0) {
        WriterFrameParams silence = params;
        silence.sampleRate = m_sampleRate;
        silence.channels = m_channels;
        FeedSilence(timing.gapBefore, silence);
    }
    FrameInfo frame{};
    frame.encoding = params.encoding;
    frame.payload = payload;
    frame.payloadLength = payloadLength;
    frame.sampleRate = params.sampleRate;
    frame.bitsPerSample = params.bitsPerSample;
    frame.channels = params.channels ? params.channels : 1;
    uint32_t length = 0;
    if (m_transcoder.Convert(frame, m_audioOut.data(), m_audioOut.size(), &length) != 0)
        return false;
    // Encoded AAC has the format the encoder was opened with.
    SendAudio(m_audioOut.data(), length, ENC_AAC, m_sampleRate, m_bitsPerSample, m_channels, true, 0);
    return true;
}

const char* CMp4Writer::Refusal(bool video, uint32_t encoding) const
{
    if (const char* reason = CMuxingWriter::Refusal(video, encoding))
        return reason;
    // Without an AAC encoder only the audio that goes in as it came is stored.
    if (!video && Format() && HandlingOf(*Format(), encoding) == ENCODING_CONVERTED && !AacEncoderAvailable())
        return kReasonNoAacEncoder;
    return nullptr;
}

void CMp4Writer::SendAudio(const uint8_t* data, uint32_t length, uint32_t codec, uint32_t sampleRate,
                           uint32_t bitsPerSample, uint32_t channels, bool encoded, uint32_t gapBefore)
{
    // An empty frame would use up the start gap and lead-in that SendAudioToMuxer attaches only to
    // the first audio it sends, and would clear the pending count too early.
    if (length == 0)
        return;
    MuxFrame frame{};
    frame.size = kMuxFrameSize;
    frame.data = data;
    frame.length = length;
    frame.mediaType = FRAME_TYPE_AUDIO;
    frame.codec = codec;
    frame.sampleRate = sampleRate;
    frame.bitsPerSample = bitsPerSample;
    frame.channels = channels;
    frame.gapBefore = gapBefore;
    if (encoded) {
        frame.flags = MUX_FRAME_ENCODED_AUDIO;
        frame.primingSamples = m_transcoder.Delay();
        // This is the running total since the encoder was opened, not this frame's share, cut to
        // 32 bits.
        frame.sourceSamples = static_cast<uint32_t>(m_transcoder.SourceSamples());
    }
    SendAudioToMuxer(&frame);
}

void CMp4Writer::Finish()
{
    // A second call must not flush or end the muxer again.
    if (m_finished)
        return;
    m_finished = true;
    // The encoder's tail goes out now because the base Finish ends the muxer and closes the file.
    // If Flush leaves length at 0, SendAudio sends nothing.
    if (m_transcoder.ready() && m_audioOut.data()) {
        uint32_t length = 0;
        m_transcoder.Flush(m_audioOut.data(), m_audioOut.size(), &length);
        SendAudio(m_audioOut.data(), length, ENC_AAC, m_sampleRate, m_bitsPerSample, m_channels, true, 0);
    }
    CMuxingWriter::Finish();
}

bool CMp4Writer::TakesOption(const char* key) const
{
    // The fragmented forms have their moov box in front already.
    return key && std::strcmp(key, "faststart") == 0 && m_plainFile;
}

WriterOptionResult CMp4Writer::SetOption(const char* key, const char* value)
{
    if (!TakesOption(key))
        return WRITER_OPTION_UNKNOWN;
    if (!value || (std::strcmp(value, "1") != 0 && std::strcmp(value, "0") != 0))
        return WRITER_OPTION_BAD_VALUE;
    // The media data is moved within the file at the end: a device or a pipe cannot take that.
    vt::FileIdentity target;
    if (value[0] == '1' && vt::IdentifyFile(vt::NativePath(Path()), true, &target) && !target.regular)
        return WRITER_OPTION_BAD_VALUE;
    // The muxer puts every sample into one mdat box, which can then move as a whole.
    if (Mux_SetOption(Muxer(), key, value) != MUX_OK)
        return WRITER_OPTION_BAD_VALUE;
    m_faststart = value[0] == '1';
    return WRITER_OPTION_TAKEN;
}

void CMp4Writer::RewriteFinishedFile(COutputFile* file, uint64_t trailerStart)
{
    uint64_t end = 0;
    if (m_faststart && MoveMoovToFront(file, trailerStart, m_outputBytes, &end))
        m_outputBytes = end;
}
