#include "mux/mp4/fmp4_muxer.h"

#include <new>

#include "media/frame_info.h"
#include "mux/common/avc_nal.h"
#include "mux/common/byte_sink.h"
#include "mux/common/byte_writer.h"
#include "mux/mp4/mp4_audio_frames.h"
#include "mux/mp4/mp4_boxes_file.h"
#include "mux/mp4/mp4_boxes_media.h"
#include "mux/mp4/mp4_boxes_table.h"
#include "mux/mp4/mp4_boxes_timing.h"
#include "mux/common/muxer_factory.h"

namespace {

// A track's samples of one fragment stay well within 32-bit box sizes.
constexpr size_t kMaxFragmentData = 256u << 20;
// mvhd's duration: after the moov and mvhd headers, version and flags,
// creation and modification times and the time scale.
constexpr uint64_t kMvhdDurationAt = 8 + 8 + 16;

bool CarriedVideo(uint32_t codec)
{
    return codec == ENC_MPEG4 || codec == ENC_RECORDER_JPEG || IsH264Encoding(codec);
}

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
    m_audioOnly = false;
    m_presentationDelay = 0;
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
        const uint64_t ms = Micros(*track, time) / 1000;
        if (ms > longest)
            longest = ms;
    }
    return longest;
}

void CFmp4Muxer::StartTrack(Track* track, uint32_t kind, const Mp4TrackParams& params)
{
    track->kind = kind;
    track->codec = params.codec;
    track->params = params;
    track->stsd.reset(new CBox_stsd);
    track->stsd->Init(kind, params);
    track->description = track->stsd.get();
}

void CFmp4Muxer::CreateVideoTrack(const MuxFrame& frame)
{
    Mp4TrackParams params{};
    params.codec = frame.codec;
    params.width = frame.width;
    params.height = frame.height;
    params.frameRate = frame.frameRate;
    params.frameRateNum = frame.frameRateNum;
    params.frameRateDen = frame.frameRateDen;
    StartTrack(&m_video, MP4_TRACK_VIDEO, params);
    VideoTiming(frame.frameRate, frame.frameRateNum, frame.frameRateDen, &m_video.timeScale, &m_video.sampleDelta);
    m_presentationDelay = frame.compositionOffset;
}

bool CFmp4Muxer::CreateAudioTrack(const MuxFrame& frame)
{
    const Mp4TrackParams params = AudioTrackParams(frame);
    // Without a rate the track has no time scale.
    if (params.sampleRate == 0)
        return false;
    StartTrack(&m_audio, MP4_TRACK_AUDIO, params);
    m_audio.timeScale = params.sampleRate;
    if (frame.codec == ENC_MPEG_AUDIO)
        m_audio.sampleDelta = params.audioFrameSamples ? params.audioFrameSamples : 1152;
    else
        m_audio.sampleDelta = 1024;
    // The first frame's gap is where the audio starts; with reordered
    // pictures that is after the first picture's presentation delay.
    int64_t start = frame.gapBefore;
    if (!m_audioOnly && m_presentationDelay > 0)
        start += m_presentationDelay;
    m_audio.nextTime = static_cast<uint64_t>(TicksToUnits(start, m_audio.timeScale));
    m_audio.fragmentTime = m_audio.nextTime;
    m_priming = frame.primingSamples;
    return true;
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
    if (close)
        FlushFragment();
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

void CFmp4Muxer::InputVideo(const MuxFrame& frame)
{
    if (!CarriedVideo(frame.codec))
        return;
    // Video after an audio-only start is left out, as is video once the
    // initialisation segment fixed the tracks without it.
    if (m_audioOnly)
        return;
    const bool key = frame.frameKind == VIDEO_INTRA;
    if (key && m_video.kind == 0 && !m_initWritten)
        CreateVideoTrack(frame);
    if (m_video.kind == 0 || frame.codec != m_video.codec)
        return;
    // Before the fragment may close, so that the picture before the hole is still in it.
    AddLostTime(&m_video, frame.gapBefore);
    CloseFragmentBefore(m_video, key);
    const int32_t offset = static_cast<int32_t>(TicksToUnits(frame.compositionOffset, m_video.timeScale));
    const uint32_t flags = key ? kFmp4SyncSample : kFmp4NonSyncSample;
    // H.264 is stored length-prefixed; the sample entry reads its parameter sets there.
    const size_t prefixed = IsH264Encoding(frame.codec) ? LengthPrefixedSize(frame.data, frame.length, nullptr) : 0;
    if (prefixed > 0 && prefixed <= 0xFFFFFFFFu) {
        std::vector<uint8_t> unit(prefixed);
        WriteLengthPrefixed(frame.data, frame.length, nullptr, unit.data());
        Mp4SampleParams sample{unit.data(), static_cast<uint32_t>(prefixed), frame.frameKind, 0, 0, 0};
        m_video.description->AddSample(MP4_TRACK_VIDEO, &sample);
        AddSample(&m_video, sample.data, sample.length, flags, offset);
    } else {
        // MPEG-4 key frames give their configuration headers to the sample entry.
        Mp4SampleParams sample{frame.data, frame.length, frame.frameKind, 0, 0, 0};
        m_video.description->AddSample(MP4_TRACK_VIDEO, &sample);
        if (sample.length == 0)
            return;
        AddSample(&m_video, sample.data, sample.length, flags, offset);
    }
    ++m_framesTaken;
}

void CFmp4Muxer::InputAudio(const MuxFrame& frame)
{
    if (frame.codec != ENC_AAC && frame.codec != ENC_MPEG_AUDIO)
        return;
    // Without a video track audio starts the container only in a recording
    // without video; otherwise it came before the first key frame.
    if (m_video.kind == 0 && !(frame.flags & MUX_FRAME_AUDIO_ONLY) && !m_audioOnly)
        return;
    const bool first = m_audio.kind == 0;
    if (first) {
        if (m_initWritten)
            return;
        m_audioOnly = m_video.kind == 0;
        if (!CreateAudioTrack(frame)) {
            m_audioOnly = false;
            return;
        }
    }
    if (frame.codec != m_audio.codec)
        return;
    // The first frame's gap placed the track; later gaps are lost audio.
    if (!first)
        AddLostTime(&m_audio, frame.gapBefore);
    AddAudioFrames(frame);
}

void CFmp4Muxer::AddAudioFrames(const MuxFrame& frame)
{
    AudioFrameSpan span;
    // A payload without a frame header is one sample as it stands.
    if (!NextAudioFrame(frame.codec, frame.data, frame.length, &span)) {
        CloseFragmentBefore(m_audio, false);
        AddSample(&m_audio, frame.data, frame.length, kFmp4SyncSample);
        ++m_framesTaken;
        return;
    }
    // Every ADTS or MPEG audio frame is one sample; a truncated last frame is dropped.
    bool taken = false;
    size_t pos = 0;
    while (NextAudioFrame(frame.codec, frame.data + pos, frame.length - pos, &span) &&
           span.length <= frame.length - pos) {
        if (span.length > span.skip) {
            CloseFragmentBefore(m_audio, false);
            AddSample(&m_audio, frame.data + pos + span.skip, span.length - span.skip, kFmp4SyncSample);
            taken = true;
        }
        pos += span.length;
    }
    if (taken)
        ++m_framesTaken;
}

std::unique_ptr<CFragContainer> CFmp4Muxer::BuildMoof(uint32_t sequence, uint32_t moofSize) const
{
    std::unique_ptr<CFragContainer> moof(new CFragContainer("moof"));
    moof->Add(MakeMfhd(sequence));
    // The mdat holds the video samples, then the audio samples.
    uint64_t dataOffset = uint64_t{moofSize} + 8;
    for (const Track* track : {&m_video, &m_audio}) {
        if (track->samples.empty())
            continue;
        CFragContainer* traf = moof->Add(std::unique_ptr<CFragContainer>(new CFragContainer("traf")));
        traf->Add(MakeTfhd(track->kind));
        traf->Add(MakeTfdt(track->fragmentTime));
        traf->Add(MakeTrun(track->samples, static_cast<uint32_t>(dataOffset), track == &m_video));
        dataOffset += track->data.size();
    }
    moof->Refresh();
    return moof;
}

void CFmp4Muxer::FlushFragment()
{
    m_fragmentOpen = false;
    if (m_video.samples.empty() && m_audio.samples.empty())
        return;
    if (!m_initWritten)
        WriteInit();
    const uint64_t moofAt = Position();
    ++m_sequence;
    // The run's data offsets need the moof's size, which does not depend on them.
    const uint32_t moofSize = BuildMoof(m_sequence, 0)->GetSize();
    std::unique_ptr<CFragContainer> moof = BuildMoof(m_sequence, moofSize);
    const uint64_t dataSize = m_video.data.size() + m_audio.data.size();
    const uint64_t total = uint64_t{moofSize} + 8 + dataSize;
    uint32_t trafNumber = 0;
    for (Track* track : {&m_video, &m_audio}) {
        if (track->samples.empty())
            continue;
        ++trafNumber;
        if (!m_file)
            continue;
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
    if (ReserveWork(total)) {
        CByteSink out(Work(), WorkCapacity());
        moof->Write(out);
        out.PutU32BE(static_cast<uint32_t>(8 + dataSize));
        out.PutBytes("mdat", 4);
        out.PutBytes(m_video.data.data(), m_video.data.size());
        out.PutBytes(m_audio.data.data(), m_audio.data.size());
        Append(Work(), static_cast<uint32_t>(total));
    }
    for (Track* track : {&m_video, &m_audio}) {
        track->samples.clear();
        track->data.clear();
        track->fragmentTime = track->nextTime;
    }
}

std::unique_ptr<CFragContainer> CFmp4Muxer::BuildTrak(Track* track)
{
    std::unique_ptr<CFragContainer> trak(new CFragContainer("trak"));
    std::unique_ptr<CBox_tkhd> tkhd(new CBox_tkhd);
    tkhd->Init(track->kind, track->params);
    trak->Add(std::move(tkhd));
    // The priming samples are not presented; the edit runs over all fragments.
    if (track == &m_audio && m_priming > 0) {
        std::unique_ptr<CBox_edts> edts(new CBox_edts);
        edts->SetEdits({{0, static_cast<int64_t>(m_priming)}});
        trak->Add(std::move(edts));
    }
    CFragContainer* mdia = trak->Add(std::unique_ptr<CFragContainer>(new CFragContainer("mdia")));
    std::unique_ptr<CBox_mdhd> mdhd(new CBox_mdhd);
    mdhd->SetTimeScale(track->timeScale);
    mdia->Add(std::move(mdhd));
    std::unique_ptr<CBox_hdlr> hdlr(new CBox_hdlr);
    hdlr->Init(track->kind, track->params);
    mdia->Add(std::move(hdlr));
    CFragContainer* minf = mdia->Add(std::unique_ptr<CFragContainer>(new CFragContainer("minf")));
    if (track->kind == MP4_TRACK_VIDEO)
        minf->Add(std::unique_ptr<CBox>(new CBox_vmhd));
    else
        minf->Add(std::unique_ptr<CBox>(new CBox_smhd));
    minf->Add(std::unique_ptr<CBox>(new CBox_dinf));
    CFragContainer* stbl = minf->Add(std::unique_ptr<CFragContainer>(new CFragContainer("stbl")));
    stbl->Add(std::move(track->stsd));
    for (const char* table : {"stts", "stsc", "stsz", "stco"})
        stbl->Add(MakeEmptySampleTable(table));
    return trak;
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
    CByteSink out(Work(), WorkCapacity());
    for (CBox* box : boxes)
        box->Write(out);
    return Append(Work(), static_cast<uint32_t>(size));
}

void CFmp4Muxer::WriteInit()
{
    m_initWritten = true;
    std::unique_ptr<CFragLeaf> ftyp = MakeFragmentedFtyp();
    std::unique_ptr<CFragContainer> moov(new CFragContainer("moov"));
    std::unique_ptr<CBox_mvhd> mvhd(new CBox_mvhd);
    mvhd->SetNextTrackId(m_audio.kind != 0 ? 3 : 2);
    moov->Add(std::move(mvhd));
    std::unique_ptr<CFragContainer> mvex(new CFragContainer("mvex"));
    CFragLeaf* mehd = m_file ? mvex->Add(MakeMehd(0)) : nullptr;
    for (Track* track : {&m_video, &m_audio}) {
        if (track->kind == 0)
            continue;
        moov->Add(BuildTrak(track));
        mvex->Add(MakeTrex(track->kind, track == &m_video ? kFmp4NonSyncSample : kFmp4SyncSample));
    }
    CFragContainer* extends = moov->Add(std::move(mvex));
    moov->Refresh();
    m_moovAt = Position() + ftyp->GetSize();
    m_mehdAt = mehd ? m_moovAt + moov->GetSize() - extends->GetSize() + 8 : 0;
    WriteBoxes({ftyp.get(), moov.get()});
    m_moov = std::move(moov);
}

void CFmp4Muxer::WriteIndex()
{
    std::unique_ptr<CFragContainer> mfra(new CFragContainer("mfra"));
    for (const Track* track : {&m_video, &m_audio}) {
        if (track->kind != 0)
            mfra->Add(MakeTfra(track->kind, track->index));
    }
    mfra->Refresh();
    // mfro closes the index with the index's own size, so a reader finds it from the end.
    mfra->Add(MakeMfro(mfra->GetSize() + 16));
    WriteBoxes({mfra.get()});
    // Durations in the movie's time scale (milliseconds), now that they are known.
    uint8_t bytes[8];
    const uint64_t duration = DurationMs();
    PutU32BE(bytes, duration > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(duration));
    Output(bytes, 4, m_moovAt + kMvhdDurationAt);
    if (m_mehdAt != 0) {
        PutU64BE(bytes, duration);
        Output(bytes, 8, m_mehdAt + kMehdDurationAt);
    }
}

int32_t CFmp4Muxer::WriteTrailer(uint32_t, uint32_t)
{
    FlushFragment();
    // A conversion without a single sample still leaves a readable head.
    if (!m_initWritten)
        WriteInit();
    if (m_file)
        WriteIndex();
    return 0;
}
