#pragma once
// A terminal's line-discipline settings (termios), comparable byte for byte.

#include <termios.h>

#include <ostream>
#include <string>

namespace e2e {

class TerminalSettings {
 public:
  // Zero-filled, so that padding compares equal as well.
  TerminalSettings();
  explicit TerminalSettings(const termios& settings);

  // Reads the settings of the terminal open on fd; throws std::system_error.
  // On Linux a pty master reports its slave's settings.
  static TerminalSettings of(int fd);
  // What a shell's interactive terminal is set to: cooked (canonical) input with echo,
  // signal keys, CR read as NL, NL written as CR NL, 8-bit UTF-8 input, the usual
  // control characters.
  static TerminalSettings shellDefault();

  const termios& raw() const { return settings_; }
  bool canonical() const { return (settings_.c_lflag & ICANON) != 0; }
  bool echoes() const { return (settings_.c_lflag & ECHO) != 0; }

  // Lists every field that differs ("c_lflag: 0x8a3b -> 0x8a0b (cleared ECHO ICANON)"),
  // one per line; empty when the two are equal.
  static std::string describeDifference(const TerminalSettings& before,
                                        const TerminalSettings& after);

  friend bool operator==(const TerminalSettings& a, const TerminalSettings& b);

 private:
  termios settings_;
};

void PrintTo(const TerminalSettings& settings, std::ostream* os);

}  // namespace e2e
