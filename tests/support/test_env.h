// Files, folders and external tools for tests: everything a test makes lives
// under the build folder.
#ifndef VINTREL_TESTS_SUPPORT_TEST_ENV_H
#define VINTREL_TESTS_SUPPORT_TEST_ENV_H

#include <cstdint>
#include <string>
#include <vector>

namespace vtest {

using Bytes = std::vector<uint8_t>;

// A folder under the build tree for this name, created on demand.
std::string ScratchDir(const std::string& name);
// Creates the folder and those above it that are missing.
void MakeDirs(const std::string& dir);

// Runs a shell command; stdout and stderr go to *output when given. Returns
// the command's exit status.
int Run(const std::string& command, std::string* output = nullptr);

// True when the program is on PATH.
bool HaveTool(const std::string& program);

bool ReadFile(const std::string& path, Bytes* out);
bool WriteFile(const std::string& path, const Bytes& bytes);

// Byte-building helpers for test inputs.
void Append(Bytes* to, const Bytes& bytes);
Bytes Concat(const std::vector<Bytes>& parts);
// The low `bytes` bytes of value, least significant first.
void PutLe(Bytes* out, uint64_t value, int bytes);

// Quotes a string for the shell.
std::string Quote(const std::string& text);

}  // namespace vtest

#endif
