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
    std::vector<uint32_t> Add(uint32_t number, uint64_t durationUs);
    // No segment follows.
    void End() { m_ended = true; }
    // The wall-clock time at which the first segment starts, in milliseconds
    // since 1970 UTC: the first listed segment then carries its date, and
    // players show each moment's time.
    void SetProgramDateTime(int64_t utcMs) { m_startUtcMs = utcMs; }
    std::string Text() const;

    uint32_t TargetSeconds() const { return m_targetSeconds; }

private:
    struct Listed {
        uint32_t number;
        uint64_t durationMs;
        uint64_t durationUs;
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
    uint64_t m_droppedUs = 0;  // the media time of the segments out of the list
    int64_t m_startUtcMs = 0;  // 0: no date
    bool m_ended = false;
};

#endif
