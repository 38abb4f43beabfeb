#pragma once
// The host's own tools that check what the backup wrote (unzip, the FAT utilities,
// FUSE), found along PATH and the system directories and run as processes.

#include <string>
#include <vector>

#include "tests/support/ProcessRun.h"

namespace backup::e2e {

// The program's path, or empty when it is not installed.
std::string hostTool(const std::string& name);

// Runs the tool (which must be installed) with args.
kvtest::ProcessResult runTool(const std::string& name, const std::vector<std::string>& args);

// Out and err of a result, for a failure message.
std::string outputOf(const kvtest::ProcessResult& result);

}  // namespace backup::e2e
