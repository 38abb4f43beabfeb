/*
 * Builds the bytes of synthetic files: message, log, menu and configuration text, fixed-length
 * records, base64-like lines, and random or gzipped data. The text, record and base64 builders
 * append whole units made by the small helpers until the requested size is reached, then cut the
 * result to length. Content follows from the sequence of draws on the caller's Random, so adding,
 * dropping or moving a draw, or reordering a list, changes the bytes after it. deflatedSize draws
 * nothing; it measures how far given bytes compress.
 */
#include "bench/DataSetContent.h"

#include <libdeflate.h>

#include <array>
#include <cstdio>
#include <memory>
#include <string_view>
#include <vector>

namespace bench {

namespace {

constexpr std::array<std::string_view, 120> words = {
    "the",     "to",      "and",     "a",          "of",       "is",       "you",    "it",
    "for",     "in",      "that",    "on",         "have",     "with",     "this",   "be",
    "I",       "not",     "are",     "can",        "if",       "but",      "my",     "at",
    "your",    "do",      "from",    "will",       "all",      "just",     "one",    "get",
    "what",    "so",      "about",   "there",      "out",      "up",       "file",   "board",
    "call",    "message", "sysop",   "modem",      "baud",     "download", "upload", "door",
    "game",    "node",    "echo",    "net",        "mail",     "reply",    "user",   "time",
    "new",     "last",    "area",    "conference", "access",   "ratio",    "files",  "post",
    "thanks",  "anyone",  "know",    "how",        "program",  "disk",     "drive",  "setup",
    "version", "update",  "problem", "works",      "running",  "batch",    "config", "memory",
    "DOS",     "BBS",     "ANSI",    "terminal",   "protocol", "Zmodem",   "Xmodem", "transfer",
    "weekend", "tonight", "please",  "because",    "really",   "think",    "would",  "should",
    "could",   "people",  "anybody", "help",       "need",     "looking",  "found",  "tried",
    "again",   "still",   "never",   "always",     "great",    "good",     "bad",    "fast",
    "slow",    "line",    "busy",    "login",      "password", "handle",   "city",   "state",
};

constexpr std::array<std::string_view, 32> names = {
    "JOHN SMITH",     "MARY JONES",   "DAVE MILLER",   "SUE BROWN",    "TOM WILSON",
    "ANN TAYLOR",     "BOB ANDERSON", "LISA THOMAS",   "MIKE JACKSON", "KAREN WHITE",
    "STEVE HARRIS",   "NANCY MARTIN", "PAUL THOMPSON", "BETTY GARCIA", "MARK MARTINEZ",
    "SANDY ROBINSON", "GARY CLARK",   "DONNA LEWIS",   "JEFF LEE",     "CAROL WALKER",
    "THE WIZARD",     "NIGHT OWL",    "DARK STAR",     "CAPTAIN ZAP",  "MODEM MAN",
    "SILVER FOX",     "RED BARON",    "LONE WOLF",     "BIT BUCKET",   "PHREAK",
    "GHOST RIDER",    "DR. DOS",
};

constexpr std::array<std::string_view, 12> cities = {
    "SPRINGFIELD", "RIVERSIDE", "FAIRVIEW",   "FRANKLIN", "GREENVILLE", "BRISTOL",
    "CLINTON",     "MADISON",   "GEORGETOWN", "SALEM",    "ARLINGTON",  "ASHLAND",
};

// N comes from the list's type, so the range of the draw follows the list's length. The index is
// not checked, so skewed(N) has to stay below N. The view returned points at a string literal and
// stays valid for the whole run.
template <std::size_t N>
std::string_view pick(Random& random, const std::array<std::string_view, N>& list) {
  return list[random.skewed(N)];
}

// Three two-digit fields joined by separator, drawn in order (never inside one
// expression: the order in which a call's arguments are worked out is the
// compiler's, and the bytes must not depend on it).
std::string threeFields(Random& random, char separator, const std::uint64_t (&ranges)[3][2]) {
  std::string text;
  for (int i = 0; i < 3; ++i) {
    char field[24];
    // Pads to two digits, so draws of 3, 7 and 94 with '-' give "03-07-94", the eight characters
    // that recordFile sets aside for a date.
    std::snprintf(field, sizeof field, "%02u",
                  static_cast<unsigned>(random.between(ranges[i][0], ranges[i][1])));
    if (i > 0) text += separator;
    text += field;
  }
  return text;
}

std::string date(Random& random) {
  // Days stop at 28 so that each month has the day drawn, with no need for a calendar.
  return threeFields(random, '-', {{1, 12}, {1, 28}, {88, 95}});
}

std::string clock(Random& random) {
  return threeFields(random, ':', {{0, 23}, {0, 59}, {0, 59}});
}

std::string sentence(Random& random) {
  std::string text;
  const auto count = random.between(4, 16);
  for (std::uint64_t i = 0; i < count; ++i) {
    if (i > 0) text += ' ';
    text += pick(random, words);
  }
  // Raises only a lower-case first letter, by the ASCII distance of 32: 't' (116) becomes 'T'
  // (84), while "DOS" or "I" stays as it is. The text is not empty here, since at least four words
  // are asked for.
  text[0] = static_cast<char>(text[0] >= 'a' && text[0] <= 'z' ? text[0] - 32 : text[0]);
  text += random.between(0, 5) == 0 ? '?' : '.';
  return text;
}

// Appends the paragraph's sentences as lines of at most 72 characters.
void paragraph(Random& random, std::string& out) {
  // Kept across sentences, so a new sentence goes on in the line the last one left unfinished.
  std::string line;
  const auto count = random.between(2, 6);
  for (std::uint64_t i = 0; i < count; ++i) {
    const std::string next = sentence(random);
    std::size_t start = 0;
    while (start < next.size()) {
      std::size_t end = next.find(' ', start);
      if (end == std::string::npos) end = next.size();
      const std::string_view word(next.data() + start, end - start);
      // The 1 is the space before the word: a line of 66 characters still takes a word of 5 (66 +
      // 1 + 5 = 72), but a word of 6 would make 73 and starts a new line. The test for an empty
      // line keeps a blank line from being written ahead of an overlong word.
      if (!line.empty() && line.size() + 1 + word.size() > 72) {
        out += line + "\r\n";
        line.clear();
      }
      if (!line.empty()) line += ' ';
      line += word;
      // Steps over the space. After the last word, end is next.size(), so start passes the end and
      // the loop stops.
      start = end + 1;
    }
  }
  out += line + "\r\n\r\n";
}

void messageText(Random& random, std::string& out) {
  out += "From: " + std::string(pick(random, names)) + "\r\n";
  // A name is drawn only when the first draw is not 0, so the number of draws differs from message
  // to message.
  out += "To:   " + std::string(random.between(0, 3) == 0 ? "ALL" : pick(random, names)) + "\r\n";
  out += "Subj: " + sentence(random) + "\r\n";
  // Day and time are drawn in statements of their own to fix their order, for the reason given at
  // threeFields.
  const std::string day = date(random);
  const std::string time = clock(random);
  out += "Date: " + day + " " + time + "\r\n\r\n";
  const auto count = random.between(1, 4);
  for (std::uint64_t i = 0; i < count; ++i) paragraph(random, out);
  out += "--- Kelvarin BBS\r\n\r\n";
}

void logLines(Random& random, std::string& out) {
  static constexpr std::array<std::string_view, 8> actions = {
      "logged on at 2400 baud", "logged on at 14400 baud", "read messages in area",
      "downloaded file",        "uploaded file",           "entered door",
      "paged the sysop",        "logged off normally",
  };
  const std::string day = date(random);
  const std::string time = clock(random);
  const auto node = static_cast<unsigned>(random.between(1, 4));
  const std::string caller(pick(random, names));
  // Uses the remainder of a plain draw instead of pick, so the actions do not get the skew that
  // names and words have.
  const std::string action(actions[random.next() % actions.size()]);
  const auto count = static_cast<unsigned>(random.between(1, 400));
  char text[160];
  // The caller is padded to 16 characters, more than the longest name, so the actions line up. The
  // number ends the line whatever the action. The longest line is 71 bytes, well inside the
  // buffer; a longer name or action has to keep it below 160.
  std::snprintf(text, sizeof text, "%s %s Node %u %-16s %s %u\r\n", day.c_str(), time.c_str(), node,
                caller.c_str(), action.c_str(), count);
  out += text;
}

// ANSI colour codes and code page 437 box drawing, as menu screens have.
void menuScreen(Random& random, std::string& out) {
  out += "\x1b[2J\x1b[1;37;44m";
  out += "\xC9" + std::string(76, '\xCD') + "\xBB\r\n";
  const auto rows = random.between(6, 18);
  for (std::uint64_t row = 0; row < rows; ++row) {
    char text[120];
    std::string item(pick(random, words));
    item += ' ';
    item += pick(random, words);
    // Pads the two words to 68 columns so that the right border falls in the same column on each
    // row. The colour codes take bytes but no columns: a row is 99 bytes long, which the buffer
    // must hold.
    std::snprintf(text, sizeof text, "\xBA \x1b[1;33m[%c]\x1b[0;36m %-68s\x1b[1;37m \xBA\r\n",
                  static_cast<char>('A' + row % 26), item.c_str());
    out += text;
  }
  // The closing code resets the colours after the bottom border, so they do not carry over into
  // whatever follows.
  out += "\xC8" + std::string(76, '\xCD') + "\xBC\r\n\x1b[0m";
}

void configLines(Random& random, std::string& out) {
  const std::string group(pick(random, words));
  const std::string key(pick(random, words));
  const auto value = static_cast<unsigned>(random.between(0, 65535));
  char text[120];
  std::snprintf(text, sizeof text, "%s_%s=%u\r\n", group.c_str(), key.c_str(), value);
  // Raises the name but not the value, for example "file_board=2400" to "FILE_BOARD=2400". The
  // loop has no other stop than the '=', so the words must not contain one and the buffer must be
  // large enough for the format to reach it.
  for (char* c = text; *c != '='; ++c) {
    if (*c >= 'a' && *c <= 'z') *c = static_cast<char>(*c - 32);
  }
  out += text;
}

// Writes the low bytes of value, lowest first, and drops the rest: 1000 (0x3E8) in two bytes
// becomes E8 03. The record must already reach at + bytes, since nothing is appended.
void putNumber(std::string& record, std::size_t at, std::uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) record[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

// Replaces exactly as many characters as it writes, so the record keeps its length and later
// offsets hold. Longer text is cut at width; shorter text leaves the filler behind it, so "SALEM"
// in a field of 20 is followed by 15 spaces.
void putField(std::string& record, std::size_t at, std::size_t width, std::string_view text) {
  record.replace(at, std::min(width, text.size()), text.substr(0, width));
}

}  // namespace

std::string textFile(Random& random, TextKind kind, std::size_t size) {
  std::string out;
  if (kind == TextKind::Config) out += "; Kelvarin BBS configuration\r\n";
  while (out.size() < size) {
    switch (kind) {
      case TextKind::Message:
        messageText(random, out);
        break;
      case TextKind::Log:
        logLines(random, out);
        break;
      case TextKind::Menu:
        menuScreen(random, out);
        break;
      case TextKind::Config:
        configLines(random, out);
        break;
    }
  }
  // The last unit usually overshoots, so the file may end in the middle of a line. The
  // configuration heading counts towards size as well, and is itself cut when size is smaller.
  out.resize(size);
  return out;
}

std::string recordFile(Random& random, std::size_t size) {
  constexpr std::size_t recordSize = 256;
  std::string out;
  out.reserve(size + recordSize);
  // Records are numbered from 1 and added whole, then the last is cut: a size of 1000 takes four
  // records, 1024 bytes, and loses the final 24.
  for (std::uint64_t number = 1; out.size() < size; ++number) {
    // Starts as spaces, which pad the text fields and remain in byte 95, between the flags and the
    // comment text, where nothing is written.
    std::string record(recordSize, ' ');
    putNumber(record, 0, number, 4);
    putField(record, 4, 30, pick(random, names));
    putField(record, 34, 20, pick(random, cities));
    putField(record, 54, 12, "555-" + std::to_string(random.between(1000, 9999)));
    putField(record, 66, 8, date(random));
    putField(record, 74, 8, date(random));
    putNumber(record, 82, random.between(0, 255), 1);              // access level
    putNumber(record, 83, random.skewed(5000), 2);                 // calls
    putNumber(record, 85, random.skewed(100000), 4);               // bytes downloaded
    putNumber(record, 89, random.skewed(50000), 4);                // bytes uploaded
    // The mask clears the low four bits of both bytes, so 0x1234 is stored as 0x1030.
    putNumber(record, 93, random.between(0, 0xFFFF) & 0xF0F0, 2);  // flags
    // A sentence is drawn only when the first draw is 0; otherwise the field stays blank.
    // Sentences longer than 60 characters are cut.
    putField(record, 96, 60, random.between(0, 2) == 0 ? sentence(random) : "");
    for (std::size_t i = 156; i < recordSize; ++i) record[i] = '\0';  // reserved
    out += record;
  }
  out.resize(size);
  return out;
}

std::string base64File(Random& random, std::size_t size) {
  static constexpr char alphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  // The 80 spare bytes cover the overshoot, as a line is 78 bytes with its line end.
  out.reserve(size + 80);
  while (out.size() < size) {
    for (int group = 0; group < 19; ++group) {  // 19 groups of 4: 76 characters
      const std::uint64_t bits = random.next();
      // Takes four 6-bit indexes from the low 24 bits of one draw. The characters encode no source
      // data and no '=' padding occurs. With even draws a 78-byte line carries 76 x 6 bits, or 57
      // bytes, which leaves a compressor little more than a quarter to save.
      for (int i = 0; i < 4; ++i) out += alphabet[(bits >> (6 * i)) & 63];
    }
    out += "\r\n";
  }
  out.resize(size);
  return out;
}

std::string compressedFile(Random& random, std::size_t size, bool gzipped) {
  if (!gzipped) {
    std::string out(size, '\0');
    for (std::size_t i = 0; i < size; i += 8) {
      const std::uint64_t bits = random.next();
      // Spreads one draw over eight bytes, lowest first, and stops at size: 13 bytes take two
      // draws, the second giving only five.
      for (std::size_t j = 0; j < 8 && i + j < size; ++j) {
        out[i + j] = static_cast<char>((bits >> (8 * j)) & 0xFF);
      }
    }
    return out;
  }
  // Text that deflates to about a third: three times size of it.
  const std::string text = textFile(random, TextKind::Message, size * 3);
  std::unique_ptr<libdeflate_compressor, decltype(&libdeflate_free_compressor)> compressor(
      libdeflate_alloc_compressor(6), &libdeflate_free_compressor);
  // Room for the worst case, so the compressor cannot run out of space; the resize below then
  // trims to the length it reports. That length is not forced to size, because cutting a gzip
  // stream would leave it incomplete.
  std::string out(libdeflate_gzip_compress_bound(compressor.get(), text.size()), '\0');
  out.resize(
      libdeflate_gzip_compress(compressor.get(), text.data(), text.size(), out.data(), out.size()));
  return out;
}

std::size_t deflatedSize(const std::string& bytes) {
  // Compressor and buffer are kept between calls to avoid allocating them for each file. Calls
  // share them without a lock, so they must not run at the same time in several threads.
  static std::unique_ptr<libdeflate_compressor, decltype(&libdeflate_free_compressor)> compressor(
      libdeflate_alloc_compressor(6), &libdeflate_free_compressor);
  static std::vector<char> out;
  out.resize(libdeflate_deflate_compress_bound(compressor.get(), bytes.size()));
  const std::size_t size = libdeflate_deflate_compress(compressor.get(), bytes.data(), bytes.size(),
                                                       out.data(), out.size());
  // Falls back to the plain length when compression fails or makes the data longer, so the result
  // never exceeds the input and is 0 for empty input.
  return size == 0 || size > bytes.size() ? bytes.size() : size;
}

}  // namespace bench
