#pragma once
// The PC text display: video BIOS services plus text video memory.

#include "pc/Types.h"

namespace pc {

enum class CursorShape : std::uint8_t { Hidden, Underline, HalfBlock, Block };

// Bit 7 of a mode number given to setMode: keep the video memory instead of clearing it.
inline constexpr int keepVideoMemory = 0x80;

class Display {
 public:
  virtual ~Display() = default;

  // Video mode number (3 is 80x25 colour text, 7 monochrome text), without bit 7.
  virtual int mode() const = 0;
  // Sets the mode (mode & 0x7F) and homes the cursor, as the video BIOS does. The
  // screen is cleared unless bit 7 (keepVideoMemory) is set; then the cells stay as
  // they are in video memory.
  virtual void setMode(int mode) = 0;

  virtual int columns() const = 0;
  virtual int rows() const = 0;

  virtual Position cursor() const = 0;
  virtual void moveCursor(Position at) = 0;
  virtual CursorShape cursorShape() const = 0;
  virtual void setCursorShape(CursorShape shape) = 0;

  virtual Cell cellAt(Position at) const = 0;
  // Pre: the run lies inside one row (at.column + text.size() - 1 <= columns()).
  virtual void write(Position at, BytesView text, Attribute attribute) = 0;
  // Fills the rectangle from topLeft to bottomRight inclusive.
  virtual void fill(Position topLeft, Position bottomRight, std::uint8_t character,
                    Attribute attribute) = 0;
  // Rows top..bottom (full width) move up by one; row bottom becomes blank in fill.
  virtual void scrollUp(int top, int bottom, Attribute fill) = 0;
  virtual void beep() = 0;
  // Makes everything written so far visible (a no-op where writes are immediate).
  virtual void flush() = 0;
};

}  // namespace pc
