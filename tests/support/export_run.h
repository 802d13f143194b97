// Running the tool on the event recording the way the export tests do: the
// recording as a file, and one conversion with --json whose warnings are kept.
#ifndef VINTREL_TESTS_SUPPORT_EXPORT_RUN_H
#define VINTREL_TESTS_SUPPORT_EXPORT_RUN_H

#include <nlohmann/json.hpp>

#include <string>

namespace vtest {

// The event recording as a file in dir: the recorder's QRAV form, or
// ffmpeg's transport stream (made once, wherever dir is).
std::string EventInputPath(const std::string& dir, bool transport);

struct ToolRun {
    int code = -1;
    std::string messages;  // stderr
    nlohmann::json json;   // stdout, parsed; discarded when it is not JSON
};

// `cli convert -y --json ARGS`, its stderr kept in a file of dir.
ToolRun ConvertWithJson(const std::string& cli, const std::string& dir, const std::string& args);

}  // namespace vtest

#endif
