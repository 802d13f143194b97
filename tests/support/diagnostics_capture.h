// The library's diagnostics collected in a test, in a log of their own, so
// that what earlier tests of the process reported does not hold them back.
#ifndef VINTREL_TESTS_SUPPORT_DIAGNOSTICS_CAPTURE_H
#define VINTREL_TESTS_SUPPORT_DIAGNOSTICS_CAPTURE_H

#include <string>

#include "media/diagnostics.h"

namespace vtest {

class DiagnosticsCapture {
public:
    DiagnosticsCapture();
    // Gives diagnostics back to stderr.
    ~DiagnosticsCapture();
    DiagnosticsCapture(const DiagnosticsCapture&) = delete;
    DiagnosticsCapture& operator=(const DiagnosticsCapture&) = delete;

    // Every text so far, each followed by a line end.
    const std::string& Text() const { return m_text; }

private:
    static void VT_CALL Collect(int32_t level, const char* text, void* user);

    std::string m_text;
    CDiagnosticLog m_log;
    CDiagnosticScope m_scope;
};

}  // namespace vtest

#endif
