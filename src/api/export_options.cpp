/*
 * Checks the window and part length a host asks for, then builds the chain of writers that applies
 * them. Set takes one option at a time and keeps it only if the window so far can still hold
 * something. Wrap turns the result into a chain, so the options have to be set before it runs.
 * Ended and Files look into that chain through plain pointers.
 */
#include "api/export_options.h"

#include <cstring>

bool CExportOptions::Takes(const char* key)
{
    return std::strcmp(key, "start") == 0 || std::strcmp(key, "end") == 0 || std::strcmp(key, "duration") == 0 ||
           std::strcmp(key, "segment") == 0;
}

bool CExportOptions::Consistent(const CutWindow& window) const
{
    // An end and a length of the same window contradict each other.
    if (window.end.kind != TimeBound::TIME_NONE && window.durationTicks != 0)
        return false;
    // Bounds of different kinds, such as an offset and a date, have no common scale here, and a
    // missing bound leaves nothing to compare.
    if (window.start.kind != window.end.kind)
        return true;
    if (window.end.kind == TimeBound::TIME_OFFSET)
        return window.end.ticks > window.start.ticks;
    if (window.end.kind == TimeBound::TIME_CLOCK)
        return window.end.clockMs > window.start.clockMs;
    return true;
}

int32_t CExportOptions::Set(const char* key, const char* value, bool fileOutput)
{
    uint64_t ticks = 0;
    // Changed as a copy: with the end at 20 s, a start of 30 s is refused and the earlier window
    // stays in force.
    CutWindow window = m_window;
    if (std::strcmp(key, "segment") == 0) {
        // Parts are files: a host's callback gets one stream.
        if (!fileOutput || !ParseTimeOffset(value, &ticks) || ticks == 0)
            return VT_ERR_OPTION_VALUE;
        m_segmentTicks = ticks;
        return VT_OK;
    }
    if (std::strcmp(key, "duration") == 0) {
        if (!ParseTimeOffset(value, &ticks) || ticks == 0)
            return VT_ERR_OPTION_VALUE;
        window.durationTicks = ticks;
    } else if (!ParseTimeBound(value, std::strcmp(key, "start") == 0 ? &window.start : &window.end)) {
        return VT_ERR_OPTION_VALUE;
    }
    if (!Consistent(window))
        return VT_ERR_OPTION_VALUE;
    m_window = window;
    return VT_OK;
}

std::unique_ptr<CWriterBase> CExportOptions::Wrap(std::unique_ptr<CWriterBase> writer, uint32_t type,
                                                  const std::string& path, int32_t flag)
{
    if (m_segmentTicks != 0) {
        // The parts are made by writers of their own; the one opened for
        // the whole output writes nothing.
        auto segments = std::make_unique<CSegmentWriter>(type, path, flag, m_segmentTicks, m_writerSettings);
        m_segments = segments.get();
        writer = std::move(segments);
    }
    const bool cut = m_window.start.kind != TimeBound::TIME_NONE || m_window.end.kind != TimeBound::TIME_NONE ||
                     m_window.durationTicks != 0;
    if (cut) {
        // The cut goes outermost, so the splitter gets only frames the cut passes on, their
        // positions already counted from its origin.
        auto window = std::make_unique<CCutWriter>(std::move(writer), m_window);
        m_cut = window.get();
        writer = std::move(window);
    }
    return writer;
}
