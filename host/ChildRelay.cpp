#include "host/ChildRelay.h"

#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string_view>

#include "host/InputWait.h"
#include "host/SignalGuard.h"

namespace pc::host {
namespace {

// The length of a device-attributes reply (ESC [ ? or > parameters c) at the start of
// bytes, or 0: some terminals send one right after a report.
std::size_t deviceAttributesAt(std::string_view bytes) {
  if (bytes.size() < 4 || bytes.substr(0, 2) != "\x1b[" || (bytes[2] != '?' && bytes[2] != '>')) {
    return 0;
  }
  for (std::size_t i = 3; i < bytes.size(); ++i) {
    if (bytes[i] == 'c') return i + 1;
    if ((bytes[i] < '0' || bytes[i] > '9') && bytes[i] != ';') return 0;
  }
  return 0;
}

// Where a whole cursor position report (ESC [ row ; column R), with a
// device-attributes reply right after it, starts in bytes, or npos; length gets its
// length.
std::size_t cursorReportIn(std::string_view bytes, std::size_t& length) {
  for (std::size_t start = bytes.find("\x1b["); start != std::string_view::npos;
       start = bytes.find("\x1b[", start + 1)) {
    std::size_t i = start + 2;
    int fields = 0;
    for (;;) {
      const std::size_t digits = i;
      while (i < bytes.size() && bytes[i] >= '0' && bytes[i] <= '9') ++i;
      if (i == digits || i >= bytes.size()) break;
      ++fields;
      if (bytes[i] == ';' && fields == 1) {
        ++i;
        continue;
      }
      if (bytes[i] == 'R' && fields == 2) {
        length = i + 1 - start + deviceAttributesAt(bytes.substr(i + 1));
        return start;
      }
      break;
    }
  }
  return std::string_view::npos;
}

int openPidFd(pid_t child) {
#ifdef SYS_pidfd_open
  return static_cast<int>(::syscall(SYS_pidfd_open, child, 0));
#else
  (void)child;
  return -1;
#endif
}

}  // namespace

ChildRelay::ChildRelay(Parts parts, pid_t child, const termios& sysop, bool reportOwed)
    : parts_(parts),
      child_(child),
      pidFd_(openPidFd(child)),
      sysop_(sysop),
      reportOwed_(reportOwed) {}

ChildRelay::~ChildRelay() {
  if (pidFd_ >= 0) ::close(pidFd_);
}

bool ChildRelay::reap(int options) {
  if (ended_) return true;
  int status = 0;
  pid_t got = 0;
  do {
    got = ::waitpid(child_, &status, options);
  } while (got < 0 && errno == EINTR);
  if (got == 0) return false;  // still running
  ended_ = true;
  // Reaped elsewhere (SIGCHLD ignored): no status to tell.
  status_ = got == child_ ? status : 0;
  return true;
}

int ChildRelay::run() {
  while (!reap()) {
    pollfd fds[4] = {
        {hungUp_ ? -1 : parts_.terminal, POLLIN, 0},
        {parts_.pty.master(), static_cast<short>(POLLIN | (toChild_.empty() ? 0 : POLLOUT)), 0},
        {parts_.signals, POLLIN, 0},
        {pidFd_, POLLIN, 0},
    };
    // Without a process descriptor the child's end is looked for now and then.
    const int ready = ::poll(fds, 4, pidFd_ >= 0 ? -1 : 20);
    if (ready < 0 && errno != EINTR) {
      // Nothing can be relayed any more: the child is only waited for.
      reap(0);
      break;
    }
    if (ready <= 0) continue;
    if ((fds[1].revents & POLLIN) != 0) readOutput();
    if ((fds[0].revents & POLLIN) != 0) {
      readKeys(true);
    } else if ((fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
      hangUp();
    }
    if ((fds[1].revents & POLLOUT) != 0) writeKeys();
    if ((fds[2].revents & POLLIN) != 0) readSignals();
  }
  // The slave stays open here, so what the child wrote last is still to be read.
  readOutput();
  // Unless the child wrote, the model is still as seeded from the display.
  if (drawn_) parts_.model.drawnOn(parts_.display);
  return status_;
}

void ChildRelay::readOutput() {
  char buffer[16384];
  bool any = false;
  for (;;) {
    const ssize_t n = ::read(parts_.pty.master(), buffer, sizeof buffer);
    if (n > 0) {
      parts_.model.feed(buffer, static_cast<std::size_t>(n));
      if (parts_.log != nullptr) parts_.log->commandOutput(buffer, static_cast<std::size_t>(n));
      any = true;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    break;
  }
  if (any) render();
}

void ChildRelay::render() {
  drawn_ = true;
  TerminalDisplay& display = parts_.display;
  const ScreenModel::Changes changes = parts_.model.takeChanges();
  for (const ScreenModel::Scroll& scroll : changes.scrolls) replay(scroll);
  for (int row = 1; row <= parts_.model.size().rows; ++row) {
    if (changes.rows[static_cast<std::size_t>(row - 1)]) drawRow(row, parts_.model.rowAt(row));
  }
  for (int i = 0; i < changes.bells; ++i) display.beep();
  display.moveCursor(parts_.model.cursor());
  display.setCursorShape(parts_.model.cursorVisible() ? CursorShape::Underline
                                                      : CursorShape::Hidden);
  display.flushOutput();
}

// The display scrolls as the child's terminal did. Rows that a scroll pushes off the
// top leave the real terminal as they left the model, each line the child wrote
// drawn once even when it came and went within one read: a row is drawn at the
// bottom as it scrolls in, as the one that leaves when the region has scrolled once
// more than its height; what is still on the screen at the end is drawn from the
// model after the scrolls.
void ChildRelay::replay(const ScreenModel::Scroll& scroll) {
  const std::size_t height = static_cast<std::size_t>(scroll.bottom - scroll.top + 1);
  const std::vector<std::vector<Cell>>& pushed = scroll.pushedOff;
  for (std::size_t step = 0; step < static_cast<std::size_t>(scroll.count); ++step) {
    // Drawn already unless the child changed it before it left.
    if (step < pushed.size()) drawRow(scroll.top, pushed[step]);
    parts_.display.scrollUp(scroll.top, scroll.bottom, 0x07);
    if (step + height < pushed.size()) drawRow(scroll.bottom, pushed[step + height]);
  }
}

// The cells of the row that the display does not show as given, in runs of one
// attribute. A run takes in a gap of up to three cells the display holds already,
// and the first cells of the row when no more than three come before it: writing
// them again costs no more than moving the cursor past them.
void ChildRelay::drawRow(int row, const std::vector<Cell>& cells) {
  constexpr int gapWritten = 3;
  TerminalDisplay& display = parts_.display;
  const ScreenModel& model = parts_.model;
  const int columns = std::min(static_cast<int>(cells.size()), display.columns());
  const auto cell = [&](int column) { return cells[static_cast<std::size_t>(column - 1)]; };
  const auto shown = [&](int column) {
    return cell(column) == model.asSeeded(display.cellAt({row, column}));
  };
  // Held by the display exactly so, in the run's attribute.
  const auto held = [&](int column, Attribute attribute) {
    return cell(column).attribute == attribute && display.cellAt({row, column}) == cell(column);
  };
  int column = 1;
  while (column <= columns) {
    if (shown(column)) {
      ++column;
      continue;
    }
    const Attribute attribute = cell(column).attribute;
    int first = column;
    while (first > 1 && column - 1 <= gapWritten && held(first - 1, attribute)) --first;
    if (first != 1) first = column;
    int last = column;  // the run's last cell that the display does not show
    for (int next = column + 1;
         next <= columns && next - last <= gapWritten + 1 && cell(next).attribute == attribute;
         ++next) {
      if (!shown(next)) {
        last = next;
      } else if (!held(next, attribute)) {
        break;  // shown alike, held otherwise: left as the display holds it
      }
    }
    Bytes run;
    for (int c = first; c <= last; ++c) run += static_cast<char>(cell(c).character);
    display.write({row, first}, run, attribute);
    column = last + 1;
  }
}

void ChildRelay::readKeys(bool readable) {
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(parts_.terminal, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
    // Readable with nothing to read, or an error: the terminal has gone.
    if (n <= 0) {
      if (n < 0 || readable) hangUp();
      break;
    }
    std::string keys(buffer, static_cast<std::size_t>(n));
    std::size_t length = 0;
    if (reportOwed_) {
      const std::size_t at = cursorReportIn(keys, length);
      if (at != std::string::npos) {
        keys.erase(at, length);
        reportOwed_ = false;
        reportArrived_ = true;
      }
    }
    const cc_t interrupt = sysop_.c_cc[VINTR];
    if ((sysop_.c_lflag & ISIG) != 0 && interrupt != _POSIX_VDISABLE &&
        keys.find(static_cast<char>(interrupt)) != std::string::npos) {
      breakSeen_ = true;
    }
    toChild_ += keys;
    readable = false;
  }
  writeKeys();
}

void ChildRelay::writeKeys() {
  while (!toChild_.empty()) {
    const ssize_t n = ::write(parts_.pty.master(), toChild_.data(), toChild_.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // full: written when it has room
    keysSent_ = true;
    toChild_.erase(0, static_cast<std::size_t>(n));
  }
}

// The host's Ctrl-Break (SIGINT to the program) goes to the child as its terminal's
// interrupt key would.
void ChildRelay::interruptChild() {
  breakSeen_ = true;
  const termios settings = parts_.pty.settings();
  const cc_t interrupt = settings.c_cc[VINTR];
  if ((settings.c_lflag & ISIG) != 0 && interrupt != _POSIX_VDISABLE) {
    toChild_ += static_cast<char>(interrupt);
    writeKeys();
  } else {
    const pid_t group = ::tcgetpgrp(parts_.pty.master());
    ::kill(group > 0 ? -group : -child_, SIGINT);
  }
}

void ChildRelay::readSignals() {
  char buffer[64];
  for (;;) {
    const ssize_t n = ::read(parts_.signals, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    for (ssize_t i = 0; i < n; ++i) {
      if (buffer[i] == 'b') interruptChild();
    }
  }
  if (repaintIfDisturbed(parts_.display, &parts_.modes, parts_.terminal)) {
    parts_.display.flushOutput();
  }
}

// The real terminal has gone: the child's session is hung up as a terminal's would be.
void ChildRelay::hangUp() {
  if (hungUp_) return;
  hungUp_ = true;
  ::kill(-child_, SIGHUP);
  ::kill(-child_, SIGCONT);
}

}  // namespace pc::host
