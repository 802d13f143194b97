/*
 * Turns what is known about a track into its edit list, and gathers some of those facts sample by
 * sample. The counters are fed in decoding order as frames arrive; their results go into
 * VideoEdits or AudioEdits with the track's duration and time scale. An edit pairs a length in
 * milliseconds with a start in track units. An empty list leaves the track unedited.
 */
#include "mux/mp4/mp4_edits.h"

#include <cerrno>
#include <cstdlib>

#include "media/clock.h"

std::vector<Mp4Edit> VideoEdits(const Mp4VideoEditFacts& facts, Mp4EditPlacement placement)
{
    // Pictures shown as they are decoded need no edit list.
    const int64_t from = facts.firstShown + static_cast<int64_t>(facts.presentFrom);
    if (facts.timeScale == 0 || facts.sampleCount == 0 || from <= 0)
        return {};
    if (placement == MP4_EDITS_BEFORE_SAMPLES)
        return {{0, from}};
    // With firstShown 6000, mediaDuration 90000 and presentFrom 0, the edit starts at 6000 and
    // lasts 90000 units.
    int64_t end = facts.firstShown + static_cast<int64_t>(facts.mediaDuration);
    if (facts.lastShownEnd > end)
        end = facts.lastShownEnd;
    const uint64_t shown = end > from ? static_cast<uint64_t>(end - from) : 0;
    return {{UnitsToMilliseconds(shown, facts.timeScale), from}};
}

bool ReadPresentationStart(const char* value, uint64_t* ticks)
{
    char* end = nullptr;
    errno = 0;
    const unsigned long long number = std::strtoull(value, &end, 10);
    // strtoull accepts a minus sign and wraps the number without an error, hence the check of the
    // first character; end == value means no digits.
    if (errno != 0 || end == value || *end != '\0' || value[0] == '-')
        return false;
    *ticks = number;
    return true;
}

uint64_t PresentationSkipUnits(uint64_t ticks, uint32_t timeScale)
{
    return ticks * timeScale / kClockRate;
}

std::vector<Mp4Edit> AudioEdits(const Mp4AudioEditFacts& facts, Mp4EditPlacement placement)
{
    if (facts.timeScale == 0)
        return {};
    // A later presentation start shortens the empty stretch before the
    // audio first, then leaves out audio as well, so it stays with the video.
    uint64_t startMs = facts.startMs;
    uint64_t skipped = 0;
    const uint64_t skipMs = facts.presentFromTicks * 1000 / kClockRate;
    // With startMs 500 and a skip of 200 ms, 300 ms stay empty. With 100 and 300, nothing stays
    // empty and 200 ms of audio are skipped: 9600 units at 48000.
    if (startMs >= skipMs) {
        startMs -= skipMs;
    } else {
        const uint64_t startTicks = facts.startMs * kClockRate / 1000;
        skipped = PresentationSkipUnits(facts.presentFromTicks - startTicks, facts.timeScale);
        startMs = 0;
    }
    std::vector<Mp4Edit> edits;
    if (startMs > 0)
        edits.push_back({startMs, -1});
    if (placement == MP4_EDITS_BEFORE_SAMPLES) {
        // Neither the length nor the padding is known yet: the track plays
        // to its end, from after the priming.
        if (edits.empty() && facts.primingSamples == 0 && skipped == 0)
            return {};
        edits.push_back({0, static_cast<int64_t>(facts.primingSamples + skipped)});
        return edits;
    }
    const uint64_t media = facts.mediaDuration;
    const uint64_t first = facts.primingSamples + skipped;
    const uint64_t from = first < media ? first : media;
    uint64_t length = media - from;
    // sourceSamples counts from after the priming, so skipped is added before comparing. With
    // mediaDuration 50176, priming 1024 and 48000 source samples, length drops from 49152 to
    // 48000.
    if (facts.encoded && facts.sourceSamples < length + skipped)
        length = facts.sourceSamples > skipped ? facts.sourceSamples - skipped : 0;
    // Passed-through audio that starts with the video keeps no edit list.
    if ((edits.empty() && !facts.encoded && from == 0) || length == 0)
        return {};
    edits.push_back({UnitsToMilliseconds(length, facts.timeScale), static_cast<int64_t>(from)});
    return edits;
}

void CFirstShown::Add(uint64_t decodeTime, int32_t compositionOffset)
{
    const int64_t shown = static_cast<int64_t>(decodeTime) + compositionOffset;
    // Without m_any the initial 0 would win over a first picture shown later.
    if (!m_any || shown < m_value)
        m_value = shown;
    m_any = true;
}

void CLastShown::Add(uint64_t decodeTime, int32_t compositionOffset)
{
    // The previous sample's end is known only now, and its fields are about to be overwritten.
    Close(decodeTime);
    m_pending = true;
    m_decodeTime = decodeTime;
    m_compositionOffset = compositionOffset;
}

void CLastShown::Close(uint64_t endTime)
{
    if (!m_pending)
        return;
    const uint64_t duration = endTime > m_decodeTime ? endTime - m_decodeTime : 0;
    const int64_t end = static_cast<int64_t>(m_decodeTime + duration) + m_compositionOffset;
    if (end > m_end)
        m_end = end;
}

int64_t CLastShown::End(uint64_t mediaDuration) const
{
    // Closing a copy keeps the last sample pending, so more samples can still be added.
    CLastShown closed = *this;
    closed.Close(mediaDuration);
    return closed.m_end;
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
    // A step from 0xFFFFFC00 to 0 adds 1024.
    m_lastSourceSamples = frame.sourceSamples;
}
