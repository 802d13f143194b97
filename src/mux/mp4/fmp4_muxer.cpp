#include "mux/mp4/fmp4_muxer.h"

#include <cstring>
#include <new>

#include "media/clock.h"
#include "media/frame_info.h"
#include "mux/common/byte_sink.h"
#include "mux/common/byte_writer.h"
#include "mux/common/muxer_factory.h"
#include "mux/mp4/mp4_track_samples.h"

namespace {

// A track's samples of one fragment stay well within 32-bit box sizes.
constexpr size_t kMaxFragmentData = 256u << 20;
// mvhd's duration: after the moov and mvhd headers, version and flags,
// creation and modification times and the time scale.
constexpr uint64_t kMvhdDurationAt = 8 + 8 + 16;

}  // namespace

CMuxerBase* CreateFmp4Muxer(uint32_t type, const MuxParams* params)
{
    return new (std::nothrow) CFmp4Muxer(type, params);
}

CFmp4Muxer::CFmp4Muxer(uint32_t type, const MuxParams* params)
    : CMuxerBase(type, params), m_file(type == MUX_TYPE_FMP4)
{
}

CFmp4Muxer::~CFmp4Muxer()
{
    Close();
}

int32_t CFmp4Muxer::Open()
{
    Close();
    m_moov.reset(new (std::nothrow) CBox_moov);
    return 0;
}

int32_t CFmp4Muxer::Close()
{
    if (m_video.kind != 0 || m_audio.kind != 0)
        m_finalDurationMs = DurationMs();
    m_video = Track();
    m_audio = Track();
    m_moov.reset();
    m_initWritten = false;
    m_fragmentOpen = false;
    m_gate = CMp4TrackGate(false);
    m_firstShown = CFirstShown();
    m_priming = 0;
    m_sequence = 0;
    return 0;
}

int32_t CFmp4Muxer::WriteHeader(uint32_t, uint32_t)
{
    return 0;
}

uint64_t CFmp4Muxer::Micros(const Track& track, uint64_t time)
{
    return track.timeScale ? time * 1000000 / track.timeScale : 0;
}

uint64_t CFmp4Muxer::DurationMs() const
{
    uint64_t longest = m_finalDurationMs;
    for (const Track* track : {&m_video, &m_audio}) {
        if (track->kind == 0)
            continue;
        uint64_t time = track->nextTime;
        if (track == &m_audio)
            time = time > m_priming ? time - m_priming : 0;
        const uint64_t ms = UnitsToMilliseconds(time, track->timeScale);
        if (ms > longest)
            longest = ms;
    }
    return longest;
}

void CFmp4Muxer::StartTrack(Track* track, uint32_t kind, const Mp4TrackParams& params)
{
    Mp4TrackParams fragmented = params;
    fragmented.samplesInFragments = true;
    m_moov->Init(kind, fragmented);
    CBox_trak* trak = m_moov->Track(kind);
    track->kind = kind;
    track->timeScale = trak->TimeScale();
    track->sampleDelta = trak->SampleTable().SampleDelta();
}

void CFmp4Muxer::CreateAudioTrack(const MuxFrame& frame, const Mp4TrackParams& params)
{
    StartTrack(&m_audio, MP4_TRACK_AUDIO, params);
    // The first frame's gap is where the audio starts; the video's edit
    // list shows the first picture at time 0 however late it is decoded.
    m_audio.nextTime = static_cast<uint64_t>(TicksToUnits(frame.gapBefore, m_audio.timeScale));
    m_audio.fragmentTime = m_audio.nextTime;
    m_priming = frame.primingSamples;
}

void CFmp4Muxer::CloseFragmentBefore(const Track& track, bool keyFrame)
{
    if (!m_fragmentOpen)
        return;
    const uint64_t at = Micros(track, track.nextTime);
    const uint64_t open = at > m_fragmentStartUs ? at - m_fragmentStartUs : 0;
    bool close = open >= kMaxFragmentUs;
    // A key frame completes the group of pictures before it; the first
    // fragment waits a little for the audio track to show itself.
    if (keyFrame && !m_video.samples.empty() &&
        (m_initWritten || m_audio.kind != 0 || open >= kAudioFragmentUs))
        close = true;
    if (&track == &m_audio && m_video.kind == 0 && open >= kAudioFragmentUs)
        close = true;
    // Audio alone closes a fragment with video only once no lost time can
    // lengthen its last picture any more; until then the next picture does.
    if (&track == &m_audio && m_video.kind != 0 && at < Micros(m_video, m_video.nextTime) + kMaxHoleUs)
        close = false;
    if (track.data.size() > kMaxFragmentData)
        close = true;
    if (!close)
        return;
    FlushFragment();
    AfterFragment(Micros(track, track.nextTime), m_video.kind == 0 || (keyFrame && &track == &m_video));
}

void CFmp4Muxer::AddSample(Track* track, const uint8_t* data, uint32_t length, uint32_t flags,
                           int32_t compositionOffset)
{
    if (!m_fragmentOpen) {
        m_fragmentOpen = true;
        m_fragmentStartUs = Micros(*track, track->nextTime);
    }
    if (track->samples.empty())
        track->fragmentTime = track->nextTime;
    track->data.insert(track->data.end(), data, data + length);
    track->samples.push_back({track->sampleDelta, length, flags, compositionOffset});
    track->nextTime += track->sampleDelta;
    track->started = true;
}

void CFmp4Muxer::AddLostTime(Track* track, uint32_t gapTicks)
{
    // Lost time before the first sample is no part of the recording.
    if (!track->started || gapTicks == 0)
        return;
    const uint32_t extra = track->lost.Add(gapTicks, track->timeScale);
    if (!track->samples.empty())
        track->samples.back().duration += extra;
    track->nextTime += extra;
}

void CFmp4Muxer::PlaceAt(Track* track, uint64_t decodeTime)
{
    if (!track->started)
        return;
    const uint64_t at = static_cast<uint64_t>(TicksToUnits(static_cast<int64_t>(decodeTime), track->timeScale));
    if (at == track->nextTime)
        return;
    // The sample before lasts until this one; one already handed on in an
    // earlier fragment leaves the time to the next fragment's start.
    if (!track->samples.empty()) {
        const int64_t duration = static_cast<int64_t>(track->samples.back().duration) +
                                 static_cast<int64_t>(at) - static_cast<int64_t>(track->nextTime);
        if (duration < 1 || duration > 0xFFFFFFFF)
            return;
        track->samples.back().duration = static_cast<uint32_t>(duration);
    } else if (at < track->nextTime) {
        return;
    }
    track->nextTime = at;
}

void CFmp4Muxer::InputVideo(const MuxFrame& frame)
{
    if (!m_moov)
        return;
    // Video once the initialisation segment fixed the tracks without it is left out.
    Mp4TrackParams params{};
    const CMp4TrackGate::Verdict verdict = m_gate.Video(frame, !m_initWritten, &params);
    if (verdict == CMp4TrackGate::MP4_FRAME_LEFT_OUT)
        return;
    if (verdict == CMp4TrackGate::MP4_FRAME_MADE_TRACK)
        StartTrack(&m_video, MP4_TRACK_VIDEO, params);
    const bool key = frame.frameKind == VIDEO_INTRA;
    // Before the fragment may close, so that the picture before the hole is still in it.
    if (frame.flags & MUX_FRAME_TIMED)
        PlaceAt(&m_video, frame.decodeTime);
    else
        AddLostTime(&m_video, frame.gapBefore);
    CloseFragmentBefore(m_video, key);
    const int32_t offset = static_cast<int32_t>(TicksToUnits(frame.compositionOffset, m_video.timeScale));
    const uint32_t flags = key ? kFmp4SyncSample : kFmp4NonSyncSample;
    Mp4SampleParams sample{frame.data, frame.length, frame.frameKind, 0, 0, offset};
    // H.264 is stored length-prefixed; the sample entry reads its parameter
    // sets there, and MPEG-4 key frames give it their configuration headers.
    std::vector<uint8_t> unit;
    const size_t prefixed = LengthPrefixedSampleSize(frame, &m_units);
    if (prefixed > 0xFFFFFFFFu)
        return;
    if (prefixed > 0) {
        unit.resize(prefixed);
        WriteLengthPrefixedSample(m_units, unit.data());
        sample.data = unit.data();
        sample.length = static_cast<uint32_t>(prefixed);
    }
    m_moov->AddSample(MP4_TRACK_VIDEO, &sample);
    if (sample.length == 0)
        return;
    if (!m_initWritten)
        m_firstShown.Add(m_video.nextTime, offset);
    m_moov->TakeFirstSampleDate(frame.wallClock);
    AddSample(&m_video, sample.data, sample.length, flags, offset);
    ++m_framesTaken;
}

void CFmp4Muxer::InputAudio(const MuxFrame& frame)
{
    if (!m_moov)
        return;
    Mp4TrackParams params{};
    const CMp4TrackGate::Verdict verdict = m_gate.Audio(frame, !m_initWritten, &params);
    if (verdict == CMp4TrackGate::MP4_FRAME_LEFT_OUT)
        return;
    // The first frame's gap placed the track; later gaps are lost audio.
    if (verdict == CMp4TrackGate::MP4_FRAME_MADE_TRACK)
        CreateAudioTrack(frame, params);
    else
        AddLostTime(&m_audio, frame.gapBefore);
    AddAudioFrames(frame);
}

void CFmp4Muxer::AddAudioFrames(const MuxFrame& frame)
{
    CAudioSampleWalk walk(frame);
    const uint8_t* data = nullptr;
    uint32_t length = 0;
    bool taken = false;
    while (walk.Next(&data, &length)) {
        CloseFragmentBefore(m_audio, false);
        m_moov->TakeFirstSampleDate(frame.wallClock);
        AddSample(&m_audio, data, length, kFmp4SyncSample);
        taken = true;
    }
    if (taken)
        ++m_framesTaken;
}

std::unique_ptr<CBox_moof> CFmp4Muxer::BuildMoof(uint32_t sequence) const
{
    std::unique_ptr<CBox_moof> moof(new CBox_moof);
    moof->Add(std::unique_ptr<CBox_mfhd>(new CBox_mfhd(sequence)));
    std::vector<CBox_trun*> runs;
    for (const Track* track : {&m_video, &m_audio}) {
        if (track->samples.empty())
            continue;
        CBox_traf* traf = moof->Add(std::unique_ptr<CBox_traf>(new CBox_traf));
        traf->Add(std::unique_ptr<CBox_tfhd>(new CBox_tfhd(track->kind)));
        traf->Add(std::unique_ptr<CBox_tfdt>(new CBox_tfdt(track->fragmentTime)));
        runs.push_back(traf->Add(std::unique_ptr<CBox_trun>(new CBox_trun(track->samples, track == &m_video))));
    }
    moof->Refresh();
    // The mdat after the moof holds the video samples, then the audio
    // samples; the offsets do not change the moof's size.
    uint64_t dataOffset = uint64_t{moof->GetSize()} + 8;
    size_t run = 0;
    for (const Track* track : {&m_video, &m_audio}) {
        if (track->samples.empty())
            continue;
        runs[run++]->SetDataOffset(static_cast<uint32_t>(dataOffset));
        dataOffset += track->data.size();
    }
    return moof;
}

void CFmp4Muxer::IndexFragment(uint64_t moofAt)
{
    uint32_t trafNumber = 0;
    for (Track* track : {&m_video, &m_audio}) {
        if (track->samples.empty())
            continue;
        ++trafNumber;
        // The index points at each fragment's first sync sample.
        uint64_t time = track->fragmentTime;
        for (size_t i = 0; i < track->samples.size(); ++i) {
            if (track->samples[i].flags == kFmp4SyncSample) {
                track->index.push_back({time, moofAt, trafNumber, static_cast<uint32_t>(i + 1)});
                break;
            }
            time += track->samples[i].duration;
        }
    }
}

void CFmp4Muxer::FlushFragment()
{
    m_fragmentOpen = false;
    if (m_video.samples.empty() && m_audio.samples.empty())
        return;
    if (!m_initWritten)
        WriteInit();
    BeforeFragment(SpanOfFragment());
    const uint64_t moofAt = Position();
    ++m_sequence;
    std::unique_ptr<CBox_moof> moof = BuildMoof(m_sequence);
    // The mdat holds the video samples, then the audio samples.
    CBox_mdat mdat;
    for (const Track* track : {&m_video, &m_audio})
        mdat.AddData(static_cast<uint32_t>(track->data.size()), track->data.data());
    if (m_file)
        IndexFragment(moofAt);
    WriteBoxes({moof.get(), &mdat});
    for (Track* track : {&m_video, &m_audio}) {
        track->samples.clear();
        track->data.clear();
        track->fragmentTime = track->nextTime;
    }
}

CFmp4Muxer::FragmentSpan CFmp4Muxer::SpanOfFragment() const
{
    const Track& main = m_video.kind != 0 ? m_video : m_audio;
    // A track without samples in this fragment has not moved its fragment time on yet.
    const uint64_t start = main.samples.empty() ? main.nextTime : main.fragmentTime;
    const bool key = m_video.kind == 0 || (!m_video.samples.empty() && m_video.samples.front().flags == kFmp4SyncSample);
    return FragmentSpan{Micros(main, start), Micros(main, main.nextTime), key};
}

uint32_t CFmp4Muxer::WriteBoxes(std::initializer_list<CBox*> boxes)
{
    uint64_t size = 0;
    for (CBox* box : boxes) {
        box->Refresh();
        size += box->GetSize();
    }
    if (!ReserveWork(size))
        return 0;
    CByteSink out(Work(), static_cast<size_t>(size));
    for (CBox* box : boxes)
        box->Write(out);
    return Append(Work(), static_cast<uint32_t>(size));
}

bool CFmp4Muxer::SetOption(const char* key, const char* value)
{
    return std::strcmp(key, "presentationStart") == 0 && !m_initWritten &&
           ReadPresentationStart(value, &m_presentFromTicks);
}

void CFmp4Muxer::SetEdits()
{
    // The moov comes before the samples: the edits run to the end of each track.
    if (CBox_trak* video = m_moov->Track(MP4_TRACK_VIDEO)) {
        const Mp4VideoEditFacts facts{m_video.timeScale, 0, m_video.started ? 1u : 0u, m_firstShown.Value(),
                                      PresentationSkipUnits(m_presentFromTicks, m_video.timeScale), 0};
        video->SetEdits(VideoEdits(facts, MP4_EDITS_BEFORE_SAMPLES));
    }
    // The fragments' decode times place the audio, so the edit list only
    // leaves out the priming samples.
    if (CBox_trak* audio = m_moov->Track(MP4_TRACK_AUDIO)) {
        const Mp4AudioEditFacts facts{m_audio.timeScale, 0, 0, m_priming, false, 0, m_presentFromTicks};
        audio->SetEdits(AudioEdits(facts, MP4_EDITS_BEFORE_SAMPLES));
    }
}

void CFmp4Muxer::WriteInit()
{
    m_initWritten = true;
    BeforeInit();
    CBox_ftyp ftyp(kFragmentedBrands);
    SetEdits();
    std::unique_ptr<CBox_mvex> extends(new CBox_mvex);
    CBox_mehd* mehd = m_file ? extends->Add(std::unique_ptr<CBox_mehd>(new CBox_mehd(0))) : nullptr;
    for (const Track* track : {&m_video, &m_audio}) {
        if (track->kind != 0)
            extends->Add(std::unique_ptr<CBox_trex>(
                new CBox_trex(track->kind, track == &m_video ? kFmp4NonSyncSample : kFmp4SyncSample)));
    }
    CBox_mvex* mvex = m_moov->SetExtends(std::move(extends));
    m_moov->Refresh();
    m_moovAt = Position() + ftyp.GetSize();
    m_mehdAt = mehd ? m_moovAt + m_moov->GetSize() - mvex->GetSize() + 8 : 0;
    WriteBoxes({&ftyp, m_moov.get()});
}

void CFmp4Muxer::WriteIndex()
{
    CBox_mfra mfra;
    for (Track* track : {&m_video, &m_audio}) {
        if (track->kind != 0)
            mfra.Add(std::unique_ptr<CBox_tfra>(new CBox_tfra(track->kind, std::move(track->index))));
    }
    mfra.Refresh();
    // mfro closes the index with the index's own size, so a reader finds it from the end.
    mfra.Add(std::unique_ptr<CBox_mfro>(new CBox_mfro(mfra.GetSize() + 16)));
    WriteBoxes({&mfra});
    // Durations in the movie's time scale (milliseconds), now that they are known.
    uint8_t bytes[8];
    const uint64_t duration = DurationMs();
    PutU32BE(bytes, duration > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(duration));
    Output(bytes, 4, m_moovAt + kMvhdDurationAt);
    if (m_mehdAt != 0) {
        PutU64BE(bytes, duration);
        Output(bytes, 8, m_mehdAt + CBox_mehd::kDurationAt);
    }
}

int32_t CFmp4Muxer::WriteTrailer(uint32_t, uint32_t)
{
    if (!m_moov)
        return MUX_BAD_ARGUMENT;
    FlushFragment();
    // A conversion without a single sample still leaves a readable head.
    if (!m_initWritten)
        WriteInit();
    if (m_file)
        WriteIndex();
    return 0;
}
