#pragma once
// The control strings the display sends, resolved for one terminal: from its terminfo
// description (parameters filled in by tiparm, padding sent as tputs sends it), or,
// for a terminal that has no description, the built-in set of an xterm-compatible
// terminal that the programs have always sent. A capability the terminal lacks is
// none; the display does without it.

#include <array>
#include <optional>
#include <string>

#include "host/TerminalPadding.h"
#include "host/TerminalProfile.h"
#include "pc/Types.h"

namespace pc::host {

// How a terminal shows the PC's colours: sixteen foreground colours of its own; eight,
// the bright ones as bold; or none at all, bold standing for bright.
enum class Colours { Sixteen, Eight, None };

class TerminalCodes {
 public:
  // The string capabilities the display draws with, each with its terminfo name.
  enum class Code {
    CursorAddress,    // cup: row, column (from 0)
    Up,               // cuu: count
    UpOne,            // cuu1
    Down,             // cud: count
    DownOne,          // cud1
    Right,            // cuf: count
    RightOne,         // cuf1
    Left,             // cub: count
    LeftOne,          // cub1
    Column,           // hpa: column (from 0)
    CarriageReturn,   // cr
    ScrollForward,    // ind: at the bottom of the scroll region, scrolls it
    Clear,            // clear
    EraseLine,        // el: to the end of the line
    EraseCharacters,  // ech: count
    EraseScreen,      // ed: to the end of the screen
    ScrollRegion,     // csr: top, bottom (from 0)
    SaveCursor,       // sc
    RestoreCursor,    // rc
    DeleteLine,       // dl1
    InsertLine,       // il1
    EnterInsert,      // smir
    ExitInsert,       // rmir
    InsertCharacter,  // ich1
    AttributesOff,    // sgr0
    Bold,             // bold
    Blink,            // blink
    Foreground,       // setaf: ANSI colour
    Background,       // setab: ANSI colour
    DefaultColours,   // op
    HideCursor,       // civis
    ShowCursor,       // cnorm
    CursorShape,      // Ss: DECSCUSR number
    TerminalShape,    // Se: the terminal's own shape
    Bell,             // bel
  };
  static constexpr std::size_t codeCount = static_cast<std::size_t>(Code::Bell) + 1;

  // The built-in set: ANSI sequences with parameters of 1 left out, a clear that
  // leaves the cursor where it is, a scroll region reset as ESC [ r that homes the
  // cursor; SGR colours as one sequence each (see Sgr.h).
  static TerminalCodes builtIn(Colours colours = Colours::Sixteen, bool cursorShapes = true);
  // The codes of the profile's description; the built-in set for a profile without one.
  // baud: the line's output speed, for the padding the description asks (0: none).
  static TerminalCodes of(const TerminalProfile& profile, int baud = 0);

  bool builtInSet() const { return builtIn_; }
  Colours colours() const { return colours_; }
  bool cursorShapes() const { return has(Code::CursorShape); }
  // am: writing the last column moves the cursor to the next row (and on the bottom
  // row scrolls the screen), at once or, with xenl (wrapsLate), at the next character.
  bool autoMargins() const { return autoMargins_; }
  bool wrapsLate() const { return wrapsLate_; }
  // Whether the clear homes the cursor (terminfo's does; the built-in one leaves it).
  bool clearHomes() const { return !builtIn_; }
  // Whether setting the scroll region leaves the cursor at home (the built-in set);
  // otherwise its place is unknown afterwards, as terminfo has it.
  bool regionHomes() const { return builtIn_; }

  bool has(Code code) const { return raw_[index(code)].has_value(); }
  // Whether the code sets the attributes on its way (an SGR inside it, as the SCO
  // console's erase codes have), so that what the terminal shows next is not known.
  bool resetsAttributes(Code code) const { return resetsAttributes_[index(code)]; }
  // The string with its parameters and padding resolved; empty when the terminal
  // lacks it. affected: the lines it affects, for padding given per line.
  std::string get(Code code, int first = 0, int second = 0, int affected = 1) const;

  // Pre: row and column from 1.
  std::string cursorAddress(Position at) const;
  // The shortest way the terminal has to move the cursor count places (more than 0);
  // none when it has none. Down may scroll at the bottom of a scroll region.
  std::optional<std::string> up(int count) const;
  std::optional<std::string> down(int count) const;
  std::optional<std::string> right(int count) const;
  std::optional<std::string> left(int count) const;
  // Pre: column from 1.
  std::optional<std::string> column(int column) const;
  // The scroll region of rows top to bottom (from 1) on a screen of rows rows.
  std::optional<std::string> scrollRegion(int top, int bottom, int rows) const;
  // Attributes off and, with colours, the terminal's default colours.
  std::string defaultColours() const;
  // Back to the terminal's own cursor shape (Se, else shape 0); empty without shapes.
  std::string terminalShape() const;

  // What a signal's way out writes: cancels a sequence cut short, resets the scroll
  // region (keeping the cursor where the terminal can), default colours, the
  // terminal's own cursor shape, the cursor shown. rows: the screen's.
  std::string resetSequence(int rows) const;
  // What a stop writes after the reset: the cursor at the start of the bottom row and
  // one line fed, so that the shell starts on a fresh row.
  std::string stopSequence(int rows) const;

 private:
  static std::size_t index(Code code) { return static_cast<std::size_t>(code); }
  std::string expand(Code code, int first, int second, int third, int affected) const;
  // Of count steps, the shorter: the parameterised move or the single one repeated
  // (the parameterised one when they are as long).
  std::optional<std::string> steps(Code counted, Code single, int count) const;

  bool builtIn_ = true;
  Colours colours_ = Colours::Sixteen;
  bool autoMargins_ = true;
  bool wrapsLate_ = true;
  PaddingRules padding_;
  std::array<std::optional<std::string>, codeCount> raw_;
  std::array<bool, codeCount> resetsAttributes_{};
};

}  // namespace pc::host
