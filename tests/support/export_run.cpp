/*
 * Supplies the event recording as a file and runs the tool, returning its exit code, stderr and
 * parsed JSON together.
 */
#include "support/export_run.h"

#include <functional>
#include <set>

#include "support/event_recording.h"
#include "support/test_env.h"

namespace vtest {

std::string EventInputPath(const std::string& dir, bool transport)
{
    if (transport) {
        std::string path;
        EventTransportStream(&path);
        return path;
    }
    static std::set<std::string> written;
    const std::string path = dir + "/events.qrav";
    // Written once per path in a process, on the first request.
    if (written.insert(path).second)
        WriteFile(path, EventQrav());
    return path;
}

ToolRun ConvertWithJson(const std::string& cli, const std::string& dir, const std::string& args)
{
    ToolRun r;
    const std::string errPath = dir + "/stderr-" + std::to_string(std::hash<std::string>()(args)) + ".txt";
    std::string out;
    // stderr is redirected inside the braces, which keeps warnings out of the text parsed as JSON.
    r.code = Run("{ " + Quote(cli) + " convert -y --json " + args + " 2>" + Quote(errPath) + "; }", &out);
    Bytes err;
    ReadFile(errPath, &err);
    r.messages.assign(err.begin(), err.end());
    r.json = nlohmann::json::parse(out, nullptr, false);
    return r;
}

}  // namespace vtest
