#include "progress.h"

#include <cstdio>

#include "library_warnings.h"

Progress::Progress(bool enabled)
    : m_enabled(enabled), m_start(std::chrono::steady_clock::now()), m_lastDraw(m_start)
{
}

double Progress::ElapsedSeconds() const
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - m_start).count();
}

void Progress::Update(uint64_t bytesRead, uint64_t totalBytes, const VT_Stats& stats)
{
    if (!m_enabled)
        return;
    auto now = std::chrono::steady_clock::now();
    if (m_drawn && now - m_lastDraw < std::chrono::milliseconds(200))
        return;
    m_lastDraw = now;
    m_drawn = true;
    double seconds = ElapsedSeconds();
    double rate = seconds > 0 ? bytesRead / 1e6 / seconds : 0.0;
    uint32_t frames = stats.videoFrames + stats.audioFrames + stats.dataFrames;
    if (totalBytes > 0)
        std::fprintf(stderr, "\r%5.1f%%  %7.1f MB/s  %u frames", 100.0 * bytesRead / totalBytes, rate, frames);
    else
        std::fprintf(stderr, "\r%7.1f MB/s  %u frames", rate, frames);
    std::fflush(stderr);
    m_warningsAtDraw = WarningLinesShown();
}

void Progress::Finish()
{
    // A warning after the last redraw cleared the line and ended with its own newline.
    if (m_drawn && WarningLinesShown() == m_warningsAtDraw)
        std::fprintf(stderr, "\n");
    m_drawn = false;
}
