/*
 * Takes one viewer from start-up to end(), which does not return, so run() has no return
 * statement.
 */
#include "adview/Run.h"

#include "adview/AdViewer.h"

namespace adview {

int run(pc::Machine& machine) {
  AdViewer viewer(machine);
  viewer.setUpAndLoad();
  viewer.showLines();
  viewer.showPrompt();
  viewer.awaitEnter();
  viewer.end();
}

}  // namespace adview
