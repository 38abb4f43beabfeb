#pragma once
// The wizard's sequence calls the Console and the command runner through this thin
// layer, so that every step is followed by a polling point: the console operations
// and commands, the assignments to the session's fields, and the wizard's own
// routines.

#include <functional>
#include <utility>

#include "backup/AbortKeyTrap.h"
#include "backup/CommandRunner.h"
#include "backup/Console.h"
#include "backup/Site.h"

namespace backup {

class Steps {
 public:
  Steps(Console& console, CommandRunner& runner, AbortKeyTrap& trap)
      : console_(console), runner_(runner), trap_(trap) {}

  // A polling point: the keyboard layer's requests, then the abort key.
  void poll() {
    console_.serviceKeyRequests();
    trap_.pollTraps();
  }

  // Arms the abort key; the first polling point follows at once.
  void armAbortKey(std::function<void()> handler) {
    trap_.armAbortKey(std::move(handler));
    poll();
  }
  // An assignment step: field := value.
  template <class Field, class Value>
  void set(Field& field, Value&& value) {
    field = std::forward<Value>(value);
    poll();
  }
  // A routine of the wizard's own, with the polling point after its return.
  template <class Routine, class... Args>
  void call(Routine&& routine, Args&&... args) {
    std::invoke(std::forward<Routine>(routine), std::forward<Args>(args)...);
    poll();
  }

  void setColor(int n, Site site = Site::current()) {
    console_.setColor(n, site);
    poll();
  }
  void locate(int row, int column, Site site = Site::current()) {
    console_.locate(row, column, site);
    poll();
  }
  void clearScreen() {
    console_.clearScreen();
    poll();
  }
  void printText(pc::BytesView s, Site site = Site::current()) {
    console_.printText(s, site);
    poll();
  }
  void printLine(pc::BytesView s, Site site = Site::current()) {
    console_.printLine(s, site);
    poll();
  }
  // The answer is stored before the polling point, so that an abort dialogue run
  // there can overwrite it (its N then counts as the answer).
  void askLine(pc::Bytes& into, pc::BytesView prompt, Site site = Site::current()) {
    into = console_.askLine(prompt, site);
    poll();
  }
  pc::Bytes pollKey(Site site = Site::current()) {
    pc::Bytes key = console_.pollKey(site);
    poll();
    return key;
  }
  void runCommand(pc::BytesView line, Site site = Site::current()) {
    runner_.runCommand(line, site);
    notEntered_.clear();
    poll();
  }
  // A command that enters the directory the next commands of the step work in.
  void enterDirectory(pc::BytesView line, Site site = Site::current()) {
    runner_.runCommand(line, site);
    notEntered_ = runner_.lastFailed() ? pc::Bytes(line) : pc::Bytes();
    poll();
  }
  // A command of the step that works in the directory enterDirectory entered: when
  // that failed, it is not run (it would work on the directory left current, the
  // wrong one) and is listed as not run.
  void runInside(pc::BytesView line, Site site = Site::current()) {
    if (notEntered_.empty()) {
      runner_.runCommand(line, site);
    } else {
      runner_.noteNotRun(line, notEntered_);
    }
    poll();
  }

 private:
  pc::Bytes notEntered_;  // the enter command of the step in progress, when it failed
  Console& console_;
  CommandRunner& runner_;
  AbortKeyTrap& trap_;
};

}  // namespace backup
