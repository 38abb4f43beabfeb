#include "host/HostTerminal.h"

#include <termios.h>
#include <unistd.h>

#include <system_error>

#include "host/ChildRelay.h"
#include "host/SignalGuard.h"

namespace pc::host {
namespace {

// Whether fd is the controlling terminal the program runs on (only that answers
// with the program's own session).
bool isControllingTerminal(int fd) {
  const pid_t session = ::tcgetsid(fd);
  return session != -1 && session == ::getsid(0);
}

}  // namespace

void HostTerminal::prepareOwnTerminal() {
  const Geometry screen{display_.columns(), display_.rows()};
  if (!pty_) pty_ = std::make_unique<ChildPty>(screen);
  if (!model_) model_ = std::make_unique<ScreenModel>(screen, setup_.charset);
  // The standard handles are the program's for its whole run: looked at once.
  if (!standardChecked_) {
    for (int fd = 0; fd < 3; ++fd) {
      standardOnTerminal_[static_cast<std::size_t>(fd)] = isControllingTerminal(fd);
    }
    standardChecked_ = true;
  }
}

dosexec::ChildRun HostTerminal::run(const dosexec::ChildCommand& command) {
  pump_.settle();
  try {
    prepareOwnTerminal();
  } catch (const std::system_error&) {
    // No pseudo-terminal to be had: the system lacks the resources to start it.
    return {pc::dosError::notEnoughMemory, 0, 0};
  }
  display_.flushOutput();
  model_->seed(display_);
  pty_->prepare(childSettingsFrom(modes_.saved()));
  const dosexec::ChildDevice device{pty_->slavePath(), standardOnTerminal_};
  const dosexec::ChildStarted started =
      dosexec::startChildOn(command.hostPath, command.arguments, command.hostDirectory, device);
  if (started.error != 0) return {started.error, 0, 0};

  setChildGroup(started.pid);
  ChildRelay relay({setup_.terminal, setup_.signals, display_, modes_, *model_, *pty_, setup_.log},
                   started.pid, modes_.saved(), pump_.owesReport());
  const int status = relay.run();
  setChildGroup(0);
  if (relay.reportArrived()) pump_.reportTakenElsewhere();

  if (relay.breakSeen()) pump_.deliverBreak();
  if (relay.keysSent() || !relay.unsent().empty()) {
    // What the child left unread was typed under its terminal's settings.
    const termios typedUnder = pty_->settings();
    pump_.feedTyped(pty_->takeUnread() + relay.unsent(), typedUnder);
  }
  return dosexec::childRunOf(status);
}

std::optional<Position> HostTerminal::readCursorAtStart() {
  display_.flushOutput();
  if (!cursorReports_) return std::nullopt;
  return pump_.queryCursor(sink_, startUpReportTimeout);
}

}  // namespace pc::host
