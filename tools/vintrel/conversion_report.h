// What a conversion tells its user at the end: the summary line on stderr
// and the --json object, both read from the library's statistics by stream.
#ifndef VINTREL_TOOLS_CONVERSION_REPORT_H
#define VINTREL_TOOLS_CONVERSION_REPORT_H

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "vintrel/vintrel.h"

// The input format's name; empty while it is not recognised.
std::string InputFormatName(const VT_StatsEx& stats);

// The first video stream of the input of which nothing was written, or null
// when the input has no video or some of it was written.
const VT_StreamStats* UnwrittenVideo(const VT_StatsEx& stats);

// One line: the input format, every stream with its codec and what became
// of it, frames dropped by reason, output bytes, media time, elapsed time.
std::string SummaryLine(const VT_StatsEx& stats, double elapsedSeconds);

nlohmann::ordered_json ReportJson(const VT_StatsEx& stats, const std::vector<std::string>& outputs, int exitCode);

#endif
