#include "mux/mp4/mp4_edits.h"

#include "media/clock.h"

std::vector<Mp4Edit> VideoEdits(const Mp4VideoEditFacts& facts, Mp4EditPlacement placement)
{
    // Pictures shown as they are decoded need no edit list.
    if (facts.timeScale == 0 || facts.sampleCount == 0 || facts.firstShown <= 0)
        return {};
    if (placement == MP4_EDITS_BEFORE_SAMPLES)
        return {{0, facts.firstShown}};
    return {{UnitsToMilliseconds(facts.mediaDuration, facts.timeScale), facts.firstShown}};
}

std::vector<Mp4Edit> AudioEdits(const Mp4AudioEditFacts& facts, Mp4EditPlacement placement)
{
    if (facts.timeScale == 0)
        return {};
    std::vector<Mp4Edit> edits;
    if (facts.startMs > 0)
        edits.push_back({facts.startMs, -1});
    if (placement == MP4_EDITS_BEFORE_SAMPLES) {
        // Neither the length nor the padding is known yet: the track plays
        // to its end, from after the priming.
        if (edits.empty() && facts.primingSamples == 0)
            return {};
        edits.push_back({0, static_cast<int64_t>(facts.primingSamples)});
        return edits;
    }
    const uint64_t media = facts.mediaDuration;
    const uint64_t from = facts.primingSamples < media ? facts.primingSamples : media;
    uint64_t length = media - from;
    if (facts.encoded && facts.sourceSamples < length)
        length = facts.sourceSamples;
    // Passed-through audio that starts with the video keeps no edit list.
    if ((edits.empty() && !facts.encoded && from == 0) || length == 0)
        return {};
    edits.push_back({UnitsToMilliseconds(length, facts.timeScale), static_cast<int64_t>(from)});
    return edits;
}

void CFirstShown::Add(uint64_t decodeTime, int32_t compositionOffset)
{
    const int64_t shown = static_cast<int64_t>(decodeTime) + compositionOffset;
    if (!m_any || shown < m_value)
        m_value = shown;
    m_any = true;
}

void CEncodedAudioCount::Add(const MuxFrame& frame)
{
    if (!m_started) {
        m_started = true;
        m_primingSamples = frame.primingSamples;
    }
    if (!(frame.flags & MUX_FRAME_ENCODED_AUDIO))
        return;
    if (!m_encoded) {
        m_encoded = true;
        m_lastSourceSamples = 0;
    }
    // The count wraps after a day of 48 kHz audio; its steps do not.
    m_sourceSamples += static_cast<uint32_t>(frame.sourceSamples - m_lastSourceSamples);
    m_lastSourceSamples = frame.sourceSamples;
}
