/*
 * Keeps its own printing position and draws text there, wrapping and scrolling within rows 1 to
 * H-1. Text calls record their site and go through writeText, which writes whole row shares for
 * plain console text and falls back to writeTextChar for control characters or redirected output.
 * A full row leaves column_ at width_ + 1, and the move to the next row waits for the next
 * character. Line input draws through the EditScreen overrides instead, which skip the fit rule.
 */
#include "backup/Console.h"

#include <algorithm>
#include <chrono>

#include "backup/FailureCode.h"
#include "backup/FatalReport.h"
#include "backup/LineEditor.h"
#include "pc/Keys.h"

namespace backup {
namespace {

namespace cc = pc::charcode;

bool isControl(std::uint8_t c) {
  return c == cc::bell || c == cc::tab || c == cc::lineFeed || c == cc::carriageReturn;
}

}  // namespace

Console::Console(pc::Machine& machine, FatalReport& fatal, const ConsoleStatus& status)
    : machine_(machine),
      fatal_(fatal),
      status_(status),
      width_(machine.display.columns()),
      height_(machine.display.rows()),
      row_(machine.display.cursor().row),
      column_(machine.display.cursor().column),
      startMode_(machine.display.mode()),
      startShape_(machine.display.cursorShape()) {
  // A start on the bottom row moves up to H-1, and the scroll that makes room is put off until the
  // first output. clearScreen drops it, since a wiped window needs no scroll.
  if (row_ >= height_) {
    row_ = height_ - 1;
    scrollPending_ = true;
  }
  machine_.display.setCursorShape(pc::CursorShape::Hidden);
}

// Colours 16 to 31 keep their low four bits as foreground and set the third argument: 20 gives 4
// with true.
pc::Attribute Console::cellAttribute() const {
  return pc::makeAttribute(foreground_ & 0x0F, 0, foreground_ >= 16);
}

void Console::firstScreenOperation() {
  if (!scrollPending_) return;
  scrollPending_ = false;
  scrollWindow();
}

void Console::setColor(int n, Site site) {
  // Recorded before anything can fail, so that a critical error during this step is reported at
  // this site.
  fatal_.enterStep(site);
  if (n < 0 || n > 31) fatal_.raiseFailure(failure::illegalFunctionCall, site);
  foreground_ = n;
}

void Console::locate(int row, int column, Site site) {
  fatal_.enterStep(site);
  // The bottom row can be addressed only while the label line is off: with 25 rows the limit is
  // 25, otherwise 24.
  int lastRow = labelLine_ ? height_ - 1 : height_;
  if (row < 1 || row > lastRow || column < 1 || column > width_) {
    fatal_.raiseFailure(failure::illegalFunctionCall, site);
  }
  firstScreenOperation();
  row_ = row;
  column_ = column;
}

void Console::clearScreen() {
  scrollPending_ = false;
  pc::Display& d = machine_.display;
  pc::Attribute a = cellAttribute();
  // The window and row H in one fill, so that a terminal clears them at once.
  d.fill({1, 1}, {height_, width_}, ' ', a);
  if (labelLine_) {
    // Labels stand eight columns apart: at width 80, the numbers 1 to 10 start in columns 1, 9 and
    // so on up to 73.
    for (int k = 1; k <= width_ / 8; ++k) {
      std::string number = std::to_string(k);
      d.write({height_, 8 * k - 7}, number, a);
    }
  }
  row_ = 1;
  column_ = 1;
}

void Console::printText(pc::BytesView s, Site site) {
  fatal_.enterStep(site);
  writeText(s, site);
}

void Console::printLine(pc::BytesView s, Site site) {
  fatal_.enterStep(site);
  writeText(s, site);
  textLineEnd(site);
}

pc::Bytes Console::askLine(pc::BytesView prompt, Site site) {
  fatal_.enterStep(site);
  // The editor's writeChars never runs the deferred scroll, so it has to happen here.
  firstScreenOperation();
  return LineEditor(*this, machine_, fatal_, status_, site).ask(prompt);
}

// On the console this does not wait: an empty result means no key. An extended key gives two
// bytes, 0 and its scan code; other keys give one. Redirected input is read a byte at a time, and
// its end ends the program normally.
pc::Bytes Console::pollKey(Site site) {
  fatal_.enterStep(site);
  if (!status_.inputIsConsole) {
    std::optional<std::uint8_t> b = machine_.dos.readStandardInput();
    if (!b) fatal_.endProgram();
    return pc::Bytes(1, static_cast<char>(*b));
  }
  pc::Keyboard& kb = machine_.keyboard;
  while (kb.keyWaiting()) {
    std::uint16_t word = kb.readKey();
    if (word == pc::breakWord || pc::characterOf(word) == cc::noKey) continue;
    if (pc::isExtended(word)) return pc::Bytes{'\0', static_cast<char>(pc::scanOf(word))};
    return pc::Bytes(1, static_cast<char>(pc::characterOf(word)));
  }
  return {};
}

int Console::textColumn() const {
  return status_.outputIsConsole ? column_ : outColumn_;
}

void Console::writeText(pc::BytesView s, const Site& site) {
  firstScreenOperation();
  auto n = static_cast<int>(s.size());
  int column = textColumn();
  int left = column > width_ ? 0 : width_ - column + 1;
  // The fit rule: at width 80 and column 75 six columns are left, so a text of seven bytes starts
  // on a new line. In column 1 a new line would gain nothing, and a longer text wraps instead.
  if (n > left && column != 1) textLineEnd(site);
  bool plain = status_.outputIsConsole;
  for (std::size_t i = 0; plain && i < s.size(); ++i) plain = !isControl(pc::byteAt(s, i));
  if (!plain) {
    writeChars(s, site);
    return;
  }
  // Each row's share of the text goes to the screen in one operation.
  while (!s.empty()) {
    // Moving only when another character is due lets printLine advance one row, not two, after a
    // text that exactly fills its row.
    if (column_ > width_) screenLineEnd();
    std::size_t run = std::min(s.size(), static_cast<std::size_t>(width_ - column_ + 1));
    machine_.display.write({row_, column_}, s.substr(0, run), cellAttribute());
    column_ += static_cast<int>(run);
    for (std::size_t i = 0; i < run; ++i) echoToPrinter(pc::byteAt(s, i), site);
    s.remove_prefix(run);
  }
}

void Console::writeTextChar(std::uint8_t c, const Site& site) {
  if (c == cc::lineFeed || c == cc::carriageReturn) {
    textLineEnd(site);
    return;
  }
  if (c == cc::bell) {
    machine_.display.beep();
    return;
  }
  if (c == cc::tab) {
    if (!status_.outputIsConsole) {
      machine_.dos.writeStandardOutput("\t");
      echoToPrinter(c, site);
      // The next tab stop: columns 1 to 8 lead to 9, column 10 leads to 17.
      outColumn_ = (outColumn_ - 1) / 8 * 8 + 9;
      return;
    }
    if (column_ > width_) screenLineEnd();
    // At least one space is written, then more up to the next stop or the full row. Each is echoed
    // by the nested call, so the printer gets spaces here but a tab when output is redirected.
    do writeTextChar(' ', site);
    while ((column_ - 1) % 8 != 0 && column_ <= width_);
    return;
  }
  if (!status_.outputIsConsole) {
    if (outColumn_ > width_) textLineEnd(site);
    char b = static_cast<char>(c);
    machine_.dos.writeStandardOutput(pc::BytesView(&b, 1));
    ++outColumn_;
  } else {
    if (column_ > width_) screenLineEnd();
    putGlyph({row_, column_}, c);
    ++column_;
  }
  echoToPrinter(c, site);
}

void Console::textLineEnd(const Site& site) {
  if (status_.outputIsConsole) {
    screenLineEnd();
  } else {
    machine_.dos.writeStandardOutput("\r\n");
    outColumn_ = 1;
  }
  echoToPrinter(cc::carriageReturn, site);
  echoToPrinter(cc::lineFeed, site);
}

void Console::writeOutputColumns(pc::BytesView s) {
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (pc::byteAt(s, i) == cc::tab) {
      outColumn_ = (outColumn_ - 1) / 8 * 8 + 9;
    } else {
      if (outColumn_ > width_) {
        machine_.dos.writeStandardOutput("\r\n");
        outColumn_ = 1;
      }
      ++outColumn_;
    }
    machine_.dos.writeStandardOutput(s.substr(i, 1));
  }
}

void Console::echoToPrinter(std::uint8_t c, const Site& site) {
  if (!printerEcho_) return;
  if (!machine_.printer.write(c)) fatal_.raiseFailure(failure::deviceIoError, site);
}

void Console::screenLineEnd() {
  column_ = 1;
  // With 25 rows, a position on row 25 is pulled back to 24 and the window scrolls, leaving row 25
  // untouched. From row 23 the position just moves to 24.
  if (row_ >= height_) row_ = height_ - 1;
  if (row_ == height_ - 1) {
    scrollWindow();
  } else {
    ++row_;
  }
}

void Console::putGlyph(pc::Position at, std::uint8_t c) {
  char b = static_cast<char>(c);
  machine_.display.write(at, pc::BytesView(&b, 1), cellAttribute());
}

void Console::scrollWindow() {
  machine_.display.scrollUp(1, height_ - 1, cellAttribute());
}

void Console::placeCursorAtPosition() {
  // column_ can be width_ + 1, which is no cell, so the cursor then stands on the last column.
  machine_.display.moveCursor({row_, column_ > width_ ? width_ : column_});
}

void Console::releaseScreen() {
  placeCursorAtPosition();
  machine_.display.setCursorShape(pc::CursorShape::Underline);
}

// Continues from wherever the hardware cursor was left. If that is the bottom row, a line end
// brings the position back into the window.
void Console::reclaimScreen() {
  placePosition(machine_.display.cursor());
  if (row_ >= height_) screenLineEnd();
  machine_.display.setCursorShape(pc::CursorShape::Hidden);
}

// Must not run while the hook is installed: the hook would become its own previous handler and
// pass keys to itself endlessly.
void Console::installKeyHook() {
  // The hook passes keys on to whatever handler it displaces.
  hook_.previousHandler = machine_.keyboard.exchangeHandler(&hook_);
  hookInstalled_ = true;
}

void Console::removeKeyHook() {
  if (!hookInstalled_) return;
  machine_.keyboard.exchangeHandler(hook_.previousHandler);
  hookInstalled_ = false;
}

void Console::serviceKeyRequests() {
  // Keys typed since the last step reach the hook first, as the interrupt would
  // have taken them the moment they were typed.
  machine_.keyboard.deliverArrived();
  // Reading and clearing in one step loses no request that arrives in between. Two presses before
  // the same step boundary count as one switch.
  if (hook_.echoSwitchRequested.exchange(false)) printerEcho_ = !printerEcho_;
  using namespace std::chrono_literals;
  while (hook_.paused.load()) {
    machine_.keyboard.keyWaiting();
    // The hook may have ended the pause during the call above, so the flag is read again before
    // sleeping another 20 ms.
    if (hook_.paused.load()) machine_.clock.waitUntil(machine_.clock.now() + 20ms);
  }
}

void Console::writeChars(pc::BytesView text, const Site& site) {
  for (std::size_t i = 0; i < text.size(); ++i) writeTextChar(pc::byteAt(text, i), site);
}

pc::Position Console::startAnswer() {
  if (column_ > width_) screenLineEnd();
  return {row_, column_};
}

void Console::acceptAnswer(pc::BytesView answer, const Site& site) {
  if (!status_.outputIsConsole) {
    writeOutputColumns(answer);
    machine_.dos.writeStandardOutput("\r\n");
    outColumn_ = 1;
  }
  // writeOutputColumns does not echo, so the answer reaches the printer once, whether or not
  // output is redirected. Calling textLineEnd for the line end would also move the screen position
  // on the console.
  for (std::size_t i = 0; i < answer.size(); ++i) echoToPrinter(pc::byteAt(answer, i), site);
  echoToPrinter(cc::carriageReturn, site);
  echoToPrinter(cc::lineFeed, site);
}

void Console::placePosition(pc::Position at) {
  row_ = at.row;
  column_ = at.column;
}

void Console::showCells(pc::Position at, pc::BytesView cells) {
  machine_.display.write(at, cells, cellAttribute());
}

void Console::showCursor(pc::Position at, pc::CursorShape shape) {
  machine_.display.moveCursor(at);
  machine_.display.setCursorShape(shape);
}

void Console::hideCursor() {
  machine_.display.setCursorShape(pc::CursorShape::Hidden);
}

void Console::bell() {
  machine_.display.beep();
}

// Only flips the flag: the limit in locate changes at once, but the labels are drawn by the next
// clearScreen.
void Console::switchLabelLine() {
  labelLine_ = !labelLine_;
}

void Console::giveScreenBack() {
  pc::Display& d = machine_.display;
  if (d.mode() != startMode_) {
    // The mode set keeps the screen's contents; it homes the cursor, which goes back
    // where the output ended.
    pc::Position end = d.cursor();
    d.setMode(startMode_ | pc::keepVideoMemory);
    // The restored mode may be smaller: an end in column 60 becomes column 40 on a 40-column
    // screen.
    d.moveCursor({std::min(end.row, d.rows()), std::min(end.column, d.columns())});
  }
  d.setCursorShape(startShape_);
}

}  // namespace backup
