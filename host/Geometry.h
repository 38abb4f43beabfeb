#pragma once
// The text screen's size on a terminal, and the smallest terminal the programs'
// layout fits; header-only, so that the launcher can check a terminal with it
// without the host library.

namespace pc::host {

struct Geometry {
  int columns = 80;
  int rows = 25;
  friend bool operator==(const Geometry&, const Geometry&) = default;
};

inline constexpr Geometry smallestTerminal{80, 24};

}  // namespace pc::host
