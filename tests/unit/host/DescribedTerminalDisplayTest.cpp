// The display on terminals of their own kind, in the codes of their descriptions:
// played on a reference that does what each code means (and libvterm for xterm), the
// screen it shows is the display's shadow, whatever the terminal lacks.

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "RandomOperations.h"
#include "ReferenceTerminal.h"
#include "StringSink.h"
#include "TerminalEmulator.h"
#include "Terminfo.h"
#include "host/TerminalDisplay.h"

namespace pc::host {
namespace {

using Code = TerminalCodes::Code;

// A description, or one with some capabilities taken away, as a terminal that lacks
// them has it.
struct Terminal {
  const char* term;
  std::vector<const char*> without = {};
  std::string name() const {
    std::string n = term;
    for (const char* w : without) n += std::string(" -") + w;
    return n;
  }
};

std::optional<TerminalProfile> profileFor(const Terminal& t) {
  TerminalProfile profile = profileOf(t.term);
  if (!profile.described) {
    std::printf("no terminfo description of %s here: not checked\n", t.term);
    return std::nullopt;
  }
  for (const char* w : t.without) profile.strings.erase(w);
  return profile;
}

const TerminalCharset& ascii() {
  static const TerminalCharset charset = TerminalCharset::named("ASCII");
  return charset;
}

DisplayFeatures featuresOf(const TerminalProfile& profile) {
  DisplayFeatures features;
  features.charset = &ascii();
  features.codes = TerminalCodes::of(profile);
  return features;
}

// The description's own string for a capability, parameters filled in, padding out.
std::string described(const TerminalProfile& profile, const char* name, int first = 0,
                      int second = 0) {
  const auto found = profile.strings.find(name);
  if (found == profile.strings.end()) return {};
  std::string s = terminfo::filledIn(found->second, first, second);
  for (std::size_t at = s.find("$<"); at != std::string::npos; at = s.find("$<")) {
    s.erase(at, s.find('>', at) - at + 1);
  }
  return s;
}

// Every SGR parameter that sets a colour (30-49, 90-107) in bytes.
std::vector<int> colourParameters(const std::string& bytes) {
  std::vector<int> found;
  for (std::size_t at = bytes.find("\x1b["); at != std::string::npos;
       at = bytes.find("\x1b[", at + 1)) {
    std::size_t end = at + 2;
    while (end < bytes.size() &&
           (std::isdigit(static_cast<unsigned char>(bytes[end])) || bytes[end] == ';')) {
      ++end;
    }
    if (end >= bytes.size() || bytes[end] != 'm') continue;
    std::string params = bytes.substr(at + 2, end - at - 2);
    for (std::size_t from = 0; from <= params.size();) {
      std::size_t semicolon = params.find(';', from);
      if (semicolon == std::string::npos) semicolon = params.size();
      const std::string p = params.substr(from, semicolon - from);
      const int n = p.empty() ? 0 : std::stoi(p);
      if ((n >= 30 && n <= 49) || (n >= 90 && n <= 107)) found.push_back(n);
      from = semicolon + 1;
    }
  }
  return found;
}

// A screen such as the programs draw: a title, text in every colour, blinking text,
// a filled box, full rows, the bottom row to its last cell, a scrolled window.
void drawScreen(TerminalDisplay& d) {
  d.fill({1, 1}, {25, 80}, ' ', 0x07);
  d.write({1, 1}, "KV Backup v1.0", 0x0F);
  d.write({1, 67}, "F1 = ABORT", 0x0E);
  for (int colour = 0; colour < 32; ++colour) {
    d.write({3 + colour % 16, 1 + (colour / 16) * 40}, "colour " + std::to_string(colour),
            static_cast<Attribute>((colour & 15) | (colour >= 16 ? 0x80 : 0)));
  }
  d.fill({5, 50}, {9, 70}, 0xB1, 0x02);
  d.fill({6, 52}, {8, 68}, ' ', 0x07);
  d.write({20, 1}, std::string(80, '='), 0x0B);
  d.write({21, 1}, std::string(80, '-'), 0x0C);
  d.write({25, 1}, "bottom row" + std::string(69, '.') + "!", 0x0A);
  d.scrollUp(1, 24, 0x07);
  d.write({24, 1}, "after the scroll", 0x07);
  d.scrollUp(10, 15, 0x07);
  d.fill({22, 10}, {23, 30}, ' ', 0x07);
  d.moveCursor({24, 17});
  d.setCursorShape(CursorShape::Underline);
  d.flushOutput();
}

// Cells the terminal cannot show: the bottom-right one of a terminal that would
// scroll when it is written and cannot insert it there.
bool unshowable(const TerminalCodes& codes, Position at) {
  const bool insert = (codes.has(Code::EnterInsert) && codes.has(Code::ExitInsert)) ||
                      codes.has(Code::InsertCharacter);
  return at == Position{25, 80} && codes.autoMargins() && !codes.wrapsLate() && !insert;
}

void expectShows(const TerminalDisplay& d, const TerminalCodes& codes,
                 const ReferenceTerminal& shown, const std::string& step) {
  for (int r = 1; r <= 25; ++r) {
    for (int c = 1; c <= 80; ++c) {
      if (unshowable(codes, {r, c})) continue;
      const Cell cell = d.cellAt({r, c});
      const char glyph = ascii().glyph(cell.character)[0];
      const ReferenceTerminal::Cell& got = shown.cell(r, c);
      ASSERT_EQ(got.character, glyph) << step << " at " << r << "," << c;
      if (glyph == ' ') continue;
      // Bold and blink where the terminal has them; bold stands for bright without
      // sixteen colours.
      const bool bright = (cell.attribute & 0x08) != 0;
      if (codes.has(Code::Blink)) {
        ASSERT_EQ(got.blink, (cell.attribute & 0x80) != 0) << step << " at " << r << "," << c;
      }
      if (codes.has(Code::Bold) && codes.colours() != Colours::Sixteen) {
        ASSERT_EQ(got.bold, bright) << step << " at " << r << "," << c;
      }
      switch (codes.colours()) {
        case Colours::None:
          break;
        case Colours::Eight:
          ASSERT_EQ(got.foreground, ansiColour(cell.attribute & 7)) << step << " at " << r;
          break;
        case Colours::Sixteen:
          ASSERT_EQ(got.foreground, sgrIndex(cell.attribute)) << step << " at " << r;
          break;
      }
    }
  }
}

const std::vector<Terminal> terminals = {
    {"vt100"},
    {"xterm-mono"},
    {"adm3a"},
    {"wy50"},
    {"scoansi"},
    {"tvi912"},
    {"dm2500"},
    {"linux"},
    {"xterm-256color"},
    {"xterm-mono", {"csr"}},                           // lines deleted and inserted
    {"vt100", {"csr"}},                                // rows repainted
    {"xterm-256color", {"csr", "il1"}},                // rows repainted
    {"vt100", {"el", "ech", "ed", "clear"}},           // blanks written
    {"xterm-256color", {"hpa", "cub", "cuf", "cuu"}},  // single steps only
    {"linux", {"civis", "cnorm", "Ss", "sc", "rc"}},   // no cursor codes
};

TEST(DescribedTerminalDisplay, ShowsTheShadowOnEveryTerminal) {
  for (const Terminal& t : terminals) {
    SCOPED_TRACE(t.name());
    const auto profile = profileFor(t);
    if (!profile) continue;
    StringSink sink;
    const DisplayFeatures features = featuresOf(*profile);
    TerminalDisplay d(sink, {80, 25}, {1, 1}, 80, features);
    ReferenceTerminal shown(*profile, 25, 80);
    drawScreen(d);
    const std::string out = sink.take();
    shown.feed(out);
    expectShows(d, *features.codes, shown, "drawn");
    EXPECT_EQ(shown.wrapScrolls, 0) << "the bottom row was written into its corner";
    EXPECT_EQ(shown.cursor(), (Position{24, 17}));
    d.finish();
    shown.feed(sink.take());
    EXPECT_TRUE(shown.cursorVisible());
    EXPECT_EQ(shown.cursor(), (Position{24, 17}));
  }
}

// The same screen on a terminal of the ANSI kind (libvterm) and on ones with codes of
// their own: the same characters in the same cells.
TEST(DescribedTerminalDisplay, ADrawnScreenIsTheSameOnAnAdm3aAsOnAnXterm) {
  const auto xterm = profileFor({"xterm"});
  if (!xterm) return;
  StringSink xtermSink;
  TerminalDisplay onXterm(xtermSink, {80, 25}, {1, 1}, 80, featuresOf(*xterm));
  drawScreen(onXterm);
  Emulator emulator(25, 80);
  emulator.feed(xtermSink.take());
  for (const Terminal& t : {Terminal{"adm3a"}, Terminal{"wy50"}, Terminal{"scoansi"}}) {
    SCOPED_TRACE(t.term);
    const auto profile = profileFor(t);
    if (!profile) continue;
    StringSink sink;
    const DisplayFeatures features = featuresOf(*profile);
    TerminalDisplay d(sink, {80, 25}, {1, 1}, 80, features);
    drawScreen(d);
    ReferenceTerminal shown(*profile, 25, 80);
    shown.feed(sink.take());
    for (int r = 1; r <= 25; ++r) {
      for (int c = 1; c <= 80; ++c) {
        if (unshowable(*features.codes, {r, c})) continue;
        ASSERT_EQ(static_cast<char32_t>(shown.cell(r, c).character), emulator.character(r, c))
            << r << "," << c;
      }
    }
  }
}

TEST(DescribedTerminalDisplay, TerminalsWithoutColoursGetNoColourAtAll) {
  for (const char* term : {"vt100", "xterm-mono", "adm3a"}) {
    SCOPED_TRACE(term);
    const auto profile = profileFor({term});
    if (!profile) continue;
    StringSink sink;
    TerminalDisplay d(sink, {80, 25}, {1, 1}, 80, featuresOf(*profile));
    drawScreen(d);
    d.redraw();
    d.finish();
    const std::string out = sink.take();
    EXPECT_EQ(colourParameters(out), std::vector<int>{}) << out;
    if (profile->strings.contains("bold")) {
      EXPECT_NE(out.find(described(*profile, "bold")), std::string::npos) << "bright as bold";
    }
  }
}

// The control strings are the description's own: the cursor placed by its cup, the
// screen cleared by its clear, and nothing of the ANSI set.
TEST(DescribedTerminalDisplay, PlacesAndClearsInTheTerminalsOwnCodes) {
  for (const char* term : {"adm3a", "wy50"}) {
    SCOPED_TRACE(term);
    const auto profile = profileFor({term});
    if (!profile) continue;
    StringSink sink;
    TerminalDisplay d(sink, {80, 25}, {1, 1}, 80, featuresOf(*profile));
    d.setCursorShape(CursorShape::Hidden);
    d.fill({1, 1}, {25, 80}, ' ', 0x07);
    d.flushOutput();
    std::string out = sink.take();
    EXPECT_EQ(out, described(*profile, "sgr0") + described(*profile, "clear") +
                       described(*profile, "civis"));
    d.write({5, 10}, "text", 0x07);
    d.flushOutput();
    out += sink.take();
    EXPECT_EQ(out.substr(out.size() - 8), described(*profile, "cup", 4, 9) + "text");
    d.setCursorShape(CursorShape::Block);
    d.moveCursor({12, 40});
    d.flushOutput();
    const std::string shown = sink.take();
    EXPECT_EQ(shown, described(*profile, "cup", 11, 39) + described(*profile, "cnorm"));
    out += shown;
    EXPECT_EQ(out.find("\x1b["), std::string::npos);
  }
}

// A terminal that wraps at once after its last column (am without xenl) stands at
// the start of the next row after a full row, and its bottom-right cell is inserted
// (Wyse's insert mode, SCO's insert character) or left alone (ADM-3A).
TEST(DescribedTerminalDisplay, AWrapAtOnceIsTrackedAndTheCornerNeverScrolls) {
  const struct {
    const char* term;
    const char* insertWith;  // nullptr: the corner is left
  } cases[] = {{"adm3a", nullptr}, {"wy50", "smir"}, {"scoansi", "ich1"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.term);
    const auto profile = profileFor({c.term});
    if (!profile) continue;
    StringSink sink;
    TerminalDisplay d(sink, {80, 25}, {1, 1}, 80, featuresOf(*profile));
    ReferenceTerminal shown(*profile, 25, 80);
    d.setCursorShape(CursorShape::Hidden);
    d.write({3, 1}, std::string(80, 'a'), 0x07);
    d.flushOutput();
    shown.feed(sink.take());
    d.write({4, 1}, "b", 0x07);
    d.flushOutput();
    const std::string next = sink.take();
    EXPECT_EQ(next, "b") << "the cursor wrapped to the next row";
    shown.feed(next);
    d.write({25, 75}, "corner", 0x07);
    d.flushOutput();
    const std::string corner = sink.take();
    shown.feed(corner);
    EXPECT_EQ(shown.wrapScrolls, 0);
    EXPECT_EQ(shown.cell(4, 1).character, 'b');
    EXPECT_EQ(shown.cell(25, 79).character, 'e');
    if (c.insertWith != nullptr) {
      EXPECT_NE(corner.find(described(*profile, c.insertWith) + "e"), std::string::npos);
      EXPECT_EQ(shown.cell(25, 80).character, 'r');
    } else {
      EXPECT_EQ(shown.cell(25, 80).character, ' ') << "left as it was";
    }
  }
}

// Without a scroll region the window scrolls by deleting its top row and inserting a
// row at its bottom; a scroll to the bottom of the screen needs only the deletion.
TEST(DescribedTerminalDisplay, WithoutAScrollRegionLinesAreDeletedAndInserted) {
  const auto profile = profileFor({"xterm-mono", {"csr"}});
  if (!profile) return;
  StringSink sink;
  TerminalDisplay d(sink, {80, 25}, {1, 1}, 80, featuresOf(*profile));
  d.setCursorShape(CursorShape::Hidden);
  for (int r = 1; r <= 25; ++r) d.write({r, 1}, "row " + std::to_string(r), 0x07);
  d.flushOutput();
  sink.take();
  d.scrollUp(1, 24, 0x07);
  d.flushOutput();
  const std::string window = sink.take();
  EXPECT_EQ(window, described(*profile, "cup", 0, 0) + described(*profile, "dl1") +
                        described(*profile, "cup", 23, 0) + described(*profile, "il1"));
  d.scrollUp(3, 25, 0x07);
  d.flushOutput();
  EXPECT_EQ(sink.take(), described(*profile, "cup", 2, 0) + described(*profile, "dl1"));
}

TEST(DescribedTerminalDisplay, WithoutCursorCodesTheCursorIsLeftAsItIs) {
  const auto profile = profileFor({"adm3a"});
  if (!profile) return;
  StringSink sink;
  TerminalDisplay d(sink, {80, 25}, {1, 1}, 80, featuresOf(*profile));
  d.setCursorShape(CursorShape::Hidden);
  d.flushOutput();
  EXPECT_EQ(sink.take(), "") << "no way to hide it";
  d.setCursorShape(CursorShape::Block);
  d.moveCursor({2, 2});
  d.flushOutput();
  EXPECT_EQ(sink.take(), described(*profile, "cup", 1, 1)) << "no shape, only the place";
  d.finish();
  EXPECT_EQ(sink.take(), "");
}

// Many operations in a row on each terminal, what it shows checked against the
// shadow after each flush: catches a cursor the display thinks is elsewhere, a code
// the terminal does not have, a wrap or a scroll it did not expect.
TEST(DescribedTerminalDisplay, EveryTerminalAgreesWithTheShadowThroughAMixOfOperations) {
  for (const Terminal& t : terminals) {
    SCOPED_TRACE(t.name());
    const auto profile = profileFor(t);
    if (!profile) continue;
    StringSink sink;
    const DisplayFeatures features = featuresOf(*profile);
    TerminalDisplay d(sink, {80, 25}, {1, 1}, 80, features);
    ReferenceTerminal shown(*profile, 25, 80);
    playRandomOperations(d, 4321, 600, [&](int step) {
      shown.feed(sink.take());
      expectShows(d, *features.codes, shown, "step " + std::to_string(step));
      ASSERT_EQ(shown.wrapScrolls, 0) << "step " << step;
      if (d.cursorShape() != CursorShape::Hidden) {
        ASSERT_EQ(shown.cursor(), d.cursor()) << "step " << step;
      }
    });
    if (HasFatalFailure()) return;
  }
}

}  // namespace
}  // namespace pc::host
