/*
 * Builds a text report of where one screen departs from another, empty when nothing does. A size
 * check comes first, since Screen::cell throws outside its range; then expected's cells are walked
 * row by row, and last the two cursors are compared. Extra rows and columns of a larger actual are
 * not looked at.
 */
#include "harness/ScreenComparison.h"

namespace e2e {

namespace {

constexpr int kLightGrey = 7;
constexpr int kBlack = 0;
constexpr int kListed = 5;

// kOtherColour passes through unchanged, so -2 never equals light grey 7, while an unset
// foreground of -1 does.
int shown(int colour, int asDefault) {
  return colour == kDefaultColour ? asDefault : colour;
}

bool sameCell(const Cell& e, const Cell& a) {
  return e.chars == a.chars && shown(e.foreground, kLightGrey) == shown(a.foreground, kLightGrey) &&
         shown(e.background, kBlack) == shown(a.background, kBlack) && e.blink == a.blink &&
         e.bold == a.bold;
}

}  // namespace

std::string screenDifferences(const Screen& expected, const Screen& actual) {
  if (actual.rows() < expected.rows() || actual.cols() < expected.cols()) {
    return "the screen is " + std::to_string(actual.rows()) + "x" + std::to_string(actual.cols()) +
           ", not at least " + std::to_string(expected.rows()) + "x" +
           std::to_string(expected.cols()) + "\n";
  }
  std::string listed;
  int count = 0;
  for (int r = 1; r <= expected.rows(); ++r) {
    for (int c = 1; c <= expected.cols(); ++c) {
      if (sameCell(expected.cell(r, c), actual.cell(r, c))) continue;
      // Counting goes on past kListed: with 8 differing cells the report says 8 and lists 5.
      if (++count <= kListed) listed += " (" + std::to_string(r) + "," + std::to_string(c) + ")";
    }
  }
  std::string out;
  if (count > 0) out = std::to_string(count) + " cells differ:" + listed + "\n";
  // Where a hidden cursor stands does not show.
  const Cursor& e = expected.cursor();
  const Cursor& a = actual.cursor();
  if (e.visible != a.visible) {
    out += std::string("the cursor is ") + (a.visible ? "shown" : "hidden") + "\n";
  } else if (e.visible && (e.row != a.row || e.col != a.col)) {
    out += "the cursor is at (" + std::to_string(a.row) + "," + std::to_string(a.col) + "), not (" +
           std::to_string(e.row) + "," + std::to_string(e.col) + ")\n";
  }
  return out;
}

}  // namespace e2e
