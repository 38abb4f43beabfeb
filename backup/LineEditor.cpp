#include "backup/LineEditor.h"

#include "backup/AnswerParser.h"
#include "backup/Console.h"
#include "backup/FailureCode.h"
#include "backup/FatalReport.h"

namespace backup {
namespace {

constexpr std::size_t maxAnswer = 255;

bool isWordChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

// Extended key codes the editor acts on.
namespace ext {
constexpr std::uint8_t home = 0x47, left = 0x4B, right = 0x4D, end = 0x4F, insert = 0x52,
                       del = 0x53, ctrlLeft = 0x73, ctrlRight = 0x74, ctrlEnd = 0x75;
}  // namespace ext

bool isFunctionKey(std::uint8_t code) {
  return (code >= 0x3B && code <= 0x44) || code == 0x85 || code == 0x86;
}

// Keys answered with the bell: Up, Down, PgUp, PgDn, Ctrl-Home, Ctrl-PgUp, Ctrl-PgDn,
// Shift-Tab, Ctrl-2, Alt with a letter, digit, minus or equals, and the function keys
// with Shift, Ctrl or Alt.
bool isBellKey(std::uint8_t code) {
  switch (code) {
    case 0x48:
    case 0x50:
    case 0x49:
    case 0x51:
    case 0x77:
    case 0x84:
    case 0x76:
    case 0x0F:
    case 0x03:
      return true;
    default:
      break;
  }
  return (code >= 0x10 && code <= 0x19) || (code >= 0x1E && code <= 0x26) ||
         (code >= 0x2C && code <= 0x32) || (code >= 0x78 && code <= 0x83) ||
         (code >= 0x54 && code <= 0x71) || (code >= 0x87 && code <= 0x8C);
}

}  // namespace

LineEditor::LineEditor(Console& console, const Site& site)
    : console_(console),
      site_(site),
      echo_(console.status_.inputIsConsole || console.status_.outputIsConsole) {}

pc::Bytes LineEditor::ask(pc::BytesView prompt) {
  Console& c = console_;
  for (;;) {
    for (std::size_t i = 0; i < prompt.size(); ++i) c.writeTextChar(pc::byteAt(prompt, i), site_);
    c.writeTextChar('?', site_);
    c.writeTextChar(' ', site_);
    edit();
    if (!c.status_.outputIsConsole) {
      c.machine_.dos.writeStandardOutput(answer_);
      c.machine_.dos.writeStandardOutput("\r\n");
      c.outColumn_ = 1;
    }
    pc::Position at = cellOf(cursor_);
    c.row_ = at.row;
    c.column_ = at.column;
    c.screenLineEnd();
    if (std::optional<pc::Bytes> value = parseAnswer(answer_)) return *value;
    c.textLineEnd(site_);
    for (char ch : std::string_view("Redo from start")) {
      c.writeTextChar(static_cast<std::uint8_t>(ch), site_);
    }
    c.textLineEnd(site_);
  }
}

void LineEditor::edit() {
  Console& c = console_;
  answer_.clear();
  cursor_ = 0;
  insert_ = false;
  if (c.column_ > c.width_) c.screenLineEnd();
  originRow_ = c.row_;
  originColumn_ = c.column_;
  pc::Display& d = c.machine_.display;
  for (;;) {
    std::uint16_t word;
    if (c.status_.inputIsConsole) {
      d.moveCursor(cellOf(cursor_));
      d.setCursorShape(insert_ ? pc::CursorShape::HalfBlock : pc::CursorShape::Underline);
      word = nextKey();
      d.setCursorShape(pc::CursorShape::Hidden);
      c.serviceKeyRequests();
    } else {
      word = nextKey();
    }
    if (act(word) == Step::Accept) return;
  }
}

std::uint16_t LineEditor::nextKey() {
  Console& c = console_;
  if (c.status_.inputIsConsole) return c.machine_.keyboard.readKey();
  std::optional<std::uint8_t> b = c.machine_.dos.readStandardInput();
  if (!b) c.fatal_.raiseFailure(failure::inputPastEnd, site_);
  // A byte acts as the key that produces its code; code 0 stands for no key.
  return *b == 0 ? std::uint16_t{0x00FD} : *b;
}

LineEditor::Step LineEditor::act(std::uint16_t word) {
  auto code = static_cast<std::uint8_t>(word & 0xFF);
  auto scan = static_cast<std::uint8_t>(word >> 8);
  if (word == pc::breakWord) breakOut();
  if (code == 0 || (code == 0xE0 && scan != 0)) return actOnExtended(scan);
  return actOnCode(code);
}

LineEditor::Step LineEditor::actOnCode(std::uint8_t code) {
  std::size_t length = answer_.size();
  std::size_t from = cursor_;
  switch (code) {
    case 13:
      return Step::Accept;
    case 29:  // Ctrl-]: left
      insert_ = false;
      if (cursor_ > 0) --cursor_;
      break;
    case 28:  // Ctrl-\: right, or a blank at the end
      insert_ = false;
      if (cursor_ < length) {
        ++cursor_;
      } else {
        typeChar(' ');
      }
      break;
    case 11:
      insert_ = false;
      cursor_ = 0;
      break;
    case 14:
      insert_ = false;
      cursor_ = length;
      break;
    case 2: {  // start of the current or previous word
      insert_ = false;
      std::size_t i = cursor_;
      while (i > 0 && !isWordChar(answer_[i - 1])) --i;
      while (i > 0 && isWordChar(answer_[i - 1])) --i;
      cursor_ = i;
      break;
    }
    case 6: {  // start of the next word, or the end
      insert_ = false;
      std::size_t i = cursor_;
      while (i < length && isWordChar(answer_[i])) ++i;
      while (i < length && !isWordChar(answer_[i])) ++i;
      cursor_ = i;
      break;
    }
    case 8:
      if (cursor_ > 0) {
        from = --cursor_;
        erase(cursor_, 1);
      } else if (length > 0) {
        from = 0;
        erase(0, 1);
      }
      break;
    case 5:
      insert_ = false;
      erase(cursor_, length - cursor_);
      break;
    case 27:
    case 21:
      insert_ = false;
      from = 0;
      answer_.clear();
      cursor_ = 0;
      break;
    case 9: {
      std::size_t blanks = 8 - cursor_ % 8;
      for (std::size_t i = 0; i < blanks && typeChar(' '); ++i) {
      }
      break;
    }
    case 18:
      insert_ = !insert_;
      break;
    case 20:
      console_.labelLine_ = !console_.labelLine_;
      break;
    case 10:
      insert_ = false;
      break;
    case 3:
      breakOut();
    case 7:
    case 12:
    case 30:
    case 31:
      bell();
      break;
    case 253:
      break;
    default:  // every other code is typed as a character
      typeChar(code);
      break;
  }
  redraw(from, length);
  return Step::Continue;
}

LineEditor::Step LineEditor::actOnExtended(std::uint8_t code) {
  switch (code) {
    case ext::left:
      return actOnCode(29);
    case ext::right:
      return actOnCode(28);
    case ext::home:
      return actOnCode(11);
    case ext::end:
      return actOnCode(14);
    case ext::ctrlLeft:
      return actOnCode(2);
    case ext::ctrlRight:
      return actOnCode(6);
    case ext::ctrlEnd:
      return actOnCode(5);
    case ext::insert:
      return actOnCode(18);
    case ext::del: {
      std::size_t length = answer_.size();
      if (cursor_ < length) erase(cursor_, 1);
      redraw(cursor_, length);
      return Step::Continue;
    }
    default:
      break;
  }
  if (isFunctionKey(code)) return Step::Continue;
  if (isBellKey(code)) bell();
  return Step::Continue;
}

bool LineEditor::typeChar(std::uint8_t c) {
  if (!insert_ && cursor_ < answer_.size()) {
    answer_[cursor_] = static_cast<char>(c);
  } else {
    if (answer_.size() >= maxAnswer) {
      bell();
      return false;
    }
    answer_.insert(cursor_, 1, static_cast<char>(c));
  }
  ++cursor_;
  return true;
}

void LineEditor::erase(std::size_t from, std::size_t count) {
  answer_.erase(from, count);
}

void LineEditor::breakOut() {
  cursor_ = answer_.size();
  pc::Position at = cellOf(cursor_);
  console_.row_ = at.row;
  console_.column_ = at.column;
  console_.machine_.keyboard.flush();
  console_.fatal_.stopOnBreak();
}

void LineEditor::bell() {
  console_.machine_.display.beep();
}

pc::Position LineEditor::cellOf(std::size_t index) {
  Console& c = console_;
  int offset = originColumn_ - 1 + static_cast<int>(index);
  int row = originRow_ + offset / c.width_;
  int lastRow = c.height_ - 1;
  if (row > lastRow && row > originRow_) {
    int lines = row - std::max(lastRow, originRow_);
    for (int i = 0; i < lines; ++i) c.scrollWindow();
    originRow_ -= lines;
    row -= lines;
  }
  return {row, offset % c.width_ + 1};
}

void LineEditor::redraw(std::size_t from, std::size_t oldLength) {
  if (!echo_) return;
  Console& c = console_;
  std::size_t end = std::max(answer_.size(), oldLength);
  pc::Attribute attribute = c.cellAttribute();
  std::size_t i = from;
  while (i < end) {
    // One write per row: the run from i to the row's end or the answer's end.
    pc::Position at = cellOf(i);
    std::size_t run = std::min(end - i, static_cast<std::size_t>(c.width_ - at.column + 1));
    pc::Bytes cells;
    for (std::size_t k = i; k < i + run; ++k)
      cells.push_back(k < answer_.size() ? answer_[k] : ' ');
    if (at.row >= 1) c.machine_.display.write(at, cells, attribute);
    i += run;
  }
}

}  // namespace backup
