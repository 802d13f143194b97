// The readers' answers kept by the bytes they read: every check that asks a
// reader the same question about the same bytes (the checks of one output,
// the sanitizer and normal passes, which write the same bytes) gets the
// answer of one run of the reader.
#ifndef VINTREL_TESTS_SUPPORT_READER_CACHE_H
#define VINTREL_TESTS_SUPPORT_READER_CACHE_H

#include <string>

namespace vtest {

struct ReaderAnswer {
    int status = -1;     // the command's exit status
    std::string output;  // its standard output and error
    std::string errors;  // what it wrote to {errors}
};

// Runs command, in which {} stands for the quoted path and {errors} for a
// file of this process whose text becomes the answer's errors (so that a
// reader's messages can be kept apart from its output), unless the program
// `tool` has answered it before for a file with the same bytes; the answer
// names path wherever it named that file. Answers with exit status 0 are
// kept in $VT_READER_CACHE, else in the build's scratch folder, with the
// reader's size and time as part of their key.
ReaderAnswer AskReader(const std::string& tool, const std::string& command, const std::string& path);

}  // namespace vtest

#endif
