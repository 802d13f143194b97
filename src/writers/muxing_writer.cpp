#include "writers/muxing_writer.h"

#include <memory>
#include <string>

#include "media/frame_info.h"
#include "writers/audio_decoder.h"

CMuxingWriter::CMuxingWriter(uint32_t muxType, bool streamed)
    : m_streamed(streamed), m_format(OutputFormatOfMuxType(muxType))
{
    MuxParams params{};
    params.size = 20;
    params.user = this;
    params.output = &CMuxingWriter::OnOutput;
    m_muxer = Mux_Create(muxType, &params);
}

CMuxingWriter::~CMuxingWriter()
{
    m_file.Close();
    Mux_Destroy(m_muxer);
}

int CMuxingWriter::OnOutput(MuxOutput* record, void* user)
{
    auto* writer = static_cast<CMuxingWriter*>(user);
    if (record->part != MUX_PART_CONTAINER) {
        writer->OnPart(*record);
        return 0;
    }
    // The ASF muxer answers frames that produce nothing with empty records;
    // they carry nothing a host or a file needs.
    if (record->length == 0)
        return 0;
    if (writer->m_hostCallback) {
        writer->m_hostCallback(record->data, record->length, writer->m_hostUser);
        writer->m_outputBytes += record->length;
        return 0;
    }
    // The stream form goes on at the end; the file forms go where the muxer says.
    const uint64_t offset = writer->m_streamed ? writer->m_outputBytes : record->offset;
    const int origin = writer->m_streamed ? SEEK_SET : static_cast<int>(record->origin);
    if (writer->m_file.WriteAt(offset, origin, record->data, record->length)) {
        // A rewrite of earlier bytes does not make the file longer.
        const uint64_t end = offset + record->length;
        if (end > writer->m_outputBytes)
            writer->m_outputBytes = end;
    }
    return 0;
}

int32_t CMuxingWriter::Open(const WriterTarget& target, int32_t)
{
    m_hostCallback = target.callback;
    m_hostUser = target.user;
    if (target.path) {
        m_path = target.path;
        if (!m_file.Reserve(m_path))
            return -1;
    } else if (!m_streamed) {
        return -1;
    }
    m_opened = true;
    return 0;
}

const char* CMuxingWriter::Refusal(bool video, uint32_t encoding) const
{
    return m_format ? RefusalOf(*m_format, video, encoding) : nullptr;
}

int32_t CMuxingWriter::InputFrame(uint8_t*, uint32_t*, const uint8_t* payload, uint32_t payloadLength,
                                  const WriterFrameParams* params, const WriterFrameTiming& timing)
{
    // After a failed write nothing more reaches the file, so nothing is converted for it.
    if (!params || !payload || payloadLength == 0 || OutputError() != 0)
        return WRITER_FRAME_TAKEN;
    m_frameUtcMs = timing.recordedUtcMs;
    const bool video = params->kind == WRITER_KEY_VIDEO || params->kind == WRITER_VIDEO;
    // Every container starts its video with a key frame; what comes before
    // it (often with no encoding yet, which only a key frame tells) does not
    // even start the muxer, so it makes no file.
    if (video && !m_videoStarted && params->kind != WRITER_KEY_VIDEO && !m_audioOnly)
        return WRITER_FRAME_BEFORE_KEY;
    if (Refusal(video, params->encoding))
        return WRITER_FRAME_NOT_CARRIED;
    if (video) {
        if (m_audioOnly)
            return WRITER_FRAME_NOT_CARRIED;
        InputVideo(payload, payloadLength, *params, timing);
        if (params->kind == WRITER_KEY_VIDEO)
            m_videoStarted = true;
    } else if (params->kind == WRITER_AUDIO) {
        if (timing.flags & WRITER_AUDIO_ONLY)
            m_audioOnly = !m_videoStarted;
        if (!m_videoStarted && !m_audioOnly)
            return WRITER_FRAME_BEFORE_KEY;
        // The first frame's gap is where the audio starts, not lost audio:
        // it travels with the first audio the muxer gets.
        WriterFrameTiming audioTiming = timing;
        if (!m_audioPassed) {
            m_audioStart = timing.gapBefore;
            m_audioLeadIn = timing.leadIn;
            audioTiming.gapBefore = 0;
            m_audioPassed = true;
        }
        ++m_pendingAudio;
        // A refused frame is not carried by later audio; one that already went
        // to the muxer left nothing pending. Either way it is not in the
        // output, and the conversion counts it so (MPEG audio that FLV cannot
        // take as MP3, on a machine without a decoder, for one).
        if (!InputAudio(payload, payloadLength, *params, audioTiming)) {
            if (m_pendingAudio > 0)
                --m_pendingAudio;
            return WRITER_FRAME_NOT_CARRIED;
        }
    }
    return WRITER_FRAME_TAKEN;
}

void CMuxingWriter::SendToMuxer(const MuxFrame& frame)
{
    if (m_opened && !m_started) {
        Mux_Start(m_muxer, 0);
        m_started = true;
    }
    MuxFrame dated = frame;
    const int64_t seconds = m_frameUtcMs / 1000;
    if (dated.wallClock == 0 && seconds > 0 && seconds <= 0xFFFFFFFF)
        dated.wallClock = static_cast<uint32_t>(seconds);
    MuxProgress before{};
    MuxProgress after{};
    Mux_GetProgress(m_muxer, &before);
    Mux_InputFrame(m_muxer, &dated);
    Mux_GetProgress(m_muxer, &after);
    // A reader of the growing file sees every key frame and never falls more
    // than a second of media behind.
    const bool key = frame.mediaType == FRAME_TYPE_VIDEO && frame.frameKind == VIDEO_INTRA;
    if (m_file.IsOpen() && (key || after.durationMs >= m_flushedMs + 1000)) {
        m_file.Flush();
        m_flushedMs = after.durationMs;
    }
    const bool taken = after.frames > before.frames && OutputError() == 0;
    // Frames lost to a failed output are that failure's; others the muxer declined.
    const bool leftOut = !taken && OutputError() == 0;
    if (taken && m_frameUtcMs > 0) {
        if (m_recordingStartMs == 0)
            m_recordingStartMs = m_frameUtcMs;
        if (m_frameUtcMs > m_recordingEndMs)
            m_recordingEndMs = m_frameUtcMs;
    }
    if (frame.mediaType == FRAME_TYPE_VIDEO) {
        m_videoWritten += taken ? 1 : 0;
        m_videoLeftOut += leftOut ? 1 : 0;
        return;
    }
    m_audioWritten += taken ? m_pendingAudio : 0;
    m_audioLeftOut += leftOut ? m_pendingAudio : 0;
    m_pendingAudio = 0;
}

uint64_t CMuxingWriter::DurationMs() const
{
    MuxProgress progress{};
    Mux_GetProgress(m_muxer, &progress);
    return progress.durationMs;
}

void CMuxingWriter::InputVideo(const uint8_t* payload, uint32_t payloadLength, const WriterFrameParams& params,
                               const WriterFrameTiming& timing)
{
    const bool key = params.kind == WRITER_KEY_VIDEO;
    MuxFrame frame{};
    frame.size = kMuxFrameSize;
    frame.data = payload;
    frame.length = payloadLength;
    frame.mediaType = FRAME_TYPE_VIDEO;
    frame.frameKind = key ? VIDEO_INTRA : VIDEO_PREDICTED;
    frame.codec = params.encoding;
    frame.width = key ? params.width : 0;
    frame.height = key ? params.height : 0;
    frame.frameRate = key ? params.frameRate : 0;
    frame.frameRateNum = key ? timing.rateNum : 0;
    frame.frameRateDen = key ? timing.rateDen : 0;
    frame.videoLayout = 2;
    frame.gapBefore = timing.gapBefore;
    frame.compositionOffset = timing.compositionOffset;
    if (timing.flags & WRITER_TIMED) {
        frame.flags |= MUX_FRAME_TIMED;
        frame.decodeTime = timing.decodeTime;
    }
    SendToMuxer(frame);
}

void CMuxingWriter::SendAudioToMuxer(MuxFrame* frame)
{
    if (m_audioOnly)
        frame->flags |= MUX_FRAME_AUDIO_ONLY;
    if (!m_audioSent) {
        frame->gapBefore = m_audioStart;
        frame->primingSamples += static_cast<uint32_t>(uint64_t{m_audioLeadIn} * frame->sampleRate / kMuxClock);
        m_audioSent = true;
    }
    SendToMuxer(*frame);
}

void CMuxingWriter::SetPresentationStart(uint64_t ticks)
{
    // Muxers without edit lists know no such setting and start at the first frame.
    Mux_SetOption(m_muxer, "presentationStart", std::to_string(ticks).c_str());
}

void CMuxingWriter::FeedSilence(uint32_t ticks, const WriterFrameParams& params)
{
    static const uint8_t kZeros[4096] = {};
    // Audio the writer cannot decode is refused, so nothing stands in for it either.
    if (!std::unique_ptr<CAudioDecoder>(CreateAudioDecoder(params.encoding)))
        return;
    const uint32_t frameBytes = params.channels == 2 ? 4 : 2;
    WriterFrameParams silent = params;
    silent.encoding = ENC_PCM16;
    silent.bitsPerSample = 16;
    silent.channels = frameBytes / 2;
    uint64_t bytes = uint64_t{ticks} * params.sampleRate / kMuxClock * frameBytes;
    while (bytes > 0) {
        const uint32_t piece = bytes < sizeof kZeros ? static_cast<uint32_t>(bytes) : sizeof kZeros;
        InputAudio(kZeros, piece, silent, WriterFrameTiming{});
        bytes -= piece;
    }
}

void CMuxingWriter::Finish()
{
    // A muxer that never got a frame has nothing to finish, and its file is
    // not made.
    const uint64_t trailerStart = m_outputBytes;
    if (m_started || !m_opened)
        Mux_End(m_muxer, 0);
    if (m_started && m_file.IsOpen() && m_file.Error() == 0)
        RewriteFinishedFile(&m_file, trailerStart);
    m_file.Close();
}
