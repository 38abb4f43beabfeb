#pragma once
// The ad viewer: shows BBS_AD.TXT line by line with a pause after each line and
// waits for Enter. Ends through Dos::terminate: 0 after Enter, 255 after Ctrl-Break,
// otherwise the error number of the failed file step.

#include "pc/Machine.h"

namespace adview {

int run(pc::Machine& machine);

}  // namespace adview
