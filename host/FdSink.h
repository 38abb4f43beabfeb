#pragma once
// A terminal sink over a file descriptor (the controlling terminal).

#include "host/TerminalSink.h"

namespace pc::host {

class FdSink : public TerminalSink {
 public:
  explicit FdSink(int fd);
  // A terminal that no longer takes output is not an error the programs could act
  // on: what it refuses is lost.
  void write(std::string_view bytes) override;

 private:
  int fd_;
  bool mayRaiseSigpipe_;  // a terminal never does: its writes need no signal juggling
};

}  // namespace pc::host
