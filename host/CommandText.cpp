#include "host/CommandText.h"

#include <algorithm>
#include <cstdlib>

namespace pc::host {
namespace {

constexpr unsigned char esc = 0x1B;
constexpr unsigned char can = 0x18;
constexpr unsigned char sub = 0x1A;
constexpr unsigned char bel = 0x07;
constexpr std::size_t tabWidth = 8;

// The bytes a UTF-8 character that starts with lead has, or 0 for a byte no
// character starts with.
unsigned char utf8Length(unsigned char lead) {
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

// The first numeric parameter of a control sequence, or fallback when it is empty.
std::size_t firstParameter(const std::string& parameters, std::size_t fallback) {
  const std::string first = parameters.substr(0, parameters.find(';'));
  if (first.empty()) return fallback;
  return static_cast<std::size_t>(std::strtoul(first.c_str(), nullptr, 10));
}

}  // namespace

void CommandText::feed(const char* bytes, std::size_t size) {
  for (std::size_t i = 0; i < size; ++i) take(static_cast<unsigned char>(bytes[i]));
}

void CommandText::finish() {
  if (!line_.empty()) endLine();
  state_ = State::Text;
  pendingNeeded_ = 0;
}

std::vector<std::string> CommandText::takeLines() {
  std::vector<std::string> taken;
  taken.swap(lines_);
  return taken;
}

void CommandText::take(unsigned char b) {
  switch (state_) {
    case State::Text:
      text(b);
      return;
    case State::Escape:
    case State::EscapeIntermediate:
      escape(b);
      return;
    case State::Csi:
      csi(b);
      return;
    case State::String:
      // An operating system command or device control string: up to BEL or ST.
      if (b == bel || b == can || b == sub) state_ = State::Text;
      if (b == esc) state_ = State::StringEscape;
      return;
    case State::StringEscape:
      state_ = State::Text;
      if (b != '\\') take(b);  // not a string terminator: a sequence of its own
      return;
  }
}

void CommandText::text(unsigned char b) {
  if (pendingNeeded_ > 0) {
    if (b >= 0x80 && b <= 0xBF) {
      pending_.bytes[pending_.size++] = static_cast<char>(b);
      if (--pendingNeeded_ == 0) put(pending_);
      return;
    }
    pendingNeeded_ = 0;  // a character cut short: dropped
  }
  if (b < 0x20 || b == 0x7F) {
    control(b);
    return;
  }
  if (b < 0x80 || !utf8_) {
    put(Glyph{{static_cast<char>(b)}, 1});
    return;
  }
  const unsigned char length = utf8Length(b);
  if (length == 0) return;  // not a character of the set
  pending_ = Glyph{{static_cast<char>(b)}, 1};
  pendingNeeded_ = static_cast<unsigned char>(length - 1);
}

// Control characters act as on the screen; those that move nothing are dropped.
void CommandText::control(unsigned char b) {
  switch (b) {
    case '\r':
      column_ = 0;
      break;
    case '\n':
    case '\v':
    case '\f':
      endLine();
      break;
    case '\b':
      if (column_ > 0) --column_;
      break;
    case '\t':
      column_ = (column_ / tabWidth + 1) * tabWidth;
      break;
    case esc:
      state_ = State::Escape;
      break;
    default:
      break;
  }
}

void CommandText::escape(unsigned char b) {
  if (b == can || b == sub) {
    state_ = State::Text;
  } else if (b == esc) {
    state_ = State::Escape;
  } else if (b < 0x20) {
    control(b);  // carried out in the middle of a sequence, as a terminal does
  } else if (b <= 0x2F) {
    state_ = State::EscapeIntermediate;
  } else if (state_ == State::Escape && b == '[') {
    state_ = State::Csi;
    parameters_.clear();
    csiPlain_ = true;
  } else if (state_ == State::Escape &&
             (b == ']' || b == 'P' || b == 'X' || b == '^' || b == '_')) {
    state_ = State::String;
  } else {
    state_ = State::Text;  // the sequence's final character
  }
}

void CommandText::csi(unsigned char b) {
  if (b == can || b == sub) {
    state_ = State::Text;
  } else if (b == esc) {
    state_ = State::Escape;
  } else if (b < 0x20) {
    control(b);
  } else if (b >= '0' && b <= ';') {
    parameters_ += static_cast<char>(b);
  } else if (b < 0x40) {
    csiPlain_ = false;  // a private marker (<, =, >, ?) or an intermediate
  } else {
    state_ = State::Text;
    if (csiPlain_) applyCsi(b);
  }
}

// The sequences that act within the line: erasing it and moving along it. Every
// other one (moves to other rows, colours, modes) leaves the text as it is.
void CommandText::applyCsi(unsigned char final) {
  switch (final) {
    case 'K':
      switch (firstParameter(parameters_, 0)) {
        case 0:
          if (line_.size() > column_) line_.resize(column_);
          break;
        case 1:
          for (std::size_t i = 0; i <= column_ && i < line_.size(); ++i) line_[i] = Glyph{{' '}, 1};
          break;
        case 2:
          line_.clear();
          break;
        default:
          break;
      }
      break;
    case 'C':
      column_ = std::min(column_ + std::max<std::size_t>(firstParameter(parameters_, 1), 1),
                         maxLineLength - 1);
      break;
    case 'D':
      column_ -= std::min(column_, std::max<std::size_t>(firstParameter(parameters_, 1), 1));
      break;
    case 'G':
      column_ =
          std::min(std::max<std::size_t>(firstParameter(parameters_, 1), 1) - 1, maxLineLength - 1);
      break;
    default:
      break;
  }
}

void CommandText::put(const Glyph& glyph) {
  if (column_ >= maxLineLength) endLine();
  if (column_ < line_.size()) {
    line_[column_] = glyph;
  } else {
    line_.resize(column_, Glyph{{' '}, 1});
    line_.push_back(glyph);
  }
  ++column_;
}

void CommandText::endLine() {
  std::string text;
  for (const Glyph& g : line_) text.append(g.bytes, g.size);
  text.erase(text.find_last_not_of(' ') + 1);
  lines_.push_back(std::move(text));
  line_.clear();
  column_ = 0;
}

}  // namespace pc::host
