#include "host/TerminalModes.h"

#include <cerrno>
#include <system_error>

#include "host/SignalGuard.h"

namespace pc::host {
namespace {

void apply(int fd, int when, const termios& t) {
  while (tcsetattr(fd, when, &t) != 0 && errno == EINTR) {
  }
}

}  // namespace

termios rawModeFrom(const termios& sysop) {
  termios t = sysop;
  t.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO | ECHONL | ISIG | IEXTEN));
  t.c_iflag &= static_cast<tcflag_t>(~(IXON | IXOFF | ICRNL | INLCR | IGNCR | ISTRIP | BRKINT));
  t.c_oflag &= static_cast<tcflag_t>(~OPOST);
  t.c_cc[VMIN] = 0;
  t.c_cc[VTIME] = 0;
  return t;
}

TerminalModes::TerminalModes(int fd) : fd_(fd) {
  if (tcgetattr(fd, &saved_) != 0) {
    throw std::system_error(errno, std::generic_category(), "terminal settings");
  }
}

TerminalModes::~TerminalModes() {
  restore();
}

void TerminalModes::enterRaw() {
  const SignalsHeld held({SIGTSTP});
  // Noted first: a fatal signal before the change puts back what is in force anyway.
  markTerminalRaw(true);
  // TCSANOW: typed-ahead input is kept for the program.
  apply(fd_, TCSANOW, rawModeFrom(saved_));
  raw_ = true;
}

void TerminalModes::reapply() {
  if (raw_) enterRaw();
}

void TerminalModes::restore() {
  if (!raw_) return;
  const SignalsHeld held({SIGTSTP, SIGTTOU});
  apply(fd_, TCSADRAIN, saved_);
  markTerminalRaw(false);
  raw_ = false;
}

}  // namespace pc::host
