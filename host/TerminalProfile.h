#pragma once
// What the terminal named by TERM can do, from its terminfo description: whether it
// can place the cursor, how many colours it has, whether it takes a cursor shape and
// answers a cursor position request, and the strings its keys send. Without TERM,
// or for a TERM that terminfo does not know, the built-in profile of an
// xterm-compatible terminal stands in, as the programs have always assumed.

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "pc/Keys.h"
#include "pc/Types.h"

namespace pc::host {

struct TerminalKeyString {
  Bytes sequence;
  keys::Named key;
  std::uint8_t modifiers = 0;  // pc::modifier bits the key comes with
  friend bool operator==(const TerminalKeyString&, const TerminalKeyString&) = default;
};

struct TerminalProfile {
  std::string name;          // TERM as given; empty when unset
  bool described = false;    // terminfo knows it
  bool placesCursor = true;  // cup: it can move the cursor to a row and column
  // 16 foreground colours by SGR 90-97; with 8, the bright ones are bold 30-37.
  bool sixteenColours = true;
  bool cursorShapes = true;             // Ss: takes DECSCUSR (ESC [ n SP q)
  bool cursorReports = true;            // u7: answers ESC [ 6 n
  std::vector<TerminalKeyString> keys;  // the key strings of its description
  // The description itself, by terminfo names: its string capabilities as written
  // there (parameters and padding not yet resolved), its flags that are set and its
  // numbers. Empty for the built-in profile.
  std::map<std::string, std::string, std::less<>> strings;
  std::set<std::string, std::less<>> flags;
  std::map<std::string, int, std::less<>> numbers;
};

// The profile of an xterm-compatible terminal: everything the programs use.
TerminalProfile builtInProfile();

// The profile of the terminal named term (nullptr or empty: TERM unset), read from
// the terminfo database. A name the database does not know gets the built-in
// profile with described false.
TerminalProfile profileOf(const char* term);

// Why the programs cannot run on this terminal (it cannot place the cursor), or
// nullopt when they can. One line for the sysop.
std::optional<std::string> unusable(const TerminalProfile& profile);

}  // namespace pc::host
