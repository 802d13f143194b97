// The library's one way of telling the user something. Every layer calls
// Diagnose; the text goes to the sink the host chose (stderr unless it chose
// one, never stdout, which belongs to the host and to streamed output), and
// a message that keeps coming is shown a few times per conversion and then
// only counted, so that a damaged stream cannot flood the host.
#ifndef VINTREL_MEDIA_DIAGNOSTICS_H
#define VINTREL_MEDIA_DIAGNOSTICS_H

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/platform.h"

enum DiagnosticLevel : int32_t {
    DIAGNOSTIC_ERROR = 1,    // the library itself failed: memory, a box of the wrong size
    DIAGNOSTIC_WARNING = 2,  // the input is damaged or unusual; the conversion goes on
};

// Receives one diagnostic: its level, the text without a line end (valid
// only during the call) and the pointer given with the sink.
typedef void(VT_CALL* DiagnosticSink)(int32_t level, const char* text, void* user);

// Formats one diagnostic and hands it to the current conversion's log. Line
// ends around the text are not part of it: the sink ends its lines itself.
void Diagnose(int32_t level, const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 2, 3)))
#endif
    ;

// Where diagnostics go from now on, for the whole process; a null sink
// restores the default, one line "vintrel: TEXT" each on stderr.
void SetDiagnosticSink(DiagnosticSink sink, void* user);

// The repetition counts of one conversion. Messages that differ only in
// their numbers are one kind ("Invalid profile: 35" and "Invalid profile: 36"),
// so a stream that damages every frame differently is held back as well.
class CDiagnosticLog {
public:
    static constexpr uint32_t kShownPerKind = 3;

    CDiagnosticLog() = default;
    // Reports what is still held back.
    ~CDiagnosticLog();
    CDiagnosticLog(const CDiagnosticLog&) = delete;
    CDiagnosticLog& operator=(const CDiagnosticLog&) = delete;

    // Delivers text unless its kind has been shown kShownPerKind times.
    void Report(int32_t level, const std::string& text);
    // Delivers, for each kind held back since the last flush, one line with
    // the last text shown and how many more came.
    void Flush();

private:
    struct Kind {
        int32_t level = DIAGNOSTIC_WARNING;
        std::string lastShown;
        uint32_t seen = 0;
        uint32_t held = 0;
        bool heldSame = true;  // every held text equals lastShown
    };

    std::mutex m_mutex;
    std::map<std::string, size_t> m_index;
    std::vector<Kind> m_kinds;  // in order of first appearance
};

// Makes log the current thread's log while an exported call runs, and puts
// the previous one back at its end. Outside any scope a process-wide log
// counts.
class CDiagnosticScope {
public:
    explicit CDiagnosticScope(CDiagnosticLog* log);
    ~CDiagnosticScope();
    CDiagnosticScope(const CDiagnosticScope&) = delete;
    CDiagnosticScope& operator=(const CDiagnosticScope&) = delete;

private:
    CDiagnosticLog* m_previous;
};

// Keeps the current thread's diagnostics unreported while it lives: for a
// second reading of bytes whose faults the first reading already reported.
class CDiagnosticMute {
public:
    CDiagnosticMute();
    ~CDiagnosticMute();
    CDiagnosticMute(const CDiagnosticMute&) = delete;
    CDiagnosticMute& operator=(const CDiagnosticMute&) = delete;
};

#endif
