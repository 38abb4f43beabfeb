#pragma once
// The plain text of what a command wrote on its terminal, a line for each line it
// wrote: the terminal's control sequences are taken out, a carriage return or a
// backspace lets what follows overwrite the line as on the screen, and a line feed
// ends the line. The bytes stay in the terminal's character set.

#include <cstddef>
#include <string>
#include <vector>

namespace pc::host {

class CommandText {
 public:
  // A line is ended here if it grows to this many characters without a line feed,
  // so that a command writing without line ends cannot fill the memory.
  static constexpr std::size_t maxLineLength = 16384;

  // utf8: the terminal's characters are UTF-8 (else one byte each).
  explicit CommandText(bool utf8) : utf8_(utf8) {}

  // The command's output, in pieces as it comes (a sequence or a character may be
  // cut between two pieces).
  void feed(const char* bytes, std::size_t size);
  // The command has ended: a line it began and did not end counts as a line, and a
  // sequence cut short is dropped.
  void finish();
  // The lines ended since the last take, without their line ends or trailing blanks.
  std::vector<std::string> takeLines();

 private:
  enum class State { Text, Escape, EscapeIntermediate, Csi, String, StringEscape };
  // One character of the line: its bytes.
  struct Glyph {
    char bytes[4];
    unsigned char size;
  };

  void take(unsigned char b);
  void text(unsigned char b);
  void control(unsigned char b);
  void escape(unsigned char b);
  void csi(unsigned char b);
  void applyCsi(unsigned char final);
  void put(const Glyph& glyph);
  void endLine();

  bool utf8_;
  State state_ = State::Text;
  std::vector<Glyph> line_;
  std::size_t column_ = 0;
  Glyph pending_{};  // a UTF-8 character still incomplete
  unsigned char pendingNeeded_ = 0;
  std::string parameters_;  // of the control sequence being read
  bool csiPlain_ = true;    // it has no private marker or intermediate
  std::vector<std::string> lines_;
};

}  // namespace pc::host
