/*
 * Keeps one record per elementary stream of an input and turns the records, with a writer's own
 * counters, into per-stream statistics and the reason a stream was not written. Declare, Count,
 * CountFailed and Drop fill the records through Find and FindOrAdd, so the streams stay in the
 * order in which they first appeared. Report and VideoRefused only read them. The writer counts by
 * kind, not by stream, so Report has to choose which stream gets its numbers.
 */
#include "api/stream_tally.h"

#include <cstring>

#include "media/output_formats.h"

namespace {

constexpr uint32_t ENC_UNKNOWN = 0;

bool SameStream(const TalliedStream& stream, uint32_t type, uint32_t encoding)
{
    // The recorder's H.264 and the standard one, or 8- and 16-bit PCM, are one stream.
    return stream.type == type && std::strcmp(EncodingName(stream.encoding), EncodingName(encoding)) == 0;
}

// Saturates instead of wrapping: 0x100000005 becomes 0xFFFFFFFF, not 5.
uint32_t Clamp32(uint64_t value)
{
    return value > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(value);
}

}  // namespace

TalliedStream* CStreamTally::Find(uint32_t type, uint32_t encoding)
{
    // The search by name covers the whole list first, so an earlier stream without an encoding
    // cannot take a frame whose own stream comes later.
    for (TalliedStream& stream : m_streams) {
        if (SameStream(stream, type, encoding))
            return &stream;
    }
    // Frames before the first key frame often have no encoding yet: they
    // belong to the stream of their kind, and such a stream takes the
    // encoding of the first frame that has one.
    for (TalliedStream& stream : m_streams) {
        // Two known encodings that differ never match here; it is enough that one side is unknown.
        if (stream.type != type || (encoding != ENC_UNKNOWN && stream.encoding != ENC_UNKNOWN))
            continue;
        if (stream.encoding == ENC_UNKNOWN)
            stream.encoding = encoding;
        return &stream;
    }
    return nullptr;
}

TalliedStream* CStreamTally::FindOrAdd(uint32_t type, uint32_t encoding)
{
    if (TalliedStream* stream = Find(type, encoding))
        return stream;
    TalliedStream stream{};
    stream.type = type;
    stream.encoding = encoding;
    m_streams.push_back(stream);
    // The pointer leads into the vector and holds only until the next stream is added, so callers
    // use it at once and do not keep it.
    return &m_streams.back();
}

void CStreamTally::Declare(uint32_t type, uint32_t encoding)
{
    FindOrAdd(type, encoding);
}

void CStreamTally::Count(uint32_t type, uint32_t encoding)
{
    ++FindOrAdd(type, encoding)->frames;
}

void CStreamTally::CountFailed(uint32_t type, uint32_t encoding)
{
    // A damaged frame's encoding may be damaged too.
    TalliedStream* stream = Find(type, encoding);
    // Falls back on the first stream of the same kind: with one video stream known, a damaged
    // video frame that names some other encoding is counted there and adds no stream to the
    // report.
    for (size_t i = 0; !stream && i < m_streams.size(); ++i) {
        if (m_streams[i].type == type)
            stream = &m_streams[i];
    }
    if (!stream)
        stream = FindOrAdd(type, encoding);
    // The frame goes into both counts, so Count must not be called for it as well. ReasonOf relies
    // on this when it compares the two.
    ++stream->frames;
    ++stream->dropped[VT_DROP_FAILED_CHECKS];
}

void CStreamTally::Drop(uint32_t type, uint32_t encoding, uint32_t reason, const char* heldBack)
{
    TalliedStream* stream = FindOrAdd(type, encoding);
    // The reason is used as an index and must be below VT_DROP_REASONS. The frames count stays as
    // it is, since delivery is counted apart from the drop.
    ++stream->dropped[reason];
    // The first explanation stays. Only the pointer is kept, so the text must outlive the tally,
    // as a string constant does.
    if (heldBack && !stream->heldBack)
        stream->heldBack = heldBack;
}

bool CStreamTally::VideoRefused(const CWriterBase& writer) const
{
    bool video = false;
    for (const TalliedStream& stream : m_streams) {
        if (stream.type != FRAME_TYPE_VIDEO || stream.encoding == ENC_UNKNOWN)
            continue;
        // One carried video stream is enough to answer false. Streams without an encoding were
        // skipped above, because they cannot be judged yet.
        if (!writer.Refusal(true, stream.encoding))
            return false;
        video = true;
    }
    return video && writer.VideoFramesWritten() == 0;
}

const char* CStreamTally::ReasonOf(const TalliedStream& stream, uint64_t written, const CWriterBase& writer,
                                   int outputError) const
{
    // The tests run from the most specific cause to the most general, and the first that fits is
    // the answer, so their order matters.
    if (written > 0)
        return nullptr;
    if (stream.encoding != ENC_UNKNOWN) {
        if (const char* refusal = writer.Refusal(stream.type == FRAME_TYPE_VIDEO, stream.encoding))
            return refusal;
    }
    if (stream.heldBack)
        return stream.heldBack;
    if (stream.frames == 0)
        return "no frame of it arrived";
    // A stream without frames has returned above, so 0 == 0 cannot pass for a failure of every
    // frame.
    if (stream.dropped[VT_DROP_FAILED_CHECKS] == stream.frames)
        return "every frame failed its checks";
    if (stream.dropped[VT_DROP_BEFORE_KEY_FRAME] > 0)
        return stream.type == FRAME_TYPE_VIDEO ? "no key frame arrived" : "no video key frame came to start it";
    if (outputError != 0)
        return "the output could not be written";
    return "no frame of it could be written";
}

uint32_t CStreamTally::Report(const CWriterBase& writer, int outputError, VT_StreamStats* out, uint32_t capacity,
                              uint32_t* droppedTotals) const
{
    bool videoPlaced = false;
    bool audioPlaced = false;
    bool lostPlaced = false;
    uint64_t totals[VT_DROP_REASONS] = {};
    uint32_t count = 0;
    for (const TalliedStream& stream : m_streams) {
        const bool video = stream.type == FRAME_TYPE_VIDEO;
        // A reference, so that setting it below marks the right kind for the streams that follow.
        bool& placed = video ? videoPlaced : audioPlaced;
        uint64_t written = 0;
        uint64_t leftOut = 0;
        // The writer's totals go to one stream of each kind; given to two audio streams, they
        // would be counted twice.
        if (!placed && !writer.Refusal(video, stream.encoding)) {
            written = video ? writer.VideoFramesWritten() : writer.AudioFramesWritten();
            leftOut = video ? writer.VideoFramesLeftOut() : writer.AudioFramesLeftOut();
            placed = true;
        }
        uint64_t dropped[VT_DROP_REASONS];
        // Works on a copy: the writer's and the recorder's losses are added for this report alone,
        // and a second Report does not add them again.
        std::memcpy(dropped, stream.dropped, sizeof dropped);
        dropped[VT_DROP_NOT_CARRIED] += leftOut;
        if (video && !lostPlaced) {
            dropped[VT_DROP_RECORDER_LOST] += m_recorderLost;
            lostPlaced = true;
        }
        for (uint32_t r = 0; r < VT_DROP_REASONS; ++r)
            totals[r] += dropped[r];
        // Streams beyond capacity get no entry but are already in the totals. The return value is
        // the number of entries filled.
        if (count < capacity) {
            VT_StreamStats& s = out[count];
            s.kind = stream.type;
            s.encoding = stream.encoding;
            s.codec = EncodingName(stream.encoding);
            s.frames = Clamp32(stream.frames);
            s.written = Clamp32(written);
            for (uint32_t r = 0; r < VT_DROP_REASONS; ++r)
                s.dropped[r] = Clamp32(dropped[r]);
            s.reason = written == 0 && leftOut > 0 ? writer.LeftOutReason(video)
                                                   : ReasonOf(stream, written, writer, outputError);
            ++count;
        }
    }
    // Lost frames of an input whose video never showed are the recorder's still.
    if (!lostPlaced)
        totals[VT_DROP_RECORDER_LOST] += m_recorderLost;
    for (uint32_t r = 0; r < VT_DROP_REASONS; ++r)
        droppedTotals[r] = Clamp32(totals[r]);
    return count;
}
