// The one-line progress display and the closing summary of a conversion.
#ifndef VINTREL_TOOLS_PROGRESS_H
#define VINTREL_TOOLS_PROGRESS_H

#include <chrono>
#include <cstdint>
#include <string>

#include "vintrel/vintrel.h"

class Progress {
public:
    explicit Progress(bool enabled);
    // Redraws at most a few times a second.
    void Update(uint64_t bytesRead, uint64_t totalBytes, const VT_Stats& stats);
    // Draws the state at the end once more, so that the line shows where the
    // conversion ended (100 % for a whole input of known size), and ends it;
    // after a warning that took the line's place, on a line of its own.
    void Finish(uint64_t bytesRead, uint64_t totalBytes, const VT_Stats& stats);
    double ElapsedSeconds() const;

private:
    void Draw(uint64_t bytesRead, uint64_t totalBytes, const VT_Stats& stats);

    bool m_enabled;
    bool m_drawn = false;
    std::chrono::steady_clock::time_point m_start;
    std::chrono::steady_clock::time_point m_lastDraw;
};

// Media time as H:MM:SS.s.
std::string MediaTimeText(uint32_t milliseconds);

#endif
