#pragma once
// The environment and program path a session's child is started with.

#include <string>
#include <vector>

#include "harness/SessionOptions.h"

namespace e2e {

// The child's environment as "NAME=value" entries, built as SessionOptions describes.
std::vector<std::string> childEnvironment(const SessionOptions& options);

// The value of name in environment, or "" when absent.
std::string environmentValue(const std::vector<std::string>& environment, const std::string& name);

// program itself when it holds a '/', otherwise the first executable file of that
// name along path (colon-separated, as execvp searches it); "" when there is none.
std::string findProgram(const std::string& program, const std::string& path);

}  // namespace e2e
