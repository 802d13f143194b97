/*
 * Turns library diagnostics into stderr lines through one shared callback, installed either until
 * replaced or for an object's lifetime.
 */
#include "library_warnings.h"

#include <cstdio>

#include "vintrel/vintrel.h"

namespace {

bool g_clearLine = false;

void VT_CALL PrintWarning(int32_t, const char* text, void*)
{
    std::fprintf(stderr, "%svintrel: warning: %s\n", g_clearLine ? "\r\033[K" : "", text);
}

void VT_CALL DropWarning(int32_t, const char*, void*) {}

}  // namespace

void ShowConversionWarnings(bool quiet, bool clearLine)
{
    g_clearLine = clearLine;
    VT_SetLogCallback(quiet ? DropWarning : PrintWarning, nullptr);
}

ProbeWarnings::ProbeWarnings() : m_scope(&m_log)
{
    SetDiagnosticSink(PrintWarning, nullptr);
}

ProbeWarnings::~ProbeWarnings()
{
    // Flushed while the sink is still set, so that the summed-up repetitions reach PrintWarning.
    m_log.Flush();
    SetDiagnosticSink(nullptr, nullptr);
}
