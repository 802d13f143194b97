/*
 * Shows a conversion's state on one stderr line, which each redraw overwrites from a carriage
 * return. Update limits how often it is drawn, while Finish skips that limit and ends the line.
 */
#include "progress.h"

#include <cstdio>

Progress::Progress(bool enabled)
    : m_enabled(enabled), m_start(std::chrono::steady_clock::now()), m_lastDraw(m_start)
{
}

double Progress::ElapsedSeconds() const
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - m_start).count();
}

std::string MediaTimeText(uint32_t milliseconds)
{
    // Cut to tenths, not rounded: 3723456 ms gives 37234 tenths, printed as "1:02:03.4".
    const uint32_t tenths = milliseconds / 100;
    char text[32];
    std::snprintf(text, sizeof text, "%u:%02u:%02u.%u", tenths / 36000, tenths / 600 % 60, tenths / 10 % 60,
                  tenths % 10);
    return text;
}

void Progress::Update(uint64_t bytesRead, uint64_t totalBytes, const VT_Stats& stats)
{
    if (!m_enabled)
        return;
    auto now = std::chrono::steady_clock::now();
    // The first call draws at once, as m_drawn is still false; later ones wait 200 ms.
    if (m_drawn && now - m_lastDraw < std::chrono::milliseconds(200))
        return;
    m_lastDraw = now;
    Draw(bytesRead, totalBytes, stats);
}

void Progress::Draw(uint64_t bytesRead, uint64_t totalBytes, const VT_Stats& stats)
{
    m_drawn = true;
    double seconds = ElapsedSeconds();
    // Megabytes of 10^6 bytes, averaged since construction; 0 if no time has passed.
    double rate = seconds > 0 ? bytesRead / 1e6 / seconds : 0.0;
    uint32_t frames = stats.videoFrames + stats.audioFrames + stats.dataFrames;
    const std::string media = MediaTimeText(stats.outputMilliseconds);
    // Spaces at the end wipe what a longer earlier line left.
    if (totalBytes > 0)
        std::fprintf(stderr, "\r%5.1f%%  %s  %7.1f MB/s  %u frames   ", 100.0 * bytesRead / totalBytes, media.c_str(),
                     rate, frames);
    else
        std::fprintf(stderr, "\r%s  %7.1f MB/s  %u frames   ", media.c_str(), rate, frames);
    std::fflush(stderr);
}

void Progress::Finish(uint64_t bytesRead, uint64_t totalBytes, const VT_Stats& stats)
{
    if (!m_enabled)
        return;
    Draw(bytesRead, totalBytes, stats);
    std::fprintf(stderr, "\n");
    m_drawn = false;
}
