/*
 * Asks one question and repeats it until the answer parses. edit() takes key words from the
 * keyboard or from redirected standard input, feeds them to state_, and has show() redraw the
 * cells each key changed. Every screen position comes from cellOf(), which maps an answer index to
 * a cell relative to the origin noted when editing began. It may scroll the window and move that
 * origin, so a position computed earlier can be out of date after another call.
 */
#include "backup/LineEditor.h"

#include <algorithm>

#include "backup/AnswerParser.h"
#include "backup/EditScreen.h"
#include "backup/FailureCode.h"
#include "backup/FatalReport.h"
#include "pc/Keys.h"

namespace backup {

// Typed characters are drawn unless both standard input and output are redirected; the bell and
// the label line work either way.
LineEditor::LineEditor(EditScreen& screen, pc::Machine& machine, FatalReport& fatal,
                       const ConsoleStatus& status, const Site& site)
    : screen_(screen),
      machine_(machine),
      fatal_(fatal),
      status_(status),
      site_(site),
      echo_(status.inputIsConsole || status.outputIsConsole) {}

pc::Bytes LineEditor::ask(pc::BytesView prompt) {
  for (;;) {
    screen_.writeChars(prompt, site_);
    screen_.writeChars("? ", site_);
    edit();
    // The line end starts from the editing cursor; a failing printer's report too.
    screen_.placePosition(cellOf(state_.cursor()));
    screen_.acceptAnswer(state_.answer(), site_);
    screen_.screenLineEnd();
    // Tests whether a value exists, not whether it has characters, so a parsed value that is empty
    // also ends the loop.
    if (std::optional<pc::Bytes> value = parseAnswer(state_.answer())) return *value;
    screen_.textLineEnd(site_);
    screen_.writeChars("Redo from start", site_);
    screen_.textLineEnd(site_);
  }
}

// Each attempt starts with an empty answer and insert off. The origin must be set before the first
// cellOf(), which counts from it.
void LineEditor::edit() {
  state_ = LineEditState();
  pc::Position origin = screen_.startAnswer();
  originRow_ = origin.row;
  originColumn_ = origin.column;
  for (;;) {
    std::uint16_t word;
    if (status_.inputIsConsole) {
      screen_.showCursor(cellOf(state_.cursor()),
                         state_.insert() ? pc::CursorShape::HalfBlock : pc::CursorShape::Underline);
      word = nextKey();
      screen_.hideCursor();
      screen_.serviceKeyRequests();
    } else {
      word = nextKey();
    }
    LineEditState::Change change = state_.feed(word);
    // Neither ending alters the answer's characters, so show() is not needed for them.
    if (change.end == LineEditState::Change::End::Break) breakOut();
    if (change.end == LineEditState::Change::End::Accept) return;
    show(change);
  }
}

std::uint16_t LineEditor::nextKey() {
  if (status_.inputIsConsole) return machine_.keyboard.readKey();
  std::optional<std::uint8_t> b = machine_.dos.readStandardInput();
  // The dereference below relies on raiseFailure() not returning at the end of the input.
  if (!b) fatal_.raiseFailure(failure::inputPastEnd, site_);
  // A byte acts as the key that produces its code; code 0 stands for no key.
  return *b == 0 ? std::uint16_t{pc::charcode::noKey} : *b;
}

void LineEditor::show(const LineEditState::Change& change) {
  if (change.switchLabelLine) screen_.switchLabelLine();
  if (change.bell) screen_.bell();
  if (!change.changedFrom || !echo_) return;
  const pc::Bytes& answer = state_.answer();
  // The old length matters after a deletion: ABCD without its B redraws cells 1 to 3 as C, D and a
  // blank.
  std::size_t end = std::max(answer.size(), change.oldLength);
  std::size_t i = *change.changedFrom;
  while (i < end) {
    // One write per row: the run from i to the row's end or the answer's end.
    pc::Position at = cellOf(i);
    // Columns count from 1, so at column 75 of 80 there is room for 6 cells.
    std::size_t run = std::min(end - i, static_cast<std::size_t>(screen_.width() - at.column + 1));
    pc::Bytes cells;
    for (std::size_t k = i; k < i + run; ++k) cells.push_back(k < answer.size() ? answer[k] : ' ');
    // The start of a long answer may have scrolled off the top, which gives it a row below 1; that
    // part is skipped.
    if (at.row >= 1) screen_.showCells(at, cells);
    i += run;
  }
}

void LineEditor::breakOut() {
  screen_.placePosition(cellOf(state_.cursor()));
  machine_.keyboard.flush();
  fatal_.stopOnBreak();
}

pc::Position LineEditor::cellOf(std::size_t index) {
  int width = screen_.width();
  int offset = originColumn_ - 1 + static_cast<int>(index);
  int row = originRow_ + offset / width;
  int lastRow = screen_.lastWindowRow();
  // An answer that starts below the window's last row does not scroll while it stays on its first
  // row. Example: width 80, origin row 25 and column 71, last row 25. Index 10 has offset 80, thus
  // row 26, column 1; one scroll brings it to row 25.
  if (row > lastRow && row > originRow_) {
    int lines = row - std::max(lastRow, originRow_);
    for (int i = 0; i < lines; ++i) screen_.scrollWindow();
    // The answer's text moved up with the window, so its origin must follow, or later indexes
    // would map to rows too low.
    originRow_ -= lines;
    row -= lines;
  }
  return {row, offset % width + 1};
}

}  // namespace backup
