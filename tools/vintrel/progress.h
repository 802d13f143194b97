// The one-line progress display and the closing summary of a conversion.
#ifndef VINTREL_TOOLS_PROGRESS_H
#define VINTREL_TOOLS_PROGRESS_H

#include <chrono>
#include <cstdint>

#include "vintrel/vintrel.h"

class Progress {
public:
    explicit Progress(bool enabled);
    // Redraws at most a few times a second.
    void Update(uint64_t bytesRead, uint64_t totalBytes, const VT_Stats& stats);
    // Ends the progress line.
    void Finish();
    double ElapsedSeconds() const;

private:
    bool m_enabled;
    bool m_drawn = false;
    // Warning lines shown when the line was last drawn: a later one took its place.
    uint64_t m_warningsAtDraw = 0;
    std::chrono::steady_clock::time_point m_start;
    std::chrono::steady_clock::time_point m_lastDraw;
};

#endif
