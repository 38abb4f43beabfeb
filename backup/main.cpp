/*
 * Passes the command line unchanged to runProgram, whose result becomes the exit status.
 */
#include "backup/ProgramEntry.h"

int main(int argc, char** argv) {
  return backup::runProgram(argc, argv);
}
