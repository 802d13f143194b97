// The edit lists of MP4 tracks, one rule for the plain and the fragmented
// forms: video plays from its first picture shown, so that reordered
// pictures start at 0 with the audio; audio plays from its start time,
// without the encoder's priming samples and, where the moov follows the
// samples, without the padding at the end.
#ifndef VINTREL_MUX_MP4_EDITS_H
#define VINTREL_MUX_MP4_EDITS_H

#include <cstdint>
#include <vector>

#include "mux/common/mux.h"
#include "mux/mp4/mp4_boxes_timing.h"

// Where the moov stands: after the samples (the whole track is known), or
// before them (a fragmented file): then an edit runs to the end of the
// track, with a duration of 0.
enum Mp4EditPlacement : uint32_t {
    MP4_EDITS_AFTER_SAMPLES,
    MP4_EDITS_BEFORE_SAMPLES,
};

struct Mp4VideoEditFacts {
    uint32_t timeScale;
    uint64_t mediaDuration;  // track units
    uint32_t sampleCount;
    int64_t firstShown;      // where the earliest picture is shown, track units
    // The output is shown from this long after its first picture on (a cut
    // between key frames), track units.
    uint64_t presentFrom;
    // Where the last picture shown ends, track units; 0 where unknown. A
    // picture shown later than the decoding order's end must not fall
    // outside the edit.
    int64_t lastShownEnd;
};

struct Mp4AudioEditFacts {
    uint32_t timeScale;
    uint64_t mediaDuration;  // track units
    uint64_t startMs;        // an empty stretch before the track, movie units
    uint32_t primingSamples;
    // Audio from the writer's own encoder: sourceSamples is what it took in.
    bool encoded;
    uint64_t sourceSamples;
    // As the video's presentFrom, in the library's clock ticks.
    uint64_t presentFromTicks;
};

std::vector<Mp4Edit> VideoEdits(const Mp4VideoEditFacts& facts, Mp4EditPlacement placement);
// The value of the muxers' "presentationStart" setting: whole ticks.
bool ReadPresentationStart(const char* value, uint64_t* ticks);
// A track's media time in its units for ticks of the library's clock.
uint64_t PresentationSkipUnits(uint64_t ticks, uint32_t timeScale);
std::vector<Mp4Edit> AudioEdits(const Mp4AudioEditFacts& facts, Mp4EditPlacement placement);

// Where the earliest picture of a track is shown: later than 0 when
// pictures are reordered.
class CFirstShown {
public:
    // A sample decoded at decodeTime and shown compositionOffset later.
    void Add(uint64_t decodeTime, int32_t compositionOffset);
    int64_t Value() const { return m_value; }

private:
    bool m_any = false;
    int64_t m_value = 0;
};

// Where the latest picture of a track ends being shown: a sample lasts until
// the next one is decoded, the last one until the end of the track.
class CLastShown {
public:
    // A sample decoded at decodeTime, after every sample added before it.
    void Add(uint64_t decodeTime, int32_t compositionOffset);
    int64_t End(uint64_t mediaDuration) const;

private:
    void Close(uint64_t endTime);

    bool m_pending = false;
    uint64_t m_decodeTime = 0;
    int32_t m_compositionOffset = 0;
    int64_t m_end = 0;
};

// What the audio frames tell about the encoder that made them: the priming
// samples of the first frame, and the samples it took in.
class CEncodedAudioCount {
public:
    void Add(const MuxFrame& frame);
    uint32_t PrimingSamples() const { return m_primingSamples; }
    bool Encoded() const { return m_encoded; }
    uint64_t SourceSamples() const { return m_sourceSamples; }

private:
    bool m_started = false;
    uint32_t m_primingSamples = 0;
    bool m_encoded = false;
    uint64_t m_sourceSamples = 0;
    uint32_t m_lastSourceSamples = 0;
};

#endif
