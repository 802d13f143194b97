// The library's diagnostics on the tool's stderr, as warnings.
#ifndef VINTREL_TOOLS_LIBRARY_WARNINGS_H
#define VINTREL_TOOLS_LIBRARY_WARNINGS_H

#include <cstdint>

#include "media/diagnostics.h"

// Conversions: the shared library's diagnostics become "vintrel: warning:"
// lines, or are dropped when quiet. clearLine: the progress line is drawn
// on a terminal, and a warning takes its place until the next redraw.
void ShowConversionWarnings(bool quiet, bool clearLine);

// Probing: the same for the parser library that the tool links itself, for
// the lifetime of the object; the repetitions are counted over the whole
// probe and summed up at its end.
class ProbeWarnings {
public:
    ProbeWarnings();
    ~ProbeWarnings();
    ProbeWarnings(const ProbeWarnings&) = delete;
    ProbeWarnings& operator=(const ProbeWarnings&) = delete;

private:
    CDiagnosticLog m_log;
    CDiagnosticScope m_scope;
};

#endif
