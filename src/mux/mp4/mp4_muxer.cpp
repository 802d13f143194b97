#include "mux/mp4/mp4_muxer.h"

#include <cstring>
#include <new>
#include <vector>

#include "media/byte_writer.h"
#include "media/clock.h"
#include "media/frame_info.h"
#include "mux/common/byte_sink.h"
#include "mux/common/muxer_factory.h"
#include "mux/mp4/mp4_track_samples.h"

namespace {

constexpr uint32_t kMaxSampleLength = 0xFFFFFFFFu - 8;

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
    m_gate = CMp4TrackGate(true);
    m_firstShown = CFirstShown();
    m_lastShown = CLastShown();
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
    if (m_oneMdat) {
        // The size is written at the end, when it is known; until then 0
        // says that the box runs to the end of the file.
        static const uint8_t kHeader[8] = {0, 0, 0, 0, 'm', 'd', 'a', 't'};
        m_oneMdatStart = Position();
        Append(kHeader, sizeof kHeader);
    }
    return 0;
}

bool CMp4Muxer::SetOption(const char* key, const char* value)
{
    if (std::strcmp(key, "presentationStart") == 0)
        return ReadPresentationStart(value, &m_presentFromTicks);
    if (std::strcmp(key, "faststart") != 0 || (std::strcmp(value, "1") != 0 && std::strcmp(value, "0") != 0))
        return false;
    // The form of the file cannot change once its head is written.
    if (Position() > 0)
        return false;
    m_oneMdat = value[0] == '1';
    return true;
}

void CMp4Muxer::EndOneMdat()
{
    uint8_t header[16];
    const uint64_t size = Position() - m_oneMdatStart;
    if (size <= 0xFFFFFFFFu) {
        PutU32BE(header, static_cast<uint32_t>(size));
        std::memcpy(header + 4, "mdat", 4);
        Output(header, 8, m_oneMdatStart);
        return;
    }
    // A 64-bit size needs a 16-byte header: it takes the place of the free
    // box in front, which is there for that.
    const uint64_t start = m_oneMdatStart - m_free->GetSize();
    PutU32BE(header, 1);
    std::memcpy(header + 4, "mdat", 4);
    PutU64BE(header + 8, Position() - start);
    Output(header, 16, start);
}

void CMp4Muxer::SetAudioEdits()
{
    CBox_trak* audio = m_moov->Track(MP4_TRACK_AUDIO);
    if (!audio)
        return;
    const Mp4AudioEditFacts facts{audio->TimeScale(),        audio->MediaDuration(), m_audioStartMs,
                                  m_encoder.PrimingSamples(), m_encoder.Encoded(),    m_encoder.SourceSamples(),
                                  m_presentFromTicks};
    audio->SetEdits(AudioEdits(facts, MP4_EDITS_AFTER_SAMPLES));
}

void CMp4Muxer::SetVideoEdits()
{
    CBox_trak* video = m_moov->Track(MP4_TRACK_VIDEO);
    if (!video)
        return;
    const Mp4VideoEditFacts facts{video->TimeScale(), video->MediaDuration(), video->SampleTable().SampleCount(),
                                  m_firstShown.Value(),
                                  PresentationSkipUnits(m_presentFromTicks, video->TimeScale()),
                                  m_lastShown.End(video->MediaDuration())};
    video->SetEdits(VideoEdits(facts, MP4_EDITS_AFTER_SAMPLES));
}

int32_t CMp4Muxer::WriteTrailer(uint32_t, uint32_t)
{
    if (!m_moov)
        return MUX_BAD_ARGUMENT;
    SetVideoEdits();
    SetAudioEdits();
    // The moov box grows with the recording; the work buffer grows with it.
    m_finalDurationMs = m_moov->DurationMs();
    if (m_oneMdat)
        EndOneMdat();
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
    if (!m_mdat || !m_moov || frame.length > kMaxSampleLength)
        return;
    Mp4TrackParams params{};
    const CMp4TrackGate::Verdict verdict = m_gate.Video(frame, true, &params);
    if (verdict == CMp4TrackGate::MP4_FRAME_LEFT_OUT)
        return;
    if (verdict == CMp4TrackGate::MP4_FRAME_MADE_TRACK)
        m_moov->Init(MP4_TRACK_VIDEO, params);
    Mp4SampleParams sample{frame.data, frame.length, frame.frameKind, 0, SampleStart(), 0};
    // The payload is the caller's: the length-prefixed form is built where
    // the mdat box will be written. A payload without start codes stays as it is.
    const size_t size = LengthPrefixedSampleSize(frame, &m_units);
    if (size > 0) {
        if (size > kMaxSampleLength || !ReserveWork(size + 8))
            return;
        WriteLengthPrefixedSample(m_units, Work() + 8);
        sample.data = Work() + 8;
        sample.length = static_cast<uint32_t>(size);
    } else if (!ReserveWork(uint64_t{frame.length} + 8)) {
        return;
    }
    CBox_trak* track = m_moov->Track(MP4_TRACK_VIDEO);
    const uint32_t timeScale = track->TimeScale();
    // The sample before lost time lasts longer; lost time before the first
    // sample is no part of the recording. A frame placed by its own stamps
    // makes the sample before last until it.
    if (track->SampleTable().SampleCount() > 0 && (frame.flags & MUX_FRAME_TIMED))
        track->SampleTable().EndLastSampleAt(
            static_cast<uint64_t>(TicksToUnits(static_cast<int64_t>(frame.decodeTime), timeScale)));
    else if (track->SampleTable().SampleCount() > 0)
        track->SampleTable().ExtendLastSample(m_videoLost.Add(frame.gapBefore, timeScale));
    sample.compositionOffset = static_cast<int32_t>(TicksToUnits(frame.compositionOffset, timeScale));
    m_firstShown.Add(track->MediaDuration(), sample.compositionOffset);
    m_lastShown.Add(track->MediaDuration(), sample.compositionOffset);
    m_moov->TakeFirstSampleDate(frame.wallClock);
    AddAndWrite(MP4_TRACK_VIDEO, &sample);
}

void CMp4Muxer::CreateAudioTrack(const MuxFrame& frame, const Mp4TrackParams& params)
{
    m_moov->Init(MP4_TRACK_AUDIO, params);
    // The first frame's gap is where the audio starts; the video's edit
    // list shows the first picture at time 0 however late it is decoded.
    const uint64_t start = frame.gapBefore;
    m_audioStartMs = UnitsToMilliseconds(start, kMuxClock);
}

void CMp4Muxer::InputAudio(const MuxFrame& frame)
{
    if (!m_mdat || !m_moov || frame.length > kMaxSampleLength)
        return;
    Mp4TrackParams params{};
    const CMp4TrackGate::Verdict verdict = m_gate.Audio(frame, true, &params);
    if (verdict == CMp4TrackGate::MP4_FRAME_LEFT_OUT)
        return;
    if (verdict == CMp4TrackGate::MP4_FRAME_MADE_TRACK)
        CreateAudioTrack(frame, params);
    if (!ReserveWork(uint64_t{frame.length} + 8))
        return;
    m_encoder.Add(frame);
    CBox_trak* track = m_moov->Track(MP4_TRACK_AUDIO);
    // The sample before lost audio lasts longer.
    if (track->SampleTable().SampleCount() > 0)
        track->SampleTable().ExtendLastSample(m_audioLost.Add(frame.gapBefore, track->TimeScale()));
    CAudioSampleWalk walk(frame);
    Mp4SampleParams sample{nullptr, 0, 0, 0, 0, 0};
    while (walk.Next(&sample.data, &sample.length)) {
        sample.chunkOffset = SampleStart();
        m_moov->TakeFirstSampleDate(frame.wallClock);
        AddAndWrite(MP4_TRACK_AUDIO, &sample);
    }
}

void CMp4Muxer::AddAndWrite(uint32_t kind, Mp4SampleParams* sample)
{
    m_moov->AddSample(kind, sample);
    if (m_oneMdat) {
        Append(sample->data, sample->length);
        return;
    }
    m_mdat->SetData(sample->length, sample->data);
    // The callers reserved room for the sample and its box header.
    CByteSink out(Work(), WorkCapacity());
    uint32_t size = m_mdat->Write(out);
    Append(Work(), size);
}
