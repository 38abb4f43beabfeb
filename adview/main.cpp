/*
 * Passes the process arguments to runProgram and returns its status.
 */
#include "adview/ProgramEntry.h"

int main(int argc, char** argv) {
  return adview::runProgram(argc, argv);
}
