/*
 * Turns one key word into an edit of the answer. The word's action comes from one of two 256-entry
 * tables built at compile time, one for keys with a character and one for extended codes. feed()
 * applies that action to answer_, cursor_ and insert_, which persist from key to key, and
 * typeChar() and markFrom() record its effects in the Change that feed() returns. Between keys the
 * cursor stays within 0 to the answer's size, and the size never exceeds maxLength.
 */
#include "backup/LineEditState.h"

#include <algorithm>
#include <array>
#include <utility>

#include "pc/Keyboard.h"
#include "pc/Keys.h"

namespace backup {
namespace {

using A = EditAction;
namespace cc = pc::charcode;
namespace ext = pc::extcode;

struct CodeEntry {
  std::uint8_t code;
  EditKey key;
};

// Keys with a character code; every code not listed is typed.
constexpr CodeEntry codeEntries[] = {
    {cc::enter, {A::Accept, true}},
    {cc::ctrl(']'), {A::Left, true}},
    {cc::ctrl('\\'), {A::Right, true}},
    {cc::ctrl('K'), {A::Home, true}},
    {cc::ctrl('N'), {A::End, true}},
    {cc::ctrl('B'), {A::WordLeft, true}},
    {cc::ctrl('F'), {A::WordRight, true}},
    {cc::backspace, {A::Backspace, false}},
    {cc::ctrl('E'), {A::DeleteToEnd, true}},
    {cc::esc, {A::Clear, true}},
    {cc::ctrl('U'), {A::Clear, true}},
    {cc::tab, {A::Tab, false}},
    {cc::ctrl('R'), {A::SwitchInsert, false}},
    {cc::ctrl('T'), {A::SwitchLabelLine, false}},
    {cc::lineFeed, {A::Ignore, true}},
    {cc::ctrl('C'), {A::Break, true}},
    {cc::bell, {A::Bell, false}},
    {cc::ctrl('L'), {A::Bell, false}},
    {cc::ctrl('^'), {A::Bell, false}},
    {cc::ctrl('_'), {A::Bell, false}},
    {cc::noKey, {A::Ignore, false}},
};

// Keys without a character, by extended code: ranges of codes with one action.
struct ExtendedEntry {
  // Both ends are inclusive; a single key has the same code in first and last.
  std::uint8_t first;
  std::uint8_t last;
  EditKey key;
};

// The letter ranges follow the keyboard's rows, as the BIOS codes do, not the alphabet: altQ to
// altP is the upper letter row. Where two ranges overlap, the later entry wins.
constexpr ExtendedEntry extendedEntries[] = {
    {ext::left, ext::left, {A::Left, true}},
    {ext::right, ext::right, {A::Right, true}},
    {ext::home, ext::home, {A::Home, true}},
    {ext::end, ext::end, {A::End, true}},
    {ext::ctrlLeft, ext::ctrlLeft, {A::WordLeft, true}},
    {ext::ctrlRight, ext::ctrlRight, {A::WordRight, true}},
    {ext::ctrlEnd, ext::ctrlEnd, {A::DeleteToEnd, true}},
    {ext::insert, ext::insert, {A::SwitchInsert, false}},
    {ext::del, ext::del, {A::Delete, false}},
    // F1 to F12 alone do nothing.
    {ext::f1, ext::f10, {A::Ignore, false}},
    {ext::f11, ext::f12, {A::Ignore, false}},
    // The bell: cursor keys the editor has no use for, Shift-Tab, Ctrl-2, Alt with a
    // letter, a digit, minus or equals, and the function keys with Shift, Ctrl or Alt.
    {ext::up, ext::up, {A::Bell, false}},
    {ext::down, ext::down, {A::Bell, false}},
    {ext::pageUp, ext::pageUp, {A::Bell, false}},
    {ext::pageDown, ext::pageDown, {A::Bell, false}},
    {ext::ctrlHome, ext::ctrlHome, {A::Bell, false}},
    {ext::ctrlPageUp, ext::ctrlPageUp, {A::Bell, false}},
    {ext::ctrlPageDown, ext::ctrlPageDown, {A::Bell, false}},
    {ext::shiftTab, ext::shiftTab, {A::Bell, false}},
    {ext::ctrl2, ext::ctrl2, {A::Bell, false}},
    {ext::altQ, ext::altP, {A::Bell, false}},
    {ext::altA, ext::altL, {A::Bell, false}},
    {ext::altZ, ext::altM, {A::Bell, false}},
    {ext::alt1, ext::altEquals, {A::Bell, false}},
    {ext::shiftF1, ext::altF10, {A::Bell, false}},
    {ext::shiftF11, ext::altF12, {A::Bell, false}},
};

// Filling with Type first lets the list name just the exceptions. Typed characters carry false, so
// typing does not end insert mode.
constexpr std::array<EditKey, 256> codeTable() {
  std::array<EditKey, 256> table{};
  for (EditKey& k : table) k = {A::Type, false};
  for (const CodeEntry& e : codeEntries) table[e.code] = e.key;
  return table;
}

constexpr std::array<EditKey, 256> extendedTable() {
  std::array<EditKey, 256> table{};
  for (EditKey& k : table) k = {A::Ignore, false};  // dropped without a sound
  for (const ExtendedEntry& e : extendedEntries) {
    // The counter is an int because a std::uint8_t could never exceed a last of 255, and the loop
    // would not end.
    for (int code = e.first; code <= e.last; ++code) table[static_cast<std::size_t>(code)] = e.key;
  }
  return table;
}

constexpr std::array<EditKey, 256> byCode = codeTable();
constexpr std::array<EditKey, 256> byExtendedCode = extendedTable();

// ASCII letters and digits only, whatever the locale; punctuation and codes from 128 up separate
// words. CD\KV therefore counts as two words.
bool isWordChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

}  // namespace

// The break word is compared as a whole before the word is split into character and scan code, so
// neither table has to provide for it.
EditKey editKeyOf(std::uint16_t word) {
  if (word == pc::breakWord) return {A::Break, true};
  if (pc::isExtended(word)) return byExtendedCode[pc::scanOf(word)];
  return byCode[pc::characterOf(word)];
}

// Keeps the lowest index marked during one key: a Tab typed at 5 marks 5, 6 and 7, and changedFrom
// stays 5.
void LineEditState::markFrom(std::size_t index, Change& change) {
  change.changedFrom = std::min(index, change.changedFrom.value_or(index));
}

// Only growth is checked against maxLength. With 255 characters a key can still overwrite one
// inside the answer, but an insertion or a character at the end is refused.
bool LineEditState::typeChar(std::uint8_t c, Change& change) {
  if (insert_ || cursor_ >= answer_.size()) {
    if (answer_.size() >= maxLength) {
      change.bell = true;
      return false;
    }
    answer_.insert(cursor_, 1, static_cast<char>(c));
  } else {
    answer_[cursor_] = static_cast<char>(c);
  }
  // Marked before the cursor moves on, so that the new character's own cell is redrawn.
  markFrom(cursor_, change);
  ++cursor_;
  return true;
}

LineEditState::Change LineEditState::feed(std::uint16_t word) {
  Change change;
  // Taken before the edit, so that the caller can blank the cells of removed characters: clearing
  // ABCD reports 4 while the new length is 0.
  change.oldLength = answer_.size();
  EditKey key = editKeyOf(word);
  // SwitchInsert has endsInsert false for this reason: with the flag cleared first, its toggle
  // could only ever turn insert on.
  if (key.endsInsert) insert_ = false;
  std::size_t length = answer_.size();
  switch (key.action) {
    case A::Accept:
      change.end = Change::End::Accept;
      break;
    case A::Type:
      typeChar(pc::characterOf(word), change);
      break;
    case A::Left:
      if (cursor_ > 0) --cursor_;
      break;
    case A::Right:
      if (cursor_ < length) {
        ++cursor_;
      } else {
        typeChar(cc::space, change);
      }
      break;
    case A::Home:
      cursor_ = 0;
      break;
    case A::End:
      cursor_ = length;
      break;
    // Skips separators first, then the word before them: in "CD KV" the cursor goes from 5 to 3,
    // and from 3 over the blank to 0.
    case A::WordLeft:
      while (cursor_ > 0 && !isWordChar(answer_[cursor_ - 1])) --cursor_;
      while (cursor_ > 0 && isWordChar(answer_[cursor_ - 1])) --cursor_;
      break;
    // The mirror order, word first and then separators: in "CD KV" the cursor goes from 0 to 2 and
    // on to 3; from 3 it reaches the end, 5.
    case A::WordRight:
      while (cursor_ < length && isWordChar(answer_[cursor_])) ++cursor_;
      while (cursor_ < length && !isWordChar(answer_[cursor_])) ++cursor_;
      break;
    case A::Backspace:
      // Stepping back first lets one erase serve both cases: ABC with the cursor at 3 loses C, and
      // with the cursor at 0 it loses A. An empty answer fails the next test and reports no
      // change.
      if (cursor_ > 0) --cursor_;
      if (cursor_ < length) {
        answer_.erase(cursor_, 1);
        markFrom(cursor_, change);
      }
      break;
    case A::Delete:
      if (cursor_ < length) {
        answer_.erase(cursor_, 1);
        markFrom(cursor_, change);
      }
      break;
    case A::DeleteToEnd:
      if (cursor_ < length) {
        answer_.erase(cursor_);
        markFrom(cursor_, change);
      }
      break;
    case A::Clear:
      if (length > 0) markFrom(0, change);
      answer_.clear();
      cursor_ = 0;
      break;
    case A::Tab:
      // At cursor 5 this asks for 3 blanks, at 8 for a full 8. Inside the answer the blanks
      // overwrite characters unless insert is on. The loop stops at the first refusal: at the end
      // of 253 characters two blanks fit and the third rings the bell.
      for (std::size_t blanks = 8 - cursor_ % 8; blanks > 0 && typeChar(cc::space, change);) {
        --blanks;
      }
      break;
    case A::SwitchInsert:
      insert_ = !insert_;
      break;
    case A::SwitchLabelLine:
      change.switchLabelLine = true;
      break;
    case A::Break:
      // The caller places the printing position from this cursor, so what follows the break starts
      // after the whole answer.
      cursor_ = answer_.size();
      change.end = Change::End::Break;
      break;
    case A::Bell:
      change.bell = true;
      break;
    case A::Ignore:
      break;
  }
  return change;
}

}  // namespace backup
