// The host's choice of where the library's diagnostics go.
#include "media/diagnostics.h"
#include "vintrel/vintrel.h"

// The host receives the diagnostics' own levels.
static_assert(int32_t{VT_LOG_ERROR} == int32_t{DIAGNOSTIC_ERROR}, "error level");
static_assert(int32_t{VT_LOG_WARNING} == int32_t{DIAGNOSTIC_WARNING}, "warning level");

extern "C" {

VT_API int32_t VT_CALL VT_SetLogCallback(VT_LogCallback callback, void* user)
{
    SetDiagnosticSink(callback, user);
    return VT_OK;
}

}  // extern "C"
