#pragma once
// How the terminal is lent to a child process and taken back afterwards.

namespace dosexec {

class ChildTerminal {
 public:
  virtual ~ChildTerminal() = default;
  // The terminal goes to the child: the sysop's own settings, everything written so
  // far flushed, the cursor shown (underline) at the display's cursor position.
  virtual void handOverToChild() = 0;
  // The terminal comes back: raw mode again, whatever the child left unread decoded
  // through the key handler installed at this moment, and the display's cursor read
  // back from the terminal (with a fallback when it does not answer).
  virtual void takeBackFromChild() = 0;
};

}  // namespace dosexec
