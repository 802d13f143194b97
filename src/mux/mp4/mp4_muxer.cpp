#include "mux/mp4/mp4_muxer.h"

#include <new>
#include <vector>

#include "mux/common/avc_nal.h"
#include "mux/common/byte_sink.h"
#include "mux/mp4/mp4_audio_frames.h"
#include "mux/common/muxer_factory.h"
#include "media/frame_info.h"

namespace {

constexpr uint32_t kMaxSampleLength = 0xFFFFFFFFu - 8;

// A stretch of a track in the movie's time scale, milliseconds.
uint64_t UnitsToMs(uint64_t units, uint64_t timeScale)
{
    return (units * 1000 + timeScale / 2) / timeScale;
}

}  // namespace

CMuxerBase* CreateMp4Muxer(const MuxParams* params)
{
    return new (std::nothrow) CMp4Muxer(params);
}

CMp4Muxer::CMp4Muxer(const MuxParams* params) : CMuxerBase(MUX_TYPE_MP4, params) {}

CMp4Muxer::~CMp4Muxer()
{
    Close();
}

int32_t CMp4Muxer::Open()
{
    m_ftyp.reset(new (std::nothrow) CBox_ftyp);
    m_free.reset(new (std::nothrow) CBox_free);
    m_mdat.reset(new (std::nothrow) CBox_mdat);
    m_moov.reset(new (std::nothrow) CBox_moov);
    return 0;
}

int32_t CMp4Muxer::Close()
{
    m_hasVideoTrack = false;
    m_hasAudioTrack = false;
    m_audioOnly = false;
    m_firstShown = 0;
    m_ftyp.reset();
    m_free.reset();
    m_mdat.reset();
    m_moov.reset();
    return 0;
}

uint32_t CMp4Muxer::WriteBox(CBox* box)
{
    box->Refresh();
    uint32_t size = box->GetSize();
    if (!ReserveWork(size))
        return 0;
    CByteSink out(Work(), size);
    box->Write(out);
    return Append(Work(), size);
}

int32_t CMp4Muxer::WriteHeader(uint32_t, uint32_t)
{
    if (!m_ftyp || !m_free)
        return MUX_BAD_ARGUMENT;
    WriteBox(m_ftyp.get());
    WriteBox(m_free.get());
    return 0;
}

void CMp4Muxer::SetAudioEdits()
{
    CBox_trak* audio = m_moov->Track(MP4_TRACK_AUDIO);
    if (!audio || audio->TimeScale() == 0)
        return;
    std::vector<Mp4Edit> edits;
    if (m_audioStartMs > 0)
        edits.push_back({m_audioStartMs, -1});
    const uint64_t media = audio->MediaDuration();
    const uint64_t from = m_primingSamples < media ? m_primingSamples : media;
    uint64_t length = media - from;
    if (m_encodedAudio && m_sourceSamples < length)
        length = m_sourceSamples;
    // Passed-through audio that starts with the video keeps no edit list.
    if ((edits.empty() && !m_encodedAudio && from == 0) || length == 0)
        return;
    edits.push_back({UnitsToMs(length, audio->TimeScale()), static_cast<int64_t>(from)});
    audio->SetEdits(edits);
}

void CMp4Muxer::SetVideoEdits()
{
    CBox_trak* video = m_moov->Track(MP4_TRACK_VIDEO);
    // Pictures shown as they are decoded need no edit list.
    if (!video || video->TimeScale() == 0 || video->SampleTable().SampleCount() == 0 || m_firstShown <= 0)
        return;
    // Reordered pictures are shown later than they are decoded: the track
    // plays from the first one shown, so that it starts at time 0 with the
    // audio.
    const uint64_t media = video->MediaDuration();
    video->SetEdits({{UnitsToMs(media, video->TimeScale()), m_firstShown}});
}

int32_t CMp4Muxer::WriteTrailer(uint32_t, uint32_t)
{
    if (!m_moov)
        return MUX_BAD_ARGUMENT;
    SetVideoEdits();
    SetAudioEdits();
    // The moov box grows with the recording; the work buffer grows with it.
    m_finalDurationMs = m_moov->DurationMs();
    if (WriteBox(m_moov.get()) == 0)
        return MUX_BAD_ARGUMENT;
    return 0;
}

uint64_t CMp4Muxer::DurationMs() const
{
    return m_moov ? m_moov->DurationMs() : m_finalDurationMs;
}

void CMp4Muxer::InputVideo(const MuxFrame& frame)
{
    if (!m_mdat || !m_moov || m_audioOnly || frame.length > kMaxSampleLength)
        return;
    if (frame.frameKind == VIDEO_INTRA && !m_hasVideoTrack) {
        Mp4TrackParams params{};
        params.codec = frame.codec;
        params.width = frame.width;
        params.height = frame.height;
        params.frameRate = frame.frameRate;
        params.frameRateNum = frame.frameRateNum;
        params.frameRateDen = frame.frameRateDen;
        m_moov->Init(MP4_TRACK_VIDEO, params);
        m_hasVideoTrack = true;
        m_videoCodec = frame.codec;
    }
    if (!m_hasVideoTrack || frame.codec != m_videoCodec)
        return;
    Mp4SampleParams sample{frame.data, frame.length, frame.frameKind, 0, Position() + 8, 0};
    // The payload is the caller's: the length-prefixed form is built where
    // the mdat box will be written. A payload without start codes stays as it is.
    size_t size = IsH264Encoding(frame.codec) ? LengthPrefixedSize(frame.data, frame.length, nullptr) : 0;
    if (size > 0) {
        if (size > kMaxSampleLength || !ReserveWork(size + 8))
            return;
        WriteLengthPrefixed(frame.data, frame.length, nullptr, Work() + 8);
        sample.data = Work() + 8;
        sample.length = static_cast<uint32_t>(size);
    } else if (!ReserveWork(uint64_t{frame.length} + 8)) {
        return;
    }
    CBox_trak* track = m_moov->Track(MP4_TRACK_VIDEO);
    const uint32_t timeScale = track->TimeScale();
    // The sample before lost time lasts longer; lost time before the first
    // sample is no part of the recording.
    const bool first = track->SampleTable().SampleCount() == 0;
    if (!first)
        track->SampleTable().ExtendLastSample(m_videoLost.Add(frame.gapBefore, timeScale));
    sample.compositionOffset = static_cast<int32_t>(TicksToUnits(frame.compositionOffset, timeScale));
    // Where the earliest picture is shown on the track's own timeline.
    const int64_t shown = static_cast<int64_t>(track->MediaDuration()) + sample.compositionOffset;
    if (first || shown < m_firstShown)
        m_firstShown = shown;
    AddAndWrite(MP4_TRACK_VIDEO, &sample);
}

void CMp4Muxer::CreateAudioTrack(const MuxFrame& frame)
{
    const Mp4TrackParams params = AudioTrackParams(frame);
    m_moov->Init(MP4_TRACK_AUDIO, params);
    m_hasAudioTrack = true;
    m_audioCodec = frame.codec;
    // The first frame's gap is where the audio starts; the video's edit
    // list shows the first picture at time 0 however late it is decoded.
    const uint64_t start = frame.gapBefore;
    m_audioStartMs = (start * 1000 + kMuxClock / 2) / kMuxClock;
}

void CMp4Muxer::TakeEncoderTimes(const MuxFrame& frame)
{
    if (!m_audioTimesTaken) {
        m_audioTimesTaken = true;
        m_primingSamples = frame.primingSamples;
    }
    if (!(frame.flags & MUX_FRAME_ENCODED_AUDIO))
        return;
    if (!m_encodedAudio) {
        m_encodedAudio = true;
        m_lastSourceSamples = 0;
    }
    // The count wraps after a day of 48 kHz audio; its steps do not.
    m_sourceSamples += static_cast<uint32_t>(frame.sourceSamples - m_lastSourceSamples);
    m_lastSourceSamples = frame.sourceSamples;
}

void CMp4Muxer::InputAudio(const MuxFrame& frame)
{
    if (!m_mdat || !m_moov || frame.length > kMaxSampleLength)
        return;
    if (frame.codec != ENC_AAC && frame.codec != ENC_MPEG_AUDIO)
        return;
    if (!m_hasVideoTrack) {
        if (!(frame.flags & MUX_FRAME_AUDIO_ONLY) && !m_audioOnly)
            return;
        m_audioOnly = true;
    }
    if (!m_hasAudioTrack)
        CreateAudioTrack(frame);
    if (frame.codec != m_audioCodec || !ReserveWork(uint64_t{frame.length} + 8))
        return;
    TakeEncoderTimes(frame);
    CBox_trak* track = m_moov->Track(MP4_TRACK_AUDIO);
    // The sample before lost audio lasts longer.
    if (track->SampleTable().SampleCount() > 0)
        track->SampleTable().ExtendLastSample(m_audioLost.Add(frame.gapBefore, track->TimeScale()));
    AudioFrameSpan span;
    if (!NextAudioFrame(frame.codec, frame.data, frame.length, &span)) {
        Mp4SampleParams sample{frame.data, frame.length, 0, 0, Position() + 8, 0};
        AddAndWrite(MP4_TRACK_AUDIO, &sample);
        return;
    }
    // Every ADTS or MPEG audio frame is one sample; a truncated last frame is
    // dropped.
    size_t pos = 0;
    while (NextAudioFrame(frame.codec, frame.data + pos, frame.length - pos, &span) &&
           span.length <= frame.length - pos) {
        if (span.length > span.skip) {
            Mp4SampleParams sample{frame.data + pos + span.skip, span.length - span.skip, 0, 0, Position() + 8, 0};
            AddAndWrite(MP4_TRACK_AUDIO, &sample);
        }
        pos += span.length;
    }
}

void CMp4Muxer::AddAndWrite(uint32_t kind, Mp4SampleParams* sample)
{
    m_moov->AddSample(kind, sample);
    m_mdat->SetData(sample->length, sample->data);
    // The callers reserved room for the sample and its box header.
    CByteSink out(Work(), WorkCapacity());
    uint32_t size = m_mdat->Write(out);
    Append(Work(), size);
}
