#include "backup/Wizard.h"
#include "pc/host/HostMachine.h"

int main() {
  return pc::host::runOnHost(backup::run);
}
