/*
 * Turns printf-style messages into lines for a sink or stderr and thins out repeats on the way.
 * Diagnose hands its text to the log current on the thread, or else to a process-wide one; the log
 * passes the first kShownPerKind texts of a kind and counts the rest until Flush sums them up. The
 * mute count and the current log are kept per thread, while the sink is shared under a mutex.
 */
#include "media/diagnostics.h"

#include <cctype>
#include <cstdarg>
#include <cstdio>

namespace {

thread_local CDiagnosticLog* t_currentLog = nullptr;
thread_local uint32_t t_muted = 0;

struct SinkChoice {
    std::mutex mutex;
    DiagnosticSink sink = nullptr;
    void* user = nullptr;
};

SinkChoice& Sink()
{
    static SinkChoice choice;
    return choice;
}

// Never destroyed: a message may come while the process exits.
CDiagnosticLog& ProcessLog()
{
    static CDiagnosticLog* log = new CDiagnosticLog;
    return *log;
}

void Deliver(int32_t level, const std::string& text)
{
    DiagnosticSink sink;
    void* user;
    {
        // The pair is copied under the lock and called after it is released, so a sink may call
        // SetDiagnosticSink without deadlock. A delivery under way can therefore still use the old
        // sink and user just after a change.
        SinkChoice& choice = Sink();
        std::lock_guard<std::mutex> hold(choice.mutex);
        sink = choice.sink;
        user = choice.user;
    }
    if (sink)
        sink(level, text.c_str(), user);
    else
        std::fprintf(stderr, "vintrel: %s\n", text.c_str());
}

// The text with every run of digits as one '#'.
std::string KindOf(const std::string& text)
{
    // "lost 12 of 345" and "lost 7 of 9" both become "lost # of #" and so count as one kind.
    std::string kind;
    kind.reserve(text.size());
    for (char c : text) {
        const bool digit = std::isdigit(static_cast<unsigned char>(c)) != 0;
        if (!digit)
            kind += c;
        else if (kind.empty() || kind.back() != '#')
            kind += '#';
    }
    return kind;
}

}  // namespace

CDiagnosticMute::CDiagnosticMute()
{
    // A count rather than a flag, so that an inner mute ending does not lift the outer one.
    ++t_muted;
}

CDiagnosticMute::~CDiagnosticMute()
{
    --t_muted;
}

void Diagnose(int32_t level, const char* format, ...)
{
    if (t_muted > 0)
        return;
    char buffer[512];
    va_list args;
    va_start(args, format);
    // Longer messages are cut to 511 characters; only a negative result, a formatting error, drops
    // the message.
    const int length = std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    if (length < 0)
        return;
    std::string text(buffer);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    const size_t start = text.find_first_not_of("\r\n");
    text.erase(0, start == std::string::npos ? text.size() : start);
    CDiagnosticLog* log = t_currentLog ? t_currentLog : &ProcessLog();
    log->Report(level, text);
}

void SetDiagnosticSink(DiagnosticSink sink, void* user)
{
    SinkChoice& choice = Sink();
    std::lock_guard<std::mutex> hold(choice.mutex);
    choice.sink = sink;
    choice.user = user;
}

CDiagnosticLog::~CDiagnosticLog()
{
    Flush();
    // Only this thread's pointer is cleared; another thread must leave its scope on this log
    // before the log is destroyed.
    if (t_currentLog == this)
        t_currentLog = nullptr;
}

void CDiagnosticLog::Report(int32_t level, const std::string& text)
{
    {
        std::lock_guard<std::mutex> hold(m_mutex);
        // emplace inserts only for a new kind, with the index its entry is about to take in
        // m_kinds.
        auto found = m_index.emplace(KindOf(text), m_kinds.size());
        if (found.second)
            m_kinds.emplace_back();
        Kind& kind = m_kinds[found.first->second];
        if (++kind.seen > kShownPerKind) {
            // lastShown stays at the last delivered text, so one differing held text makes
            // heldSame false until the next Flush.
            kind.heldSame = kind.heldSame && text == kind.lastShown;
            ++kind.held;
            return;
        }
        kind.level = level;
        kind.lastShown = text;
    }
    Deliver(level, text);
}

void CDiagnosticLog::Flush()
{
    // Lines are gathered under the lock and delivered after it, so a sink that reports to this log
    // again does not deadlock.
    std::vector<std::pair<int32_t, std::string>> lines;
    {
        std::lock_guard<std::mutex> hold(m_mutex);
        for (Kind& kind : m_kinds) {
            if (kind.held == 0)
                continue;
            const std::string count = std::to_string(kind.held);
            const std::string times = kind.held == 1 ? " more time)" : " more times)";
            // Five held copies of the shown text give "(repeated 5 more times)", five differing
            // ones "(and 5 more like it)".
            lines.emplace_back(kind.level, kind.lastShown + (kind.heldSame ? " (repeated " + count + times
                                                                           : " (and " + count + " more like it)"));
            // seen is not reset, so later messages of this kind are still held and appear only in
            // the next summary.
            kind.held = 0;
            kind.heldSame = true;
        }
    }
    for (const auto& line : lines)
        Deliver(line.first, line.second);
}

CDiagnosticScope::CDiagnosticScope(CDiagnosticLog* log) : m_previous(t_currentLog)
{
    t_currentLog = log;
}

CDiagnosticScope::~CDiagnosticScope()
{
    // Scopes on a thread must end in reverse order of their creation, or a stale log becomes
    // current.
    t_currentLog = m_previous;
}
