#pragma once
// Where FatalReport's text starts: the Console's printing position.

namespace backup {

class ReportCursor {
 public:
  virtual ~ReportCursor() = default;

  // Moves the hardware cursor to the printing position, where system output starts.
  virtual void placeCursorAtPosition() = 0;
};

}  // namespace backup
