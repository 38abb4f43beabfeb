#pragma once
// The pseudo-terminal the programs' children run on: opened once and kept, both
// sides. Keeping the slave open means reading the master never meets the end of
// the child (its end comes from waiting for it), and what a child left unread can
// still be read back from the slave afterwards.

#include <termios.h>

#include <string>

#include "host/Geometry.h"
#include "hostio/Fd.h"

namespace pc::host {

class ChildPty {
 public:
  // Opens a new pseudo-terminal of size. Throws std::system_error when the system
  // has none to give.
  explicit ChildPty(Geometry size);

  // Before a child: its settings and size on its terminal. Nothing is left in it
  // from the last child: the relay drained its output and took back its keys.
  void prepare(const termios& settings);
  // The child's settings as it left them.
  termios settings() const;
  // After a child: everything it left unread, in the order typed (the line being
  // edited in canonical mode too), taken out of the terminal.
  std::string takeUnread();

  int master() const { return master_.get(); }
  const std::string& slavePath() const { return slavePath_; }

 private:
  hostio::Fd master_;
  hostio::Fd slave_;
  std::string slavePath_;
  Geometry size_;
};

// The sysop's settings as a child's terminal takes them: DOS has no job control, so
// the suspend characters are keys like any other.
termios childSettingsFrom(const termios& sysop);

}  // namespace pc::host
