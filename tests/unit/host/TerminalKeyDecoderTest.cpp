/*
 * Checks TerminalKeyDecoder by feeding it the bytes terminals send and comparing what comes out
 * with the expected PC keys. The parameterised suites share one test, which decodes every Case
 * once in a single read and once byte by byte, so state kept between feed() calls is tested along
 * with the key tables. The single tests below them cover what a table of finished inputs cannot:
 * flushing a sequence that has stopped half way, overlong input cut at any point, key strings from
 * terminfo, and cursor reports. The order that matters there is feed(), then pending() or
 * flushPending(), then feed() again on the same decoder.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/TerminalKeyDecoder.h"
#include "host/TerminalProfile.h"
#include "pc/Keys.h"

namespace pc::host {
namespace {

using keys::Named;
using keys::named;
// Short names for the modifier bits, which the tables combine with |, as in S | A for Shift with
// Alt.
constexpr std::uint8_t S = modifier::shift;
constexpr std::uint8_t C = modifier::ctrl;
constexpr std::uint8_t A = modifier::alt;

// Hands over all the bytes in one feed() call, as when a read returns complete sequences.
std::vector<TerminalInput> decodeWhole(TerminalKeyDecoder& d, const std::string& bytes) {
  return d.feed(bytes);
}

// Gives each byte a feed() call of its own and joins the results in order. A sequence then decodes
// only if the decoder carries its beginning from one call to the next.
std::vector<TerminalInput> decodeBytewise(TerminalKeyDecoder& d, const std::string& bytes) {
  std::vector<TerminalInput> all;
  for (char b : bytes) {
    // The count-and-character constructor makes a string of exactly one byte even when b is NUL,
    // which a C string would lose.
    auto part = d.feed(std::string(1, b));
    all.insert(all.end(), part.begin(), part.end());
  }
  return all;
}

// Converts the expected keys to TerminalInput, the variant feed() returns, so that whole vectors
// can be compared. An empty list gives an empty vector, meaning that nothing may come out.
std::vector<TerminalInput> inputs(std::vector<KeyEvent> events) {
  return {events.begin(), events.end()};
}

// One row of the tables: the bytes a terminal sends and the keys they must give.
struct Case {
  // A label for failure messages; the test does not pass it to the decoder, so the rows for all
  // terminals must hold together in one default decoder.
  const char* terminal;
  // A std::string rather than a C string, so that it can hold a NUL byte.
  std::string bytes;
  // Left empty where the bytes must be dropped without giving a key.
  std::vector<KeyEvent> keys;
};

// GoogleTest finds this by argument-dependent lookup and uses it to show the parameter, so it must
// stay in the namespace of Case. Bytes outside printable ASCII appear in hex: ESC O P is shown as
// \x1BOP.
void PrintTo(const Case& c, std::ostream* os) {
  *os << c.terminal << " ";
  // Taken as unsigned char, because with a signed char the bytes from 0x80 up would be negative,
  // and %02X would print them sign-extended and overrun the two digits.
  for (unsigned char b : c.bytes) {
    if (b < 0x20 || b >= 0x7F) {
      // Four characters and the terminating NUL need five bytes, so eight are enough.
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", b);
      *os << hex;
    } else {
      *os << b;
    }
  }
}

// Carries the Case parameter; it needs no set-up, since the test makes its own decoders.
class DecodesKeys : public ::testing::TestWithParam<Case> {};

// Uses a separate decoder for each way of feeding, so nothing left by the first can help the
// second. As pending() must be false at the end, a row has to finish its input: a lone ESC, which
// waits for more, cannot be a row here and has its own test below.
TEST_P(DecodesKeys, InOneReadAndOneByteAtATime) {
  const Case& c = GetParam();
  TerminalKeyDecoder whole;
  EXPECT_EQ(decodeWhole(whole, c.bytes), inputs(c.keys));
  EXPECT_FALSE(whole.pending());
  TerminalKeyDecoder split;
  EXPECT_EQ(decodeBytewise(split, c.bytes), inputs(c.keys));
  EXPECT_FALSE(split.pending());
}

// Keeps "\x1b" in a literal of its own. A hex escape takes in all the hex digits after it, so
// "\x1b5" would be read as one number instead of ESC and '5'.
std::string esc(const std::string& rest) {
  return "\x1b" + rest;
}

// The modifier parameter in these sequences is one more than a sum of Shift 1, Alt 2 and Ctrl 4.
// In ESC [1;6R the 6 gives 5, which is 1 + 4, so the key is F3 with Shift and Ctrl; in ESC [1;4Q
// the 4 gives 3, Shift and Alt. Arrows, Home and End are accepted after both ESC [ and ESC O,
// since a terminal's cursor key mode decides which it sends.
INSTANTIATE_TEST_SUITE_P(
    Xterm, DecodesKeys,
    ::testing::Values(
        Case{"xterm", esc("OP"), {named(Named::F1)}}, Case{"xterm", esc("OQ"), {named(Named::F2)}},
        Case{"xterm", esc("OR"), {named(Named::F3)}}, Case{"xterm", esc("OS"), {named(Named::F4)}},
        Case{"xterm", esc("[15~"), {named(Named::F5)}},
        Case{"xterm", esc("[17~"), {named(Named::F6)}},
        Case{"xterm", esc("[18~"), {named(Named::F7)}},
        Case{"xterm", esc("[19~"), {named(Named::F8)}},
        Case{"xterm", esc("[20~"), {named(Named::F9)}},
        Case{"xterm", esc("[21~"), {named(Named::F10)}},
        Case{"xterm", esc("[23~"), {named(Named::F11)}},
        Case{"xterm", esc("[24~"), {named(Named::F12)}},
        Case{"xterm", esc("[1;2P"), {named(Named::F1, S)}},
        Case{"xterm", esc("[1;5P"), {named(Named::F1, C)}},
        Case{"xterm", esc("[1;3P"), {named(Named::F1, A)}},
        Case{"xterm", esc("[1;4Q"), {named(Named::F2, S | A)}},
        Case{"xterm", esc("[1;6R"), {named(Named::F3, S | C)}},
        Case{"xterm", esc("[1;7S"), {named(Named::F4, C | A)}},
        Case{"xterm", esc("[1;8P"), {named(Named::F1, S | C | A)}},
        Case{"xterm", esc("[15;2~"), {named(Named::F5, S)}},
        Case{"xterm", esc("[21;3~"), {named(Named::F10, A)}},
        Case{"xterm", esc("[24;5~"), {named(Named::F12, C)}},
        Case{"xterm (old)", esc("O2P"), {named(Named::F1, S)}},
        Case{"xterm", esc("[A"), {named(Named::Up)}},
        Case{"xterm", esc("[B"), {named(Named::Down)}},
        Case{"xterm", esc("[C"), {named(Named::Right)}},
        Case{"xterm", esc("[D"), {named(Named::Left)}},
        Case{"xterm", esc("[1;5D"), {named(Named::Left, C)}},
        Case{"xterm", esc("[1;5C"), {named(Named::Right, C)}},
        Case{"xterm", esc("[1;3A"), {named(Named::Up, A)}},
        Case{"xterm", esc("OA"), {named(Named::Up)}},
        Case{"xterm", esc("OD"), {named(Named::Left)}},
        Case{"xterm", esc("[H"), {named(Named::Home)}},
        Case{"xterm", esc("[F"), {named(Named::End)}},
        Case{"xterm", esc("OH"), {named(Named::Home)}},
        Case{"xterm", esc("OF"), {named(Named::End)}},
        Case{"xterm", esc("[1;5H"), {named(Named::Home, C)}},
        Case{"xterm", esc("[1;5F"), {named(Named::End, C)}},
        Case{"xterm", esc("[5~"), {named(Named::PageUp)}},
        Case{"xterm", esc("[6~"), {named(Named::PageDown)}},
        Case{"xterm", esc("[2~"), {named(Named::Insert)}},
        Case{"xterm", esc("[3~"), {named(Named::Delete)}},
        Case{"xterm", esc("[5;5~"), {named(Named::PageUp, C)}},
        Case{"xterm", esc("[6;5~"), {named(Named::PageDown, C)}},
        Case{"xterm", esc("[3;5~"), {named(Named::Delete, C)}},
        Case{"xterm", esc("[Z"), {named(Named::Tab, S)}},
        Case{"xterm", esc("OM"), {named(Named::Enter)}}, Case{"xterm", esc("x"), {keys::alt('x')}},
        Case{"xterm", esc("5"), {keys::alt('5')}}, Case{"xterm", esc("0"), {keys::alt('0')}},
        Case{"xterm", esc("X"), {[] {
               // A capital after ESC is Alt with Shift. The expectation starts from Alt-x and adds
               // only the modifier bit, so the key word must be the same as for the small letter.
               KeyEvent e = keys::alt('x');
               e.modifiers |= S;
               return e;
             }()}},
        Case{"xterm", esc("\r"), {named(Named::Enter, A)}},
        Case{"xterm", esc("\x7f"), {named(Named::Backspace, A)}}));

// Home and End come as numbers 1 and 4 here, while the other keys have the xterm forms. Both
// spellings have to work in the same decoder.
INSTANTIATE_TEST_SUITE_P(
    TmuxAndScreen, DecodesKeys,
    ::testing::Values(Case{"tmux-256color", esc("[1~"), {named(Named::Home)}},
                      Case{"tmux-256color", esc("[4~"), {named(Named::End)}},
                      Case{"tmux-256color", esc("OP"), {named(Named::F1)}},
                      Case{"tmux-256color", esc("[1;2P"), {named(Named::F1, S)}},
                      Case{"tmux-256color", esc("[1;5A"), {named(Named::Up, C)}},
                      Case{"tmux-256color", esc("[5;5~"), {named(Named::PageUp, C)}},
                      Case{"tmux-256color", esc("[23;2~"), {named(Named::F11, S)}},
                      Case{"screen", esc("[1~"), {named(Named::Home)}},
                      Case{"screen", esc("[4~"), {named(Named::End)}},
                      Case{"screen", esc("OQ"), {named(Named::F2)}},
                      Case{"screen", esc("[3~"), {named(Named::Delete)}}));

// In ESC [[A the second bracket must not be taken as the final byte, though '[' lies in the range
// of final bytes; otherwise the A would arrive as a typed letter. Shifted function keys have
// numbers of their own instead of a modifier parameter, so ESC [25~ is Shift-F3.
INSTANTIATE_TEST_SUITE_P(LinuxConsole, DecodesKeys,
                         ::testing::Values(Case{"linux", esc("[[A"), {named(Named::F1)}},
                                           Case{"linux", esc("[[B"), {named(Named::F2)}},
                                           Case{"linux", esc("[[C"), {named(Named::F3)}},
                                           Case{"linux", esc("[[D"), {named(Named::F4)}},
                                           Case{"linux", esc("[[E"), {named(Named::F5)}},
                                           Case{"linux", esc("[17~"), {named(Named::F6)}},
                                           Case{"linux", esc("[1~"), {named(Named::Home)}},
                                           Case{"linux", esc("[4~"), {named(Named::End)}},
                                           Case{"linux", esc("[25~"), {named(Named::F3, S)}},
                                           Case{"linux", esc("[26~"), {named(Named::F4, S)}},
                                           Case{"linux", esc("[28~"), {named(Named::F5, S)}},
                                           Case{"linux", esc("[34~"), {named(Named::F10, S)}}));

// The last byte holds the modifier: ~ for none, ^ for Ctrl, $ for Shift and @ for both, so ESC
// [24@ is F12 with Ctrl and Shift. Arrows use small letters instead, as in ESC Od for Ctrl-Left
// and ESC [a for Shift-Up. By the general CSI syntax $ does not end a sequence, so the decoder has
// to know it as an ending here.
INSTANTIATE_TEST_SUITE_P(Rxvt, DecodesKeys,
                         ::testing::Values(Case{"rxvt", esc("[11~"), {named(Named::F1)}},
                                           Case{"rxvt", esc("[12~"), {named(Named::F2)}},
                                           Case{"rxvt", esc("[13~"), {named(Named::F3)}},
                                           Case{"rxvt", esc("[14~"), {named(Named::F4)}},
                                           Case{"rxvt", esc("[7~"), {named(Named::Home)}},
                                           Case{"rxvt", esc("[8~"), {named(Named::End)}},
                                           Case{"rxvt", esc("[11^"), {named(Named::F1, C)}},
                                           Case{"rxvt", esc("[21^"), {named(Named::F10, C)}},
                                           Case{"rxvt", esc("[23$"), {named(Named::F11, S)}},
                                           Case{"rxvt", esc("[24$"), {named(Named::F12, S)}},
                                           Case{"rxvt", esc("[24@"), {named(Named::F12, C | S)}},
                                           Case{"rxvt", esc("[2$"), {named(Named::Insert, S)}},
                                           Case{"rxvt", esc("[5^"), {named(Named::PageUp, C)}},
                                           Case{"rxvt", esc("[7^"), {named(Named::Home, C)}},
                                           Case{"rxvt", esc("Od"), {named(Named::Left, C)}},
                                           Case{"rxvt", esc("Oc"), {named(Named::Right, C)}},
                                           Case{"rxvt", esc("[a"), {named(Named::Up, S)}}));

// A control byte is normally Ctrl with the letter 0x60 above it, so 0x03 is Ctrl-C, but 0x08, 0x09
// and 0x0D are named keys while 0x0A remains Ctrl-J. In UTF-8, C3 A9 is U+00E9, which becomes 0x82
// in code page 437. ESC [1;1R and ESC [12;40R have the form of cursor reports; with none awaited
// they give nothing. ESC before a comma is two keys, unlike ESC before x, and of two ESCs before a
// plain x the first is a key by itself.
INSTANTIATE_TEST_SUITE_P(
    SingleBytes, DecodesKeys,
    ::testing::Values(
        Case{"any", "\x7f", {named(Named::Backspace)}},
        Case{"any", "\b", {named(Named::Backspace)}}, Case{"any", "\r", {named(Named::Enter)}},
        Case{"any", "\t", {named(Named::Tab)}}, Case{"any", "\n", {keys::ctrl('j')}},
        Case{"any", "\x01", {keys::ctrl('a')}}, Case{"any", "\x03", {keys::ctrl('c')}},
        Case{"any", "\x1a", {keys::ctrl('z')}},
        Case{"any", std::string(1, '\0'), {keys::character(0)}},
        Case{"any",
             "\x1c\x1d\x1e\x1f",
             {keys::character(0x1c), keys::character(0x1d), keys::character(0x1e),
              keys::character(0x1f)}},
        Case{"any", "aZ ~", keys::text("aZ ~")},
        // UTF-8 text becomes code page 437; characters without a glyph are dropped.
        Case{"any", "\xc3\xa9", {keys::character(0x82)}},      // é
        Case{"any", "\xc3\x9f", {keys::character(0xE1)}},      // ß
        Case{"any", "\xc2\xbd", {keys::character(0xAB)}},      // ½
        Case{"any", "\xe2\x96\x91", {keys::character(0xB0)}},  // ░
        Case{"any", "\xc2\xa0", {keys::character(0xFF)}},      // no-break space
        Case{"any", "\xe2\x82\xac", {}},                       // € has no glyph
        Case{"any", "\xe2\x98\xba", {}},                       // ☺ would be Ctrl-A
        Case{"any", "\xf0\x9f\x98\x80x", {keys::character('x')}},
        Case{"any", "\xe9x", {keys::character('x')}},  // not UTF-8
        Case{"any", "\xc3x", {keys::character('x')}},  // cut short
        // Unknown sequences are dropped whole, and nothing after them is lost.
        Case{"any", esc("[99~x"), {keys::character('x')}}, Case{"any", esc("[?1;2c"), {}},
        Case{"any", esc("[200~"), {}}, Case{"any", esc("[1;5E"), {}}, Case{"any", esc("[1;1R"), {}},
        Case{"any", esc("[12;40R") + "a", {keys::character('a')}}, Case{"any", esc("O5Z"), {}},
        // A control byte cuts a sequence short and counts on its own.
        Case{"any", esc("[1") + "\x03", {keys::ctrl('c')}},
        Case{"any", esc("[1;5") + esc("OP"), {named(Named::F1)}},
        Case{"any", esc(","), {named(Named::Esc), keys::character(',')}},
        // An Alt that sends ESC before the key's own sequence.
        Case{"meta sends escape", esc(esc("OP")), {named(Named::F1, A)}},
        Case{"meta sends escape", esc(esc("[1;2P")), {named(Named::F1, S | A)}},
        Case{"meta sends escape", esc(esc("[15~")), {named(Named::F5, A)}},
        Case{"meta sends escape", esc(esc("[A")), {named(Named::Up, A)}},
        Case{"meta sends escape", esc(esc("x")), {named(Named::Esc), keys::alt('x')}}));

// The PC keys no terminal has: Ctrl-Alt-P is Ctrl-PrtSc, Ctrl-Alt-S Ctrl-NumLock, as
// ESC before the control code or as the C1 code of an eighth-bit Meta in UTF-8. Ctrl-P
// and Ctrl-S alone stay characters, and no other control code with Alt is one of them.
INSTANTIATE_TEST_SUITE_P(
    EchoAndPauseKeys, DecodesKeys,
    ::testing::Values(Case{"meta sends escape", esc("\x10"), {named(Named::PrintScreen, C)}},
                      Case{"meta sends escape", esc("\x13"), {named(Named::NumLock, C)}},
                      Case{"eighth-bit meta", "\xc2\x90", {named(Named::PrintScreen, C)}},
                      Case{"eighth-bit meta", "\xc2\x93", {named(Named::NumLock, C)}},
                      Case{"any", "\x10\x13", {keys::ctrl('p'), keys::ctrl('s')}},
                      Case{"meta sends escape", esc("\x11"), {named(Named::Esc), keys::ctrl('q')}},
                      Case{"eighth-bit meta", "\xc2\x91x", {keys::character('x')}},
                      Case{"meta sends escape",
                           esc(esc("\x10")),
                           {named(Named::Esc), named(Named::PrintScreen, C)}}));

// Junk of every kind is dropped and the decoder is back in step for the key after it,
// a plain character or a sequence of its own.
INSTANTIATE_TEST_SUITE_P(
    BackInStepAfterJunk, DecodesKeys,
    ::testing::Values(
        Case{"unknown SS3", esc("Ox") + "y", {keys::character('y')}},
        Case{"unknown SS3", esc("OZ") + esc("OP"), {named(Named::F1)}},
        Case{"SS3 tilde", esc("O~") + "a", {keys::character('a')}},
        Case{"SS3 tilde", esc("O~") + esc("[A"), {named(Named::Up)}},
        Case{"unknown CSI", esc("[9z") + "b", {keys::character('b')}},
        Case{"unknown CSI", esc("[1;5Y") + esc("OQ"), {named(Named::F2)}},
        Case{"unknown CSI", esc("[[Z") + "c", {keys::character('c')}},
        Case{"continuations", "\x80\xbf" + std::string("q"), {keys::character('q')}},
        Case{"continuation", "\x9b" + esc("OR"), {named(Named::F3)}},
        Case{"continuation",
             "\xc3\xa9\xa9" + std::string("r"),
             {keys::character(0x82), keys::character('r')}},
        Case{"overlong leads", "\xc0\xc1" + std::string("s"), {keys::character('s')}},
        // Overlong forms of characters that have a glyph (é, ░) are dropped, not decoded.
        Case{"overlong", "\xe0\x83\xa9" + std::string("v"), {keys::character('v')}},
        Case{"overlong", "\xf0\x82\x96\x91" + std::string("w"), {keys::character('w')}},
        Case{"invalid leads",
             "\xf5"
             "a\xf6"
             "b\xf7"
             "c\xf8"
             "d\xf9"
             "e\xfa"
             "f\xfb"
             "g\xfc"
             "h\xfd"
             "i\xfe"
             "j\xff"
             "k",
             keys::text("abcdefghijk")},
        Case{"invalid lead", "\xff" + esc("[B"), {named(Named::Down)}},
        Case{"invalid lead", "\xf5\x80\x80\x80" + std::string("t"), {keys::character('t')}},
        Case{"invalid lead", "\xf8\x82\x96\x91" + std::string("u"), {keys::character('u')}},
        // A lead and a continuation, then a byte that continues nothing: no character.
        Case{"cut short", "\xe2\x96\xc0" + std::string("x"), {keys::character('x')}},
        // The byte that no sequence takes is decoded anew.
        Case{"linux console", esc("[[") + "\x7f", {named(Named::Backspace)}},
        Case{"SS3 with three digits", esc("O123P"), keys::text("3P")}));

// Alt with a capital letter, given as the small one: altShift('p') is what ESC P means when it
// turns out not to begin an answer.
KeyEvent altShift(char c) {
  KeyEvent e = keys::alt(c);
  e.modifiers |= S;
  return e;
}

// What terminals answer is dropped to its end, and the key after it is decoded.
INSTANTIATE_TEST_SUITE_P(
    TerminalAnswers, DecodesKeys,
    ::testing::Values(
        Case{"device attributes", esc("[?1;2c") + "k", {keys::character('k')}},
        Case{"secondary attributes", esc("[>0;276;0c") + esc("OP"), {named(Named::F1)}},
        Case{"private cursor report", esc("[?12;5R") + "a", {keys::character('a')}},
        Case{"private mode report", esc("[?2026;2$y") + "y", {keys::character('y')}},
        Case{"mode report", esc("[12;2$y") + "n", {keys::character('n')}},
        Case{"OSC to BEL", esc("]11;rgb:0000/0000/0000") + "\a" + "k", {keys::character('k')}},
        Case{
            "OSC to ST", esc("]10;rgb:ffff/ffff/ffff") + esc("\\") + esc("[A"), {named(Named::Up)}},
        Case{"OSC title", esc("]lThe title") + esc("\\") + "t", {keys::character('t')}},
        Case{"OSC longer than any key",
             esc("]4;1;rgb:") + std::string(100, 'f') + "\a" + "x",
             {keys::character('x')}},
        Case{"DCS setting", esc("P1$r0;1m") + esc("\\") + "d", {keys::character('d')}},
        Case{"DCS version", esc("P>|xterm(380)") + esc("\\") + "v", {keys::character('v')}},
        Case{"DCS unit id", esc("P!|00000000") + esc("\\") + "3", {keys::character('3')}},
        Case{"cancelled", esc("]11;rgb") + "\x18" + "c", {keys::character('c')}},
        Case{"cut short by a control", esc("]11;rgb") + "\r", {named(Named::Enter)}},
        Case{"cut short by a key", esc("]11;rgb") + esc("OP"), {named(Named::F1)}},
        // No answer: the keys they look like.
        Case{"Esc and ]",
             esc("]x"),
             {named(Named::Esc), keys::character(']'), keys::character('x')}},
        Case{"Alt-P", esc("Pq"), {altShift('p'), keys::character('q')}},
        Case{"rxvt Shift-Insert",
             esc("[2$") + "y",
             {named(Named::Insert, S), keys::character('y')}}));

// An answer whose rest comes after the escape delay has run out is dropped all the
// same when the rest comes; ESC ] and ESC P alone were keys.
TEST(TerminalKeyDecoder, AnAnswerCutByTheEscapeDelayIsDroppedToItsEnd) {
  // Each row is fed in two parts with a flush between them, which stands for the escape delay
  // running out.
  const struct {
    std::string before;
    // What the flush itself must release; empty where the beginning could be no key.
    std::vector<KeyEvent> flushed;
    std::string after;
    // What the second part must give. After ESC [?1;2 the late c still ends the answer and is
    // swallowed, so that "cx" gives just x.
    std::vector<KeyEvent> keys;
  } cases[] = {
      {esc("[?1;2"), {}, "cx", keys::text("x")},
      {esc("[>0;27"), {}, "6;0cy", keys::text("y")},
      {esc("[12;2$"), {}, "yz", keys::text("z")},
      {esc("]11;rgb:00"), {}, "00/0000/0000\aw", keys::text("w")},
      {esc("]"), {named(Named::Esc), keys::character(']')}, "1", keys::text("1")},
      {esc("P"), {altShift('p')}, "1", keys::text("1")},
      {esc("[1;5"), {}, "Aq", keys::text("Aq")},  // a key's sequence, not an answer
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.before);
    TerminalKeyDecoder d;
    // Nothing may come out before the flush, because the next byte could still complete the
    // sequence.
    EXPECT_TRUE(d.feed(c.before).empty());
    EXPECT_EQ(d.flushPending(), inputs(c.flushed));
    // False even for a row whose answer is still being discarded: pending() tells of input that a
    // flush could release, not of a rest that will be dropped.
    EXPECT_FALSE(d.pending());
    EXPECT_EQ(d.feed(c.after), inputs(c.keys));
  }
}

// However answers come around them, the keys of the terminals sysops use arrive: the
// key strings of each description decode to their keys, and no key string of it
// (whatever key it is) takes the key typed after it.
TEST(TerminalKeyDecoder, NoKeyStringOfADescriptionIsTakenForAnAnswer) {
  // A device attributes answer, ended by its c, and a colour answer, ended by ESC \, so both kinds
  // of ending stand directly before a key string.
  const std::string answers = esc("[?1;2c") + esc("]11;rgb:0000/0000/0000") + esc("\\");
  for (const char* term : {"xterm", "linux", "putty", "scoansi", "vt100", "rxvt", "wy60"}) {
    SCOPED_TRACE(term);
    const TerminalProfile profile = profileOf(term);
    // The descriptions depend on the machine the test runs on. A missing one is reported and
    // passed over, and the loop goes on with the next name.
    if (!profile.described) {
      std::printf("no terminfo description of %s here: not checked\n", term);
      continue;
    }
    // Each key string comes twice, with answers before both, so the second copy shows that the
    // first left the decoder in step. Feeding byte by byte also makes it tell key from answer
    // without seeing ahead.
    for (const TerminalKeyString& key : profile.keys) {
      TerminalKeyDecoder d;
      // The strings must be added before any bytes are fed, since some of them may be known only
      // from the description.
      d.addKeyStrings(profile.keys);
      const std::string bytes = answers + key.sequence + answers + key.sequence;
      const KeyEvent k = named(key.key, key.modifiers);
      EXPECT_EQ(decodeBytewise(d, bytes), inputs({k, k})) << key.sequence.substr(1);
    }
    // These strings include keys that have no entry in profile.keys, so what they decode to is not
    // checked. Only strings of two bytes or more that begin with ESC are tried.
    for (const auto& [name, value] : profile.strings) {
      // kmous is the start of a mouse report, which nothing here asks for.
      if (name[0] != 'k' || name == "kmous" || value.size() < 2 || value[0] != '\x1b') continue;
      // A new decoder for each string, so one that is left open cannot spoil the check of the
      // next.
      TerminalKeyDecoder d;
      d.addKeyStrings(profile.keys);
      // An answer and then z follow the string. If the decoder still took the string as
      // unfinished, it could swallow the z or give it as part of something else.
      const auto decoded = d.feed(value + "\x1b[?1;2cz");
      // Must stop the test here, as back() on an empty vector is undefined.
      ASSERT_FALSE(decoded.empty()) << name;
      EXPECT_EQ(decoded.back(), TerminalInput(keys::character('z'))) << name;
    }
  }
}

// A key word has the scan code in its high byte and the character in its low byte: y is 0x1579,
// where 0x79 is 'y', and F1 is 0x3B00 with no character. Alt-F1 must give 0x6800 in both its
// spellings, ESC [1;3P and ESC ESC O P.
TEST(TerminalKeyDecoder, GivesThePcKeyWords) {
  struct Expect {
    std::string bytes;
    std::uint16_t word;
  };
  // A few key words checked by number, so a wrong key in the tables cannot hide behind
  // the helpers that build the expectations.
  for (const Expect& e :
       {Expect{esc("OP"), 0x3B00}, Expect{esc("[1;2P"), 0x5400}, Expect{esc("[1;5P"), 0x5E00},
        Expect{esc("[1;3P"), 0x6800}, Expect{esc(esc("OP")), 0x6800}, Expect{esc("[24~"), 0x8600},
        Expect{esc("[A"), 0x4800}, Expect{esc("[1;5D"), 0x7300}, Expect{esc("[Z"), 0x0F00},
        Expect{esc("x"), 0x2D00}, Expect{"\x7f", 0x0E08}, Expect{"\r", 0x1C0D}, Expect{"y", 0x1579},
        Expect{"\x03", 0x2E03}, Expect{esc("\x10"), 0x7200}, Expect{"\x10", 0x1910},
        Expect{"\x13", 0x1F13}}) {
    TerminalKeyDecoder d;
    auto out = d.feed(e.bytes);
    // Guards out[0] below; an input that gives no key or several ends the test here.
    ASSERT_EQ(out.size(), 1u) << e.bytes;
    // std::get throws if the input is not a KeyEvent, so a wrong kind of result fails too.
    EXPECT_EQ(std::get<KeyEvent>(out[0]).word, e.word) << e.bytes;
  }
}

// ESC may be the key or the start of a sequence, and only more bytes or the passing of time can
// tell. So feed() gives nothing, pending() says that something is held, and flushPending() settles
// it as the key. A late "[A" is then two typed characters and not the Up key.
TEST(TerminalKeyDecoder, LoneEscWaitsThenFlushesAsEsc) {
  TerminalKeyDecoder d;
  EXPECT_TRUE(d.feed("\x1b").empty());
  EXPECT_TRUE(d.pending());
  EXPECT_EQ(d.flushPending(), inputs({named(Named::Esc)}));
  EXPECT_FALSE(d.pending());
  // After the flush the next bytes start afresh.
  EXPECT_EQ(d.feed("[A"), inputs(keys::text("[A")));
}

// One decoder goes through all the steps, so each flush must also leave it clean for the next. ESC
// [ and ESC O are complete as Alt keys, but ESC [1; is no key and flushes to nothing.
TEST(TerminalKeyDecoder, IncompleteSequencesFlushAsAltKeyOrNothing) {
  TerminalKeyDecoder d;
  EXPECT_TRUE(d.feed("\x1b[").empty());
  EXPECT_EQ(d.flushPending(), inputs({keys::alt('[')}));
  EXPECT_TRUE(d.feed("\x1bO").empty());
  // The O is a capital, so the expected key is Alt-o with Shift added.
  auto altO = keys::alt('o');
  altO.modifiers |= S;
  EXPECT_EQ(d.flushPending(), inputs({altO}));
  EXPECT_TRUE(d.feed("\x1b[1;").empty());
  EXPECT_TRUE(d.flushPending().empty());
  // The first two bytes of a three-byte UTF-8 character. They are held like a sequence, but a
  // flush drops them, as part of a character gives no key.
  EXPECT_TRUE(d.feed("\xe2\x96").empty());
  EXPECT_TRUE(d.pending());
  EXPECT_TRUE(d.flushPending().empty());
  EXPECT_FALSE(d.pending());
}

// Two ESCs can begin the sequence of a key pressed with Alt, so they wait as one does. When the
// rest does not come, the first is the Esc key, and the second is Esc too or, with an O after it,
// Alt-Shift-O.
TEST(TerminalKeyDecoder, EscTwiceWaitsThenFlushesAsTwoEscs) {
  TerminalKeyDecoder d;
  EXPECT_TRUE(d.feed("\x1b\x1b").empty()) << "the start of an Alt key's sequence";
  EXPECT_TRUE(d.pending());
  EXPECT_EQ(d.flushPending(), inputs({named(Named::Esc), named(Named::Esc)}));
  EXPECT_TRUE(d.feed("\x1b\x1bO").empty());
  auto altO = keys::alt('o');
  altO.modifiers |= S;
  EXPECT_EQ(d.flushPending(), inputs({named(Named::Esc), altO}));
  EXPECT_FALSE(d.pending());
}

// Once a sequence is too long to be a key the decoder holds nothing a flush could release, so
// pending() is false although no final byte has come.
TEST(TerminalKeyDecoder, OverlongSequenceIsDroppedNotBuffered) {
  TerminalKeyDecoder d;
  EXPECT_TRUE(d.feed("\x1b[" + std::string(40, '1')).empty());
  EXPECT_FALSE(d.pending());
}

// However its bytes are cut into reads, an overlong sequence is dropped to its final
// byte, and what follows is decoded as it would be in one read.
TEST(TerminalKeyDecoder, OverlongSequenceIsDroppedAlikeWhereverItIsCut) {
  // ESC [ and fifty bytes that are all legal CSI parameters, so none of them ends the sequence and
  // the ending is left to the tail.
  const std::string junk = "\x1b[" + std::string(20, ':') + std::string(30, '=');
  // The tails end the junk in different ways. In "::$yw" the $ is an intermediate byte and y the
  // final one, so w is the first key. In " 1" a digit follows an intermediate byte, which CSI
  // syntax does not allow, so the junk ends there and the 1 counts as typed. The carriage return
  // in "\rq" also breaks it off and is itself a key.
  const struct {
    std::string tail;
    std::vector<KeyEvent> keys;
  } cases[] = {
      {"~x", keys::text("x")}, {"::$yw", keys::text("w")}, {"  !~z", keys::text("z")},
      {" 1", keys::text("1")}, {"\rq", keys::text("\rq")},
  };
  for (const auto& c : cases) {
    const std::string bytes = junk + c.tail;
    // Runs from 0 up to and including the size, so the first or the second read is empty at the
    // ends. With the tail "~x" there are 54 bytes and 55 cuts.
    for (std::size_t cut = 0; cut <= bytes.size(); ++cut) {
      SCOPED_TRACE(c.tail + " cut at " + std::to_string(cut));
      TerminalKeyDecoder d;
      auto got = d.feed(bytes.substr(0, cut));
      const auto rest = d.feed(bytes.substr(cut));
      // The results of both reads are joined before comparing, because the cut decides which of
      // them a key appears in.
      got.insert(got.end(), rest.begin(), rest.end());
      EXPECT_EQ(got, inputs(c.keys));
    }
  }
}

// ESC [1;2R is both Shift-F3 and a report of row 1, column 2. The bytes cannot settle it, so the
// caller must say beforehand that it expects a report.
TEST(TerminalKeyDecoder, CursorReportOnlyWhileAwaited) {
  TerminalKeyDecoder d;
  // Not awaited: ESC [1;2R is Shift-F3.
  EXPECT_EQ(d.feed("\x1b[1;2R"), inputs({named(Named::F3, S)}));

  d.awaitCursorReport(true);
  // Fed byte by byte with a key on either side: the wait must last over several feed() calls and
  // must not disturb the order of the inputs.
  auto out = decodeBytewise(d, "a\x1b[1;2Rb");
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(out[0], TerminalInput(keys::character('a')));
  EXPECT_EQ(out[1], TerminalInput(CursorReport{{1, 2}}));
  EXPECT_EQ(out[2], TerminalInput(keys::character('b')));
  // One report ends the wait.
  EXPECT_FALSE(d.awaitingCursorReport());
  // The same bytes as the report are a key again, now that the wait is over.
  EXPECT_EQ(d.feed("\x1b[1;2R"), inputs({named(Named::F3, S)}));

  // Each report needs a new call, as the one before used up the wait.
  d.awaitCursorReport(true);
  EXPECT_EQ(d.feed("\x1b[25;80R"), (std::vector<TerminalInput>{CursorReport{{25, 80}}}));
  // Keys that are no report pass through while awaiting.
  d.awaitCursorReport(true);
  EXPECT_EQ(d.feed("\x1b[1;5P"), inputs({named(Named::F1, C)}));
}

}  // namespace
}  // namespace pc::host
