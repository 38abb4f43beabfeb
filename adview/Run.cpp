#include "adview/Run.h"

#include "adview/AdViewer.h"

namespace adview {

int run(pc::Machine& machine) {
  AdViewer viewer(machine);
  viewer.setUpConsole();
  viewer.useBrightWhite();
  viewer.clearScreen();
  viewer.forgetLines();
  viewer.openAdFile();
  viewer.loadLines();
  viewer.closeAdFile();
  viewer.showLines();
  viewer.showPrompt();
  viewer.awaitEnter();
  viewer.end();
}

}  // namespace adview
