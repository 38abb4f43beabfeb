#include "harness/CursorReportShaper.h"

#include <cctype>

namespace e2e {

namespace {

// The length of the cursor position report at the start of text ("\x1b[12;4R"), or
// 0 when text does not start with one.
std::size_t reportLength(std::string_view text) {
  if (text.size() < 2 || text[0] != '\x1b' || text[1] != '[') return 0;
  std::size_t at = 2;
  for (int number = 0; number < 2; ++number) {
    const std::size_t digits = at;
    while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at]))) ++at;
    if (at == digits || at >= text.size()) return 0;
    if (text[at] != (number == 0 ? ';' : 'R')) return 0;
    ++at;
  }
  return at;
}

}  // namespace

CursorReportShaper::Shaped CursorReportShaper::shape(std::string_view replies) {
  Shaped out;
  while (!replies.empty()) {
    const std::size_t length = reportLength(replies);
    if (length > 0) {
      answer(replies.substr(0, length), out);
      replies.remove_prefix(length);
      continue;
    }
    // Up to the next ESC: the rest of another reply.
    const std::size_t next = replies.find('\x1b', 1);
    const std::size_t taken = next == std::string_view::npos ? replies.size() : next;
    out.now += replies.substr(0, taken);
    replies.remove_prefix(taken);
  }
  return out;
}

void CursorReportShaper::answer(std::string_view report, Shaped& out) {
  const bool first = reportsSeen_++ == 0;
  if (!answers_.answered) return;
  std::string sent = answers_.lie.empty() ? std::string(report) : answers_.lie;
  if (first) sent += answers_.afterFirst;
  if (first && answers_.firstDelay.count() > 0) {
    out.later += sent;
  } else {
    out.now += sent;
  }
}

}  // namespace e2e
