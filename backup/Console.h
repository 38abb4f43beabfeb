#pragma once
// The wizard's text screen and keyboard: colours, printing position, the window of
// rows 1 to H-1, text output with the fit rule, line input and key polling, and the
// keyboard layer (KeyHook).

#include "backup/ConsoleStatus.h"
#include "backup/EditScreen.h"
#include "backup/HeldConsole.h"
#include "backup/KeyHook.h"
#include "backup/ReportCursor.h"
#include "backup/Site.h"
#include "pc/Machine.h"

namespace backup {

class FatalReport;

// Its line input (LineEditor) draws only through the EditScreen part.
class Console : private EditScreen, public HeldConsole, public ReportCursor {
 public:
  // Reads the geometry and the starting position from the display.
  Console(pc::Machine& machine, FatalReport& fatal, const ConsoleStatus& status);

  void setColor(int n, Site site = Site::current());
  void locate(int row, int column, Site site = Site::current());
  void clearScreen();
  void printText(pc::BytesView s, Site site = Site::current());
  void printLine(pc::BytesView s, Site site = Site::current());
  pc::Bytes askLine(pc::BytesView prompt, Site site = Site::current());
  pc::Bytes pollKey(Site site = Site::current());

  void releaseScreen();
  void reclaimScreen();
  void installKeyHook();
  void removeKeyHook() override;

  // Acts on the keyboard layer's requests: a Ctrl-NumLock pause waits here for the
  // next key, a Ctrl-PrtSc switches the printer echo. Called at every step boundary.
  void serviceKeyRequests() override;

  // For the program's end (HeldConsole, ReportCursor).
  void giveScreenBack() override;
  void placeCursorAtPosition() override;

  KeyHook& keyHook() { return hook_; }
  int width() const override { return width_; }
  int height() const { return height_; }
  pc::Position position() const override { return {row_, column_}; }
  bool labelLine() const { return labelLine_; }
  bool printerEcho() const { return printerEcho_; }

 private:
  // EditScreen, for the line input.
  int lastWindowRow() const override { return height_ - 1; }
  void writeChars(pc::BytesView text, const Site& site) override;
  pc::Position startAnswer() override;
  void acceptAnswer(pc::BytesView answer, const Site& site) override;
  void placePosition(pc::Position at) override;
  void showCells(pc::Position at, pc::BytesView cells) override;
  void showCursor(pc::Position at, pc::CursorShape shape) override;
  void hideCursor() override;
  void bell() override;
  void switchLabelLine() override;

  pc::Attribute cellAttribute() const;
  // Text output: to the screen, or to standard output when that is redirected,
  // and to the printer while the echo is on.
  void writeTextChar(std::uint8_t c, const Site& site);
  void textLineEnd(const Site& site) override;
  // Bytes to redirected standard output under its column count: a character that
  // would stand in column W+1 goes to the next line first. No printer echo.
  void writeOutputColumns(pc::BytesView s);
  void writeText(pc::BytesView s, const Site& site);
  int textColumn() const;
  // Screen primitives.
  void screenLineEnd() override;
  void putGlyph(pc::Position at, std::uint8_t c);
  void scrollWindow() override;
  void firstScreenOperation();
  void echoToPrinter(std::uint8_t c, const Site& site);

  pc::Machine& machine_;
  FatalReport& fatal_;
  const ConsoleStatus status_;
  KeyHook hook_;
  int width_;
  int height_;
  int row_;
  int column_;         // width_ + 1: the row is full and the move to the next row pending
  int outColumn_ = 1;  // column on redirected standard output
  int foreground_ = 7;
  bool labelLine_ = false;
  bool printerEcho_ = false;
  bool scrollPending_ = false;
  bool hookInstalled_ = false;
  int startMode_;
  pc::CursorShape startShape_;
};

}  // namespace backup
