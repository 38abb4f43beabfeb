#pragma once
// Terminal input bytes to PC key events. Pure and table-driven: its built-in table
// understands what xterm, tmux and screen, the Linux console and rxvt send, and the
// key strings of the terminal's own description (terminfo) come first when given.
// Bytes may arrive split across any number of feeds. The PC keys no terminal has,
// Ctrl-PrtSc and Ctrl-NumLock, come from Ctrl-Alt-P and Ctrl-Alt-S (ESC before the
// control code, or the code with its eighth bit set as a UTF-8 C1 code), and
// Ctrl-PrtSc also from the Print key of a description that has one (kprt).
//
// What a terminal answers rather than a key is read to its end and dropped, however
// it is cut into reads: control sequences with a private marker (ESC [ ? 1 ; 2 c,
// ESC [ > 0 ; 276 ; 0 c) or an intermediate byte (ESC [ ? 2026 ; 2 $ y), also when
// the escape delay runs out in the middle of one; and the strings ESC ] digit ...
// and ESC P digit, '>' or '!' ..., ended by BEL or ST (ESC \), cancelled by CAN or
// SUB, cut short by any other control byte (which is then decoded anew). No key
// sends either: xterm's, the Linux console's, PuTTY's, SCO's, the VT100's and rxvt's
// keys are CSI sequences without a marker, SS3 sequences, ESC with one character, and
// rxvt's CSI number $ (Shift), whose '$' ends a sequence only after a plain number.

#include <variant>
#include <vector>

#include "host/TerminalCharset.h"
#include "host/TerminalProfile.h"
#include "pc/Keyboard.h"
#include "pc/Types.h"

namespace pc::host {

// The terminal's answer to a cursor position request (ESC [6n).
struct CursorReport {
  Position at;
  friend bool operator==(const CursorReport&, const CursorReport&) = default;
};

using TerminalInput = std::variant<KeyEvent, CursorReport>;

class TerminalKeyDecoder {
 public:
  // The key strings of the terminal's description, taken before the built-in table
  // (SCO's F1 is ESC [ M, which xterm uses for mouse reports). Only strings that
  // begin with ESC are taken.
  void addKeyStrings(const std::vector<TerminalKeyString>& strings);
  // Bytes 0x80-0xFF as the terminal's character set has them (nullptr or UTF-8: as
  // UTF-8). Outside UTF-8, 0x9B and 0x8F are the 8-bit CSI and SS3 and other C1
  // codes are dropped; in ASCII 0xA0-0xFF are Meta (Alt) keys; raw code page 437
  // has no C1 codes, every byte is its character. Must outlive the decoder.
  void useCharset(const TerminalCharset* charset) { charset_ = charset; }

  // Decodes as much as the bytes so far allow; an incomplete sequence at the end is
  // kept for the next feed.
  std::vector<TerminalInput> feed(BytesView bytes);
  // True while an incomplete sequence waits for more bytes.
  bool pending() const { return !partial_.empty(); }
  // No more bytes came in time (a caller waits a short delay after the last byte: a
  // lone Esc cannot be told from the start of a sequence any other way): a lone ESC
  // is the Esc key, ESC with one character an Alt key (ESC ] the Esc key and ]), an
  // ESC before another ESC the Esc key; any other incomplete sequence is dropped, a
  // terminal's answer up to its end when the rest comes.
  std::vector<TerminalInput> flushPending();

  // While awaited, ESC [ row ; col R is a cursor report; otherwise that form is the
  // F3 key with modifiers (xterm's Shift-F3 is ESC [ 1 ; 2 R). A report is awaited
  // from the request until it comes, however late: an F3 with modifiers typed
  // meanwhile is taken for it, and a report that comes when none is awaited is F3
  // with modifiers where its numbers make one (row 1, column 2 to 16) and dropped
  // otherwise. Receiving a report ends the wait.
  void awaitCursorReport(bool on) { awaitingReport_ = on; }
  bool awaitingCursorReport() const { return awaitingReport_; }

 private:
  struct Step {
    std::size_t consumed = 0;  // 0: incomplete, wait for more bytes
    std::optional<TerminalInput> input;
  };
  Step decodeOne(BytesView bytes);
  // A key string of the description at the start of bytes: the step, an incomplete
  // one while bytes may still become one, or nullopt when none can.
  std::optional<Step> decodeKeyString(BytesView bytes) const;
  Step decodeEscape(BytesView bytes);
  // with: modifiers added to the key (Alt, for an ESC before the sequence).
  Step decodeCsi(BytesView bytes, std::uint8_t with = 0);
  Step decodeSs3(BytesView bytes, std::uint8_t with = 0);
  static Step decodeUtf8(BytesView bytes);
  Step decodeEightBit(BytesView bytes);
  // Drops what is left of a sequence or string being dropped; the count of bytes it
  // took (none while an ESC at the end of a string waits for the byte after it).
  std::size_t skipJunk(BytesView bytes);
  std::size_t skipString(BytesView bytes);
  void skipAnswerCutShort();
  // Whether 0x80-0x9F are C1 control codes (a single-byte character set).
  bool eightBitControls() const;

  // Where a sequence being dropped stands: an overlong one, or a terminal's answer,
  // in its parameters or intermediates, or in a string.
  enum class Junk { None, Parameters, Intermediates, String };

  std::vector<std::pair<Bytes, KeyEvent>> keyStrings_;
  const TerminalCharset* charset_ = nullptr;
  Bytes partial_;
  Junk junk_ = Junk::None;
  // In the parameters of an overlong sequence: whether they are one plain number so
  // far, after which '$' is the final byte.
  bool junkDollarEnds_ = false;
  bool awaitingReport_ = false;
};

}  // namespace pc::host
