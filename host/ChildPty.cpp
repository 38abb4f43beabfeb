#include "host/ChildPty.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <iterator>
#include <system_error>

#include "hostio/ReadWrite.h"

namespace pc::host {
namespace {

[[noreturn]] void fail(const char* what) {
  throw std::system_error(errno, std::generic_category(), what);
}

bool sameSettings(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::equal(std::begin(a.c_cc), std::end(a.c_cc), b.c_cc) &&
         ::cfgetispeed(&a) == ::cfgetispeed(&b) && ::cfgetospeed(&a) == ::cfgetospeed(&b);
}

}  // namespace

termios childSettingsFrom(const termios& sysop) {
  termios settings = sysop;
  settings.c_cc[VSUSP] = _POSIX_VDISABLE;
#ifdef VDSUSP
  settings.c_cc[VDSUSP] = _POSIX_VDISABLE;
#endif
  return settings;
}

ChildPty::ChildPty(Geometry size) : size_(size) {
  // Non-blocking: the relay never waits on it, and a child that reads no keys
  // cannot stall the program's writes.
  master_ = hostio::Fd(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK));
  if (!master_.valid()) fail("pseudo-terminal");
  if (::grantpt(master_.get()) != 0 || ::unlockpt(master_.get()) != 0) fail("pseudo-terminal");
  char name[128];
  if (::ptsname_r(master_.get(), name, sizeof name) != 0) fail("pseudo-terminal name");
  slavePath_ = name;
  slave_ = hostio::Fd(::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK));
  if (!slave_.valid()) fail("pseudo-terminal slave");
}

void ChildPty::prepare(const termios& settings) {
  winsize ws{};
  ws.ws_row = static_cast<unsigned short>(size_.rows);
  ws.ws_col = static_cast<unsigned short>(size_.columns);
  ::ioctl(master_.get(), TIOCSWINSZ, &ws);
  // Set only when the last child left them otherwise. Nothing is left to flush: the
  // last child's output was drained and its unread keys taken back.
  termios now{};
  if (::tcgetattr(slave_.get(), &now) != 0 || !sameSettings(now, settings)) {
    ::tcsetattr(slave_.get(), TCSANOW, &settings);
  }
}

termios ChildPty::settings() const {
  termios settings{};
  ::tcgetattr(slave_.get(), &settings);
  return settings;
}

std::string ChildPty::takeUnread() {
  // Without canonical mode the line being edited is readable too; nothing waits.
  termios now = settings();
  termios reading = now;
  reading.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO | ECHONL | ISIG | IEXTEN));
  reading.c_cc[VMIN] = 0;
  reading.c_cc[VTIME] = 0;
  ::tcsetattr(slave_.get(), TCSANOW, &reading);
  std::string unread;
  char buffer[512];
  for (;;) {
    int error = 0;
    const std::size_t got = hostio::readUpTo(slave_.get(), buffer, sizeof buffer, error);
    unread.append(buffer, got);
    if (got < sizeof buffer) break;
  }
  ::tcsetattr(slave_.get(), TCSANOW, &now);
  return unread;
}

}  // namespace pc::host
