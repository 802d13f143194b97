/*
 * Runs a frame through the picture analysis with printed text captured, and returns both so tests
 * can compare them.
 */
#include "h264_builders.h"

#include "support/diagnostics_capture.h"

namespace h264test {

Outcome Analyse(H264Stream* stream, const Bytes& frame)
{
    Outcome outcome;
    H264Frame input{frame.data(), static_cast<uint32_t>(frame.size())};
    vtest::DiagnosticsCapture diagnostics;
    outcome.rc = H264_Stream_GetPictureInfo(stream, &input, &outcome.info);
    outcome.output = diagnostics.Text();
    return outcome;
}

}  // namespace h264test
