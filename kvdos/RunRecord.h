#pragma once
// The file the program appends its record of the run to (KVDOS_LOG).

#include <optional>
#include <string>

namespace kvdos {

// The record file to give the program: --log FILE made absolute against
// currentDirectory when given, otherwise nothing (an inherited KVDOS_LOG is passed
// on as set). Either way the file is opened for appending once, created with mode
// 0600 (less the umask) when missing, so that a file that cannot take the record
// stops the launch. Throws LaunchError naming the option or the variable.
std::optional<std::string> runRecordFile(const std::optional<std::string>& option,
                                         const std::string& currentDirectory);

}  // namespace kvdos
