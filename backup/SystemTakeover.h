#pragma once
// Owns what the wizard takes over from the system, and hands it back in the order
// the ending needs: the screen (video mode and cursor shape) and the keyboard hook,
// both kept by the Console, then Ctrl-Break checking, then the critical-error
// handler. Every end of the program goes through handBack().

#include "backup/HeldConsole.h"
#include "pc/Machine.h"

namespace backup {

class SystemTakeover {
 public:
  explicit SystemTakeover(pc::Machine& machine) : machine_(machine) {}
  SystemTakeover(const SystemTakeover&) = delete;
  SystemTakeover& operator=(const SystemTakeover&) = delete;

  // Pre: handler outlives this object, or handBack() has run first.
  void takeCriticalHandling(pc::CriticalErrorHandler& handler);
  // Notes the sysop's Ctrl-Break checking setting and turns checking off.
  void takeBreakChecking();
  // Around a command: the sysop's setting for the command, then noted anew (the
  // command may have changed it) and turned off again.
  void lendBreakChecking();
  void retakeBreakChecking();

  // The Console's screen and key hook, handed back first. Pre: console outlives
  // this object, or handBack() has run first.
  void attach(HeldConsole& console) { console_ = &console; }

  // Puts back everything taken so far; each part once.
  void handBack();

 private:
  pc::Machine& machine_;
  HeldConsole* console_ = nullptr;
  bool breakTaken_ = false;
  bool sysopBreakChecking_ = false;
  bool criticalTaken_ = false;
  pc::CriticalErrorHandler* systemCritical_ = nullptr;
};

}  // namespace backup
