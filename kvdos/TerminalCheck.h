#pragma once
// What the launcher checks about the terminal before it starts a program.

#include <string>

namespace kvdos {

// Throws LaunchError when there is no controlling terminal or it is smaller than
// the programs' host accepts (pc::host::smallestTerminal). A terminal that reports
// no size passes, as it does there.
void checkTerminal(const std::string& program);

}  // namespace kvdos
