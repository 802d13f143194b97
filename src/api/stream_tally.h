// The elementary streams of a conversion's input and what became of each:
// frames delivered, frames dropped by reason, and why a stream that reached
// the container with nothing was not written.
#ifndef VINTREL_API_STREAM_TALLY_H
#define VINTREL_API_STREAM_TALLY_H

#include <cstdint>
#include <vector>

#include "vintrel/vintrel.h"
#include "media/frame_info.h"
#include "writers/writer_base.h"

// Audio of an input whose video the container cannot carry is not written
// either: a recording without its pictures is not what was asked for.
constexpr const char kReasonVideoNotCarried[] = "the input's video cannot be carried";
constexpr const char kReasonAudioOnlyStart[] = "the recording started as audio only";

struct TalliedStream {
    uint32_t type;      // FRAME_TYPE_VIDEO or FRAME_TYPE_AUDIO
    uint32_t encoding;  // of the first frame or declaration
    uint64_t frames = 0;
    uint64_t dropped[VT_DROP_REASONS] = {};
    // Why frames of a carried stream were dropped, where no count tells it.
    const char* heldBack = nullptr;
};

class CStreamTally {
public:
    // Notes a stream the input's tables name.
    void Declare(uint32_t type, uint32_t encoding);
    // Counts a delivered frame of a kind and encoding.
    void Count(uint32_t type, uint32_t encoding);
    // Counts a delivered frame that failed its checks; its encoding may be
    // damaged too, so it goes to the stream of its kind where it names none.
    void CountFailed(uint32_t type, uint32_t encoding);
    // Counts a frame dropped for a reason other than a failed check.
    void Drop(uint32_t type, uint32_t encoding, uint32_t reason, const char* heldBack = nullptr);
    // Frames of the input's video that the recorder reports lost.
    void SetRecorderLost(uint32_t lost) { m_recorderLost = lost; }

    // True when the input has video and the writer carries none of it.
    bool VideoRefused(const CWriterBase& writer) const;
    // The streams as VT_GetStatsEx reports them; written frames go to the
    // first stream of each kind the writer carries.
    uint32_t Report(const CWriterBase& writer, int outputError, VT_StreamStats* out, uint32_t capacity,
                    uint32_t* droppedTotals) const;

private:
    TalliedStream* Find(uint32_t type, uint32_t encoding);
    TalliedStream* FindOrAdd(uint32_t type, uint32_t encoding);
    const char* ReasonOf(const TalliedStream& stream, uint64_t written, const CWriterBase& writer,
                         int outputError) const;

    std::vector<TalliedStream> m_streams;
    uint32_t m_recorderLost = 0;
};

#endif
