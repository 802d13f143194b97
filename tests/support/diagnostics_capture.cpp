/*
 * Registers the object itself as the sink's user pointer, so it must stay at one address until the
 * destructor clears the sink.
 */
#include "support/diagnostics_capture.h"

namespace vtest {

DiagnosticsCapture::DiagnosticsCapture() : m_scope(&m_log)
{
    SetDiagnosticSink(Collect, this);
}

DiagnosticsCapture::~DiagnosticsCapture()
{
    SetDiagnosticSink(nullptr, nullptr);
}

void VT_CALL DiagnosticsCapture::Collect(int32_t, const char* text, void* user)
{
    std::string& collected = static_cast<DiagnosticsCapture*>(user)->m_text;
    collected += text;
    collected += '\n';
}

}  // namespace vtest
