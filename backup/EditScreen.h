#pragma once
// The part of the Console that its line input draws through: the printing position
// and the window, text written character by character, and the cells of the answer
// under edit. Everything is in the Console's current cell colour.

#include <cstdint>

#include "backup/Site.h"
#include "pc/Display.h"
#include "pc/Types.h"

namespace backup {

class EditScreen {
 public:
  virtual ~EditScreen() = default;

  virtual int width() const = 0;
  virtual int lastWindowRow() const = 0;
  virtual pc::Position position() const = 0;

  // Text at the position, one character at a time and without the fit rule; to
  // standard output instead when that is redirected, and to the printer while the
  // echo is on. A failing printer ends the program with site's failure.
  virtual void writeChars(pc::BytesView text, const Site& site) = 0;
  virtual void textLineEnd(const Site& site) = 0;

  // The cell where a typed answer starts: a move to the next row that is pending
  // when the prompt filled its row is carried out first.
  virtual pc::Position startAnswer() = 0;
  // The accepted answer and its line end as text: to redirected standard output, and
  // to the printer while the echo is on; not to the screen, which shows the answer
  // already. A failing printer ends the program with site's failure.
  virtual void acceptAnswer(pc::BytesView answer, const Site& site) = 0;
  virtual void placePosition(pc::Position at) = 0;
  // A line end on the screen only.
  virtual void screenLineEnd() = 0;

  virtual void scrollWindow() = 0;
  // Cells of the answer; at lies inside the window and cells fit on its row.
  virtual void showCells(pc::Position at, pc::BytesView cells) = 0;
  virtual void showCursor(pc::Position at, pc::CursorShape shape) = 0;
  virtual void hideCursor() = 0;
  virtual void bell() = 0;
  virtual void switchLabelLine() = 0;
  // The keyboard layer's requests: a pause waits here for its key.
  virtual void serviceKeyRequests() = 0;
};

}  // namespace backup
