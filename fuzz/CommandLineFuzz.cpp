// The interpreter's command line: any line is taken apart into a command and its
// arguments that lie within it, and the arguments split into words without blanks
// that together hold every other byte of the arguments in order.

#include "command/Commands.h"
#include "dosexec/Arguments.h"
#include "fuzz/FuzzCheck.h"

namespace {

bool within(pc::BytesView part, pc::BytesView whole) {
  // An empty part has no bytes to misplace, so its pointer, which may be null, is not compared.
  return part.empty() ||
         (part.data() >= whole.data() && part.data() + part.size() <= whole.data() + whole.size());
}

// Only space and tab count: a CR or LF inside the arguments is an ordinary byte that the words
// must keep.
bool blank(char c) {
  return c == ' ' || c == '\t';
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const pc::BytesView line(reinterpret_cast<const char*>(data), size);
  const command::ParsedLine parsed = command::parseLine(line);
  kvfuzz::check(within(parsed.word, line) && within(parsed.arguments, line),
                "word and arguments lie within the line");
  // front and back need a non-empty view.
  if (!parsed.arguments.empty()) {
    kvfuzz::check(!blank(parsed.arguments.front()) && !blank(parsed.arguments.back()),
                  "arguments carry no blanks at their ends");
  }
  switch (parsed.kind) {
    case command::LineKind::Empty:
      for (const char c : line) {
        kvfuzz::check(blank(c) || c == '\r' || c == '\n', "only a blank line is empty");
      }
      // An empty line ends here, so the word split below is checked for the other kinds only.
      return 0;
    case command::LineKind::DriveSwitch:
      kvfuzz::check(parsed.drive >= 'A' && parsed.drive <= 'Z', "a drive switch names a letter");
      break;
    case command::LineKind::Program:
      kvfuzz::check(!parsed.word.empty(), "a program has a name");
      for (const char c : parsed.word) kvfuzz::check(!blank(c), "a program's name has no blank");
      break;
    default:
      // Every kind without a case of its own lands here, so an internal command whose word is
      // shorter than 2 or longer than 5 characters breaks this check.
      kvfuzz::check(parsed.word.size() >= 2 && parsed.word.size() <= 5,
                    "an internal command is named by its word");
      break;
  }
  // Joined without separators, the words must equal the arguments stripped of blanks: "/A  x" has
  // to give "/Ax" on both sides, so a lost, doubled or reordered byte shows up.
  pc::Bytes joined;
  for (const pc::Bytes& word : dosexec::splitWords(parsed.arguments)) {
    kvfuzz::check(!word.empty(), "no empty word");
    for (const char c : word) kvfuzz::check(!blank(c), "no blank inside a word");
    joined += word;
  }
  pc::Bytes expected;
  for (const char c : parsed.arguments) {
    if (!blank(c)) expected += c;
  }
  kvfuzz::check(joined == expected, "the words hold every other byte of the arguments");
  return 0;
}
