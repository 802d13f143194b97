// One conversion per input, output form and build: the suites that check an
// output in different ways (the readers, the fragment walk, the browser) each
// run in their own process, and all of them read the bytes of one conversion.
#ifndef VINTREL_TESTS_E2E_SHARED_CONVERSION_H
#define VINTREL_TESTS_E2E_SHARED_CONVERSION_H

#include <string>

#include "e2e_conversion.h"

namespace vtest {

// The input converted in kHostBlock blocks into a file of the form, written
// to path; the conversion is made by the first test that asks for it in this
// build of the library and the test program, and kept under the scratch
// folder for the others. Only conversions that opened, ended and closed
// without an error are kept: a failing one is made again by each test.
ConversionResult ConvertShared(const Bytes& input, const OutputForm& form, const std::string& path);

}  // namespace vtest

#endif
