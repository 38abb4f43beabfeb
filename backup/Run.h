#pragma once
// The backup wizard: start-up, the opening screen and questions, the disk clearing
// and the backup run; ends through FatalReport and never returns normally.

#include "pc/Machine.h"

namespace backup {

int run(pc::Machine& machine);

}  // namespace backup
