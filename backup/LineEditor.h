#pragma once
// One call of the Console's line input: the prompt, the line editor, the answer's
// parsing and "Redo from start".

#include <cstdint>
#include <optional>

#include "backup/Site.h"
#include "pc/Types.h"

namespace backup {

class Console;

class LineEditor {
 public:
  LineEditor(Console& console, const Site& site);
  pc::Bytes ask(pc::BytesView prompt);

 private:
  enum class Step { Continue, Accept };
  void edit();
  Step act(std::uint16_t word);
  Step actOnCode(std::uint8_t code);
  Step actOnExtended(std::uint8_t code);
  std::uint16_t nextKey();
  bool typeChar(std::uint8_t c);
  void erase(std::size_t from, std::size_t count);
  [[noreturn]] void breakOut();
  // The screen cell of the answer's character at index; the window scrolls so that
  // it is visible. Never the pending column.
  pc::Position cellOf(std::size_t index);
  void redraw(std::size_t from, std::size_t oldLength);
  void bell();

  Console& console_;
  Site site_;
  bool echo_;
  pc::Bytes answer_;
  std::size_t cursor_ = 0;
  bool insert_ = false;
  int originRow_ = 1;
  int originColumn_ = 1;
};

}  // namespace backup
