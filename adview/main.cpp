#include "adview/Run.h"
#include "pc/host/HostMachine.h"

int main() {
  return pc::host::runOnHost(adview::run);
}
