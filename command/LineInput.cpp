/*
 * Reads one line per call along one of two paths: stdio up to LF, or, with echo on, single bytes
 * straight from the descriptor, with erasing and display done here. The echo path keeps afterCr_
 * between calls.
 */
#include "command/LineInput.h"

#include <unistd.h>

#include <cerrno>

namespace command {

namespace {

constexpr char backspace = 0x08;
constexpr char rubout = 0x7f;

bool isControl(char c) {
  return static_cast<unsigned char>(c) < 0x20;
}

// One byte of fd; nothing at its end or when it cannot be read.
std::optional<char> readByte(int fd) {
  char byte = 0;
  for (;;) {
    const ssize_t got = ::read(fd, &byte, 1);
    if (got == 1) return byte;
    // A signal that interrupts the read is not the end of input, so try again.
    if (got < 0 && errno == EINTR) continue;
    return std::nullopt;
  }
}

}  // namespace

std::optional<pc::Bytes> LineInput::next() {
  return echo_ ? nextEchoed() : nextPlain();
}

std::optional<pc::Bytes> LineInput::nextPlain() {
  pc::Bytes line;
  int c = 0;
  while ((c = std::fgetc(in_)) != EOF && c != '\n') line.push_back(static_cast<char>(c));
  if (c == EOF && line.empty()) return std::nullopt;
  return line;
}

std::optional<pc::Bytes> LineInput::nextEchoed() {
  pc::Bytes line;
  const int fd = fileno(in_);
  for (;;) {
    const std::optional<char> byte = readByte(fd);
    if (!byte) {
      if (line.empty()) return std::nullopt;
      show("\r\n");
      return line;
    }
    const char c = *byte;
    // For CR LF, the CR already ended the last line; this LF would otherwise return as an empty
    // one.
    const bool lfOfCrLf = afterCr_ && line.empty() && c == '\n';
    afterCr_ = false;
    if (lfOfCrLf) continue;
    if (c == '\r' || c == '\n') {
      afterCr_ = c == '\r';
      show("\r\n");
      return line;
    }
    if (c == backspace || c == rubout) {
      if (line.empty()) continue;
      // A control character took two columns, as in ^C, so both are erased.
      show(isControl(line.back()) ? "\b \b\b \b" : "\b \b");
      line.pop_back();
      continue;
    }
    line.push_back(c);
    if (isControl(c)) {
      // Adding 0x40 gives the letter: 0x03 becomes 0x43, shown as ^C.
      show(pc::Bytes{'^', static_cast<char>(c + 0x40)});
    } else {
      show(pc::BytesView(&line.back(), 1));
    }
  }
}

void LineInput::show(pc::BytesView text) {
  std::fwrite(text.data(), 1, text.size(), out_);
  std::fflush(out_);
}

}  // namespace command
