#pragma once
// The wizard's sequence calls the Console and the command runner through this thin
// layer, so that every step is followed by a polling point.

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
  pc::Bytes askLine(pc::BytesView prompt, Site site = Site::current()) {
    pc::Bytes answer = console_.askLine(prompt, site);
    poll();
    return answer;
  }
  pc::Bytes pollKey(Site site = Site::current()) {
    pc::Bytes key = console_.pollKey(site);
    poll();
    return key;
  }
  void runCommand(pc::BytesView line, Site site = Site::current()) {
    runner_.runCommand(line, site);
    poll();
  }

 private:
  Console& console_;
  CommandRunner& runner_;
  AbortKeyTrap& trap_;
};

}  // namespace backup
