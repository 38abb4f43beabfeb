#pragma once
// The terminal's output collected in a string; onWrite runs after each write (the
// sysop answering what has just appeared).

#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "host/TerminalSink.h"

namespace pc::host {

class StringSink : public TerminalSink {
 public:
  void write(std::string_view bytes) override {
    written += bytes;
    if (onWrite) onWrite();
  }
  std::string take() { return std::exchange(written, {}); }
  std::string written;
  std::function<void()> onWrite;
};

}  // namespace pc::host
