#pragma once
// Holds one signal off while a write that may raise it runs (SIGPIPE on a pipe
// nobody reads, SIGXFSZ beyond the file size limit): the write fails with its errno
// instead of the signal ending the program, and a signal raised meanwhile is taken
// off the pending set before the mask is put back. One already pending before stays.

#include <signal.h>

namespace pc::host {

class RaisedSignalHeld {
 public:
  explicit RaisedSignalHeld(int signal);
  ~RaisedSignalHeld();
  RaisedSignalHeld(const RaisedSignalHeld&) = delete;
  RaisedSignalHeld& operator=(const RaisedSignalHeld&) = delete;

 private:
  sigset_t only_;
  sigset_t previous_;
  int signal_;
  bool alreadyPending_ = false;
};

}  // namespace pc::host
