#pragma once
// The padding of a terminfo string ("$<5>", "$<2*/>"): the delays a slow terminal
// needs after some operations, sent as pad characters at the line's speed, by the
// rules tputs keeps.

#include <termios.h>

#include <string>
#include <string_view>

namespace pc::host {

struct PaddingRules {
  int baud = 0;                 // the line's output speed; 0: unknown, no pad characters
  bool xonXoff = false;         // xon: the terminal paces the line, only mandatory delays count
  int paddingBaudRate = -1;     // pb: no delays below this speed; -1: not given
  char padCharacter = '\0';     // pad
  bool noPadCharacter = false;  // npc: the terminal has no pad character
};

// s with each delay replaced by the pad characters that fill it at the line's speed
// (9 bits to a character), or by nothing where the rules leave it out: a delay counts
// when it is mandatory ("/"), or on a line without XON/XOFF at pb or above. affected:
// the lines the operation affects, for a delay given per line ("*"). Without a pad
// character a delay would be a pause in the output, which collected output cannot
// hold: it is left out.
std::string padded(std::string_view s, const PaddingRules& rules, int affected = 1);

// The output speed of a line with the settings t, in bits per second; 0 when none.
int lineSpeed(const termios& t);

}  // namespace pc::host
