#include "writers/pcm_writer.h"

#include "parse/frame_info.h"

CPcmWriter::CPcmWriter(uint32_t containerType, uint32_t muxType, bool streamed)
    : m_containerType(containerType), m_streamed(streamed)
{
    MuxParams params{};
    params.size = 20;
    params.user = this;
    params.output = &CPcmWriter::OnOutput;
    m_muxer = Mux_Create(muxType, &params);
}

CPcmWriter::~CPcmWriter()
{
    m_file.Close();
    Mux_Destroy(m_muxer);
    m_transcoder.Shutdown();
}

int CPcmWriter::OnOutput(MuxOutput* record, void* user)
{
    auto* writer = static_cast<CPcmWriter*>(user);
    if (record->length == 0)
        return 0;
    if (writer->m_streamed) {
        if (writer->m_hostCallback) {
            writer->m_hostCallback(record->data, record->length, writer->m_hostUser);
            writer->m_outputBytes += record->length;
        }
    } else if (writer->m_file.WriteAt(record->offset, static_cast<int>(record->origin), record->data,
                                      record->length)) {
        // A rewrite of earlier bytes does not make the file longer.
        const uint64_t end = record->offset + record->length;
        if (end > writer->m_outputBytes)
            writer->m_outputBytes = end;
    }
    return 0;
}

int32_t CPcmWriter::Open(const WriterTarget& target, int32_t)
{
    if (m_streamed) {
        m_hostCallback = target.callback;
        m_hostUser = target.user;
        Mux_Start(m_muxer, 0);
        return 0;
    }
    if (!target.path)
        return -1;
    m_path = target.path;
    m_file.Close();
    if (!m_file.Create(m_path))
        return -1;
    Mux_Start(m_muxer, 0);
    return 0;
}

int32_t CPcmWriter::InputFrame(uint8_t*, uint32_t*, const uint8_t* payload, uint32_t payloadLength,
                               const WriterFrameParams* params)
{
    if (!params || !payload || payloadLength == 0)
        return 0;
    if (params->kind == WRITER_KEY_VIDEO || params->kind == WRITER_VIDEO)
        InputVideo(payload, payloadLength, *params);
    else if (params->kind == WRITER_AUDIO)
        InputAudio(payload, payloadLength, *params);
    return 0;
}

void CPcmWriter::InputVideo(const uint8_t* payload, uint32_t payloadLength, const WriterFrameParams& params)
{
    const bool key = params.kind == WRITER_KEY_VIDEO;
    MuxFrame frame{};
    frame.size = kMuxFrameSize;
    frame.data = payload;
    frame.length = payloadLength;
    frame.mediaType = 1;
    frame.frameKind = key ? 0 : 1;
    frame.codec = params.encoding;
    frame.width = key ? params.width : 0;
    frame.height = key ? params.height : 0;
    frame.frameRate = key ? params.frameRate : 0;
    frame.videoLayout = 2;
    Mux_InputFrame(m_muxer, &frame);
}

void CPcmWriter::InputAudio(const uint8_t* payload, uint32_t payloadLength, const WriterFrameParams& params)
{
    // Without a sample rate the audio cannot be placed in time.
    if (params.sampleRate == 0)
        return;
    if (!m_audioOut.ready())
        m_audioOut.Init(kAudioOutSize);
    if (!m_audioOut.data())
        return;
    m_transcoder.Init();
    const uint32_t outRate = OutputRate(params.sampleRate);
    // The samples are decoded to 16 bits before resampling, whatever the frame states.
    if (m_transcoder.Configure(params.sampleRate, outRate, 16, 1) != 0)
        return;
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
        return;
    for (uint32_t offset = 0; offset < payloadLength; offset += piece) {
        FrameInfo part = info;
        part.payload = payload + offset;
        part.payloadLength = payloadLength - offset < piece ? payloadLength - offset : piece;
        uint32_t produced = m_audioOut.size();
        if (m_transcoder.Convert(&part, m_audioOut.data(), &produced) != 0 || produced == 0)
            continue;
        MuxFrame frame{};
        frame.size = kMuxFrameSize;
        frame.data = m_audioOut.data();
        frame.length = produced;
        frame.mediaType = 2;
        frame.codec = ENC_PCM16;
        frame.sampleRate = outRate;
        frame.bitsPerSample = 16;
        frame.channels = 1;
        Mux_InputFrame(m_muxer, &frame);
    }
}

void CPcmWriter::Finish()
{
    Mux_End(m_muxer, 0);
    m_file.Close();
}
