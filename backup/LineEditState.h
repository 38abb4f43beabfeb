#pragma once
// The answer under edit in one line input, fed one BIOS key word at a time. It knows
// nothing of the screen: each key reports what changed, and the line editor shows it.

#include <cstdint>
#include <optional>

#include "pc/Types.h"

namespace backup {

// What a key does in the line editor.
enum class EditAction {
  Accept,           // Enter
  Type,             // the key's character goes into the answer
  Left,             // one character left; nothing at the start
  Right,            // one character right; a blank at the end
  Home,             // to the start
  End,              // to the end
  WordLeft,         // to the start of the current or previous word
  WordRight,        // to the start of the next word, or the end
  Backspace,        // the character before the cursor (at the start: the one under it)
  Delete,           // the character under the cursor; nothing at the end
  DeleteToEnd,      // from the cursor to the end
  Clear,            // the whole answer
  Tab,              // blanks up to the next multiple of 8 characters
  SwitchInsert,     // the insert flag
  SwitchLabelLine,  // the Console's function-key label line
  Break,            // Ctrl-C and Ctrl-Break
  Bell,             // refused with the bell
  Ignore,           // nothing, silently
};

struct EditKey {
  EditAction action;
  bool endsInsert;  // the insert flag goes off before the action
};

// The key table: the action of a key word from the type-ahead buffer.
EditKey editKeyOf(std::uint16_t word);

class LineEditState {
 public:
  static constexpr std::size_t maxLength = 255;

  // What one key changed.
  struct Change {
    enum class End { None, Accept, Break };
    End end = End::None;
    // The answer's characters from this index on may differ; the screen shows them
    // again up to the longer of oldLength and the new length.
    std::optional<std::size_t> changedFrom;
    std::size_t oldLength = 0;
    bool bell = false;
    bool switchLabelLine = false;
  };

  Change feed(std::uint16_t word);

  const pc::Bytes& answer() const { return answer_; }
  // 0 to answer().size(): where the next typed character goes.
  std::size_t cursor() const { return cursor_; }
  bool insert() const { return insert_; }

 private:
  // False (and the bell) when the answer is full.
  bool typeChar(std::uint8_t c, Change& change);
  void markFrom(std::size_t index, Change& change);

  pc::Bytes answer_;
  std::size_t cursor_ = 0;
  bool insert_ = false;
};

}  // namespace backup
