#pragma once
// A place in the viewer's work where a pending Ctrl-Break is acted upon.

namespace adview {

class PollingPoint {
 public:
  virtual ~PollingPoint() = default;
  // May end the program (and then does not return).
  virtual void reached() = 0;
};

}  // namespace adview
