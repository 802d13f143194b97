// The HLS playlist of a segmented fragmented MP4 output: the segments that
// are complete, with their real durations, as the text a player reads. An
// archive lists every segment (an EVENT playlist while it grows, VOD once it
// has ended); a live window lists the last few, and tells which older
// segments may be deleted: only those out of the list for a target duration,
// so that a player that read an earlier playlist can still fetch them.
#ifndef VINTREL_MUX_HLS_PLAYLIST_H
#define VINTREL_MUX_HLS_PLAYLIST_H

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

class CHlsPlaylist {
public:
    // name is the playlist's own name without its extension: the segments'
    // file names derive from it. listSize 0 keeps every segment.
    CHlsPlaylist(std::string name, uint64_t targetUs, uint32_t listSize);

    static std::string InitName(const std::string& name);
    static std::string SegmentName(const std::string& name, uint32_t number);

    // Lists a complete segment; returns the segments that are now deletable.
    // startUtcMs is the recorder's date of its first frame where known (0
    // otherwise): a date the durations so far do not lead to (a hole longer
    // than the media time keeps) gives the segment a date of its own.
    std::vector<uint32_t> Add(uint32_t number, uint64_t durationUs, int64_t startUtcMs = 0);
    // No segment follows.
    void End() { m_ended = true; }
    // The wall-clock time at which the first segment starts, in milliseconds
    // since 1970 UTC: the first listed segment then carries its date, and
    // players show each moment's time.
    void SetProgramDateTime(int64_t utcMs) { m_startUtcMs = utcMs; }

    // How far a segment's date may be from where the durations put it: the
    // recorders date their frames to the second.
    static constexpr int64_t kDateDriftMs = 2000;
    std::string Text() const;

    uint32_t TargetSeconds() const { return m_targetSeconds; }

private:
    struct Listed {
        uint32_t number;
        uint64_t durationMs;
        int64_t utcMs;  // where it starts on the wall clock; 0 without dates
        bool dated;     // its date does not follow from the segments before it
    };
    struct Dropped {
        uint32_t number;
        uint64_t droppedAtUs;  // media time when it left the list
    };

    std::string m_name;
    uint32_t m_listSize;
    // Never shrinks: a player may already hold a playlist with the larger value.
    uint32_t m_targetSeconds;
    std::deque<Listed> m_listed;
    std::deque<Dropped> m_dropped;
    uint32_t m_sequence = 1;  // the number of the first listed segment
    uint64_t m_nowUs = 0;     // the media time of all segments added so far
    // The wall-clock time of media time 0; moved on by a date the durations
    // do not lead to. 0: no dates.
    int64_t m_startUtcMs = 0;
    bool m_ended = false;
};

#endif
