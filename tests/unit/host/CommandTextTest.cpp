// The plain text lines of a command's terminal output: control sequences out, a line
// overwritten as the screen shows it, one line for each line written, however the
// output is cut into reads.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/CommandText.h"

namespace pc::host {
namespace {

using Lines = std::vector<std::string>;

// Runs the output through a fresh CommandText in reads of piece bytes and returns its lines. piece
// must be above zero, or the loop would not advance.
Lines linesOf(const std::string& output, bool utf8, std::size_t piece) {
  CommandText text(utf8);
  for (std::size_t at = 0; at < output.size(); at += piece) {
    text.feed(output.data() + at, std::min(piece, output.size() - at));
  }
  // Ends the command, so that a last line without a line feed is counted; it must come before
  // takeLines.
  text.finish();
  return text.takeLines();
}

TEST(CommandText, LinesAsTheScreenShowsThemWhateverTheReads) {
  // Each case gives the bytes and the lines they leave. In the cursor case a stands in column 1,
  // forward 3 puts b in column 5, back 2 puts c in column 4, and d then replaces a in column 1,
  // which leaves d, two blanks, c and b.
  const struct {
    const char* name;
    std::string output;
    bool utf8;
    Lines lines;
  } cases[] = {
      {"plain lines",
       "Creating MAIN.ZIP\r\n  adding KV.CFG\r\n",
       true,
       {"Creating MAIN.ZIP", "  adding KV.CFG"}},
      {"empty lines kept, trailing blanks dropped", "a  \r\n\r\n\nb\r\n", true, {"a", "", "", "b"}},
      {"colours and modes taken out",
       "\x1b[1;31mred\x1b[0m \x1b[?25l\x1b(Bok\x1b=\r\n",
       true,
       {"red ok"}},
      {"moves to other rows taken out", "\x1b[2J\x1b[5;10Htitle\x1b[H\r\n", true, {"title"}},
      {"a title string taken out, ended by BEL or ST",
       "\x1b]0;one\x07"
       "a\x1b]2;two\x1b\\b\n",
       true,
       {"ab"}},
      {"carriage return: the progress overwritten",
       "Packing   5%\rPacking  50%\rPacking 100%\r\n",
       true,
       {"Packing 100%"}},
      {"carriage return and erase to the end",
       "Deflating LONGNAME.DAT\rdone\x1b[K\r\n",
       true,
       {"done"}},
      {"erase the whole line", "junk\x1b[2K\rkept\n", true, {"kept"}},
      {"backspace overwrites", "abc\b\bX\r\n", true, {"aXc"}},
      {"backspace stops at the start", "\b\bab\n", true, {"ab"}},
      {"tab to the next stop of eight", "a\tb\r\n", true, {"a       b"}},
      {"cursor forward and back within the line", "a\x1b[3Cb\x1b[2Dc\x1b[1Gd\n", true, {"d  cb"}},
      {"bell and other controls dropped", "be\x07l\x0el\x0f\r\n", true, {"bell"}},
      {"a line not ended counts when the command ends",
       "Delete every file (Y/N)?Y",
       true,
       {"Delete every file (Y/N)?Y"}},
      {"a sequence cut short at the end is dropped", "last\r\n\x1b[1;3", true, {"last"}},
      {"UTF-8: a column per character",
       "\xc3\x84\xc3\x96\xc3\x9c\rX\n",
       true,
       {"X\xc3\x96\xc3\x9c"}},
      {"UTF-8: a box-drawing line",
       "\xe2\x94\x8c\xe2\x94\x80\xe2\x94\x90\n",
       true,
       {"\xe2\x94\x8c\xe2\x94\x80\xe2\x94\x90"}},
      {"a single-byte set: a column per byte", "\xc4\xd6\rX\n", false, {"X\xd6"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A piece one larger than the output gives a single read, and stays above zero should a case
    // have no output.
    EXPECT_EQ(linesOf(c.output, c.utf8, c.output.size() + 1), c.lines);
    // Cut after every byte: in the middle of every sequence and character.
    EXPECT_EQ(linesOf(c.output, c.utf8, 1), c.lines);
  }
}

TEST(CommandText, ManyLinesInOneReadAreEachALineInOrder) {
  std::string output;
  Lines expected;
  for (int i = 1; i <= 2000; ++i) {
    output += "line " + std::to_string(i) + "\r\n";
    expected.push_back("line " + std::to_string(i));
  }
  CommandText text(true);
  text.feed(output.data(), output.size());
  // No finish is needed here, as each line has its line feed. Taking the lines also removes them,
  // so the second call finds none.
  EXPECT_EQ(text.takeLines(), expected);
  EXPECT_TRUE(text.takeLines().empty());
}

TEST(CommandText, LinesAreTakenAsTheyEndAndTheNextCommandStartsAfresh) {
  CommandText text(true);
  // The read ends inside a line: only the first is complete, and tw waits within text for the o of
  // the next read.
  text.feed("one\r\ntw", 7);
  EXPECT_EQ(text.takeLines(), Lines{"one"});
  text.feed("o\r\n\x1b[3", 6);
  EXPECT_EQ(text.takeLines(), Lines{"two"});
  // Drops the unfinished sequence. Without this the 1m of the next read would complete it as a
  // colour code, and only the word next would be left.
  text.finish();
  // The cut sequence does not swallow the next command's first characters.
  text.feed("1mnext\n", 7);
  EXPECT_EQ(text.takeLines(), Lines{"1mnext"});
}

TEST(CommandText, AnEndlessLineIsCutAtItsLimit) {
  const std::string output(2 * CommandText::maxLineLength + 10, 'x');
  // With no line feed the text is split at the limit: two full lines and the 10 characters over,
  // which finish in linesOf adds as the third.
  const Lines lines = linesOf(output, true, 4096);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].size(), CommandText::maxLineLength);
  EXPECT_EQ(lines[1].size(), CommandText::maxLineLength);
  EXPECT_EQ(lines[2], std::string(10, 'x'));
}

}  // namespace
}  // namespace pc::host
