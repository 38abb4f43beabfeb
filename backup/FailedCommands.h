#pragma once
// The command lines of a run that did not succeed, for the report at its end.

#include <vector>

#include "pc/Dos.h"
#include "pc/Types.h"

namespace backup {

class FailedCommands {
 public:
  // Notes line when returned says it failed. A line is kept once, with its first
  // failure, in the order lines first failed.
  void note(pc::BytesView line, const pc::ChildReturn& returned);
  // Notes line as not run because the command before it (cause) failed.
  void noteNotRun(pc::BytesView line, pc::BytesView cause);

  bool empty() const { return failures_.empty(); }
  // One text a line: "  CD\NOKV (exit status 1)", "  PKZIP MAIN.ZIP (killed by
  // signal 9)" or "  PKZIP LOGS.ZIP (not run: CD LOGS failed)".
  std::vector<pc::Bytes> report() const;

 private:
  struct Failure {
    pc::Bytes line;
    pc::ChildReturn returned;
    pc::Bytes notRunAfter;  // the failed command that kept it from running, if any
  };
  void add(pc::BytesView line, const pc::ChildReturn& returned, pc::BytesView notRunAfter);
  std::vector<Failure> failures_;
};

}  // namespace backup
