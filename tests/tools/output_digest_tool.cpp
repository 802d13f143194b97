// The test-side half of scripts/output-digest.sh: writes the end-to-end input
// recordings, lists the output forms and masks creation times, so that the
// digest uses the same inputs and masks as the tests.
//
//   output_digest_tool inputs DIR      one file per input format and recording
//   output_digest_tool forms           "name extension file|stdout cli-arguments" per line
//   output_digest_tool mask FORM FILE  FILE with its creation times zeroed, on stdout
#include <cstdio>
#include <string>

#include "support/input_formats.h"
#include "support/output_forms.h"

namespace {

int WriteInputs(const std::string& dir)
{
    vtest::Run("mkdir -p " + vtest::Quote(dir));
    for (const vtest::InputFormat& format : vtest::ConvertedInputFormats()) {
        for (const vtest::Recording& recording : vtest::E2eRecordings()) {
            if (!format.carries(recording))
                continue;
            const vtest::BuiltInput input = vtest::MakeInput(format, recording);
            const std::string path = dir + "/" + format.name + "-" + recording.name + ".in";
            if (input.bytes.empty() || !vtest::WriteFile(path, input.bytes)) {
                std::fprintf(stderr, "cannot make %s\n", path.c_str());
                return 1;
            }
        }
    }
    return 0;
}

int ListForms()
{
    for (const vtest::OutputForm& form : vtest::OutputForms())
        std::printf("%s %s %s %s\n", form.name, form.extension, form.callback ? "stdout" : "file", form.cliArgs);
    return 0;
}

int Mask(const std::string& formName, const std::string& path)
{
    const vtest::OutputForm* form = vtest::FindOutputForm(formName);
    vtest::Bytes bytes;
    if (form == nullptr || !vtest::ReadFile(path, &bytes)) {
        std::fprintf(stderr, "cannot mask %s as %s\n", path.c_str(), formName.c_str());
        return 1;
    }
    const vtest::Bytes masked = vtest::MaskCreationTimes(bytes, *form);
    return std::fwrite(masked.data(), 1, masked.size(), stdout) == masked.size() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv)
{
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "inputs" && argc == 3)
        return WriteInputs(argv[2]);
    if (command == "forms" && argc == 2)
        return ListForms();
    if (command == "mask" && argc == 4)
        return Mask(argv[2], argv[3]);
    std::fprintf(stderr, "usage: output_digest_tool inputs DIR | forms | mask FORM FILE\n");
    return 2;
}
