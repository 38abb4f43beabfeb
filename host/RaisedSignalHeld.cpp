/*
 * Blocks a signal for the object's lifetime and, on destruction, consumes one that became pending
 * meanwhile before it restores the previous mask.
 */
#include "host/RaisedSignalHeld.h"

#include <pthread.h>

#include <cerrno>
#include <ctime>

namespace pc::host {
namespace {

bool pending(int signal) {
  sigset_t set;
  sigpending(&set);
  return sigismember(&set, signal) == 1;
}

}  // namespace

RaisedSignalHeld::RaisedSignalHeld(int signal) : signal_(signal) {
  sigemptyset(&only_);
  sigaddset(&only_, signal);
  alreadyPending_ = pending(signal);
  pthread_sigmask(SIG_BLOCK, &only_, &previous_);
}

RaisedSignalHeld::~RaisedSignalHeld() {
  if (!alreadyPending_ && pending(signal_)) {
    // The zero timeout makes this a poll, so it cannot hang when the signal is already gone.
    const timespec zero{0, 0};
    while (sigtimedwait(&only_, nullptr, &zero) < 0 && errno == EINTR) {
    }
  }
  pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
}

}  // namespace pc::host
