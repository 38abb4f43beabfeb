#include "dosfs/DosPath.h"

#include <algorithm>

namespace dosfs {

namespace {

bool isLetter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

char upper(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

bool isSeparator(char c) {
  return c == '\\' || c == '/';
}

bool forbidden(char c) {
  // As a signed char, a byte from 0x80 up would be negative and compare below 0x20, so accented
  // names would be refused.
  const auto byte = static_cast<unsigned char>(c);
  return byte < 0x20 || c == '<' || c == '>' || c == '|' || c == '"' || c == ':';
}

}  // namespace

std::optional<DosPath> parseDosPath(pc::BytesView text) {
  DosPath path;
  // Example: "c:kv\data" gives drive 'C', absolute false and the names "kv" and "data".
  if (text.size() >= 2 && text[1] == ':') {
    if (!isLetter(text[0])) return std::nullopt;
    path.drive = upper(text[0]);
    text.remove_prefix(2);
  }
  if (!text.empty() && isSeparator(text.front())) path.absolute = true;
  pc::Bytes name;
  for (char c : text) {
    if (isSeparator(c)) {
      if (!name.empty()) path.names.push_back(std::move(name));
      // A moved-from string has unspecified contents, so it is emptied before the next name.
      name.clear();
    } else if (forbidden(c)) {
      return std::nullopt;
    } else {
      name.push_back(c);
    }
  }
  if (!name.empty()) path.names.push_back(std::move(name));
  return path;
}

bool sameDosName(pc::BytesView a, pc::BytesView b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (upper(a[i]) != upper(b[i])) return false;
  }
  return true;
}

int compareDosNames(pc::BytesView a, pc::BytesView b) {
  const std::size_t common = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < common; ++i) {
    const auto x = static_cast<unsigned char>(upper(a[i]));
    const auto y = static_cast<unsigned char>(upper(b[i]));
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

pc::Bytes dosUpperCase(pc::BytesView text) {
  pc::Bytes result(text);
  for (char& c : result) c = upper(c);
  return result;
}

pc::Bytes dosPathText(char drive, const std::vector<pc::Bytes>& names) {
  pc::Bytes text{drive, ':'};
  if (names.empty()) return text + '\\';
  for (const pc::Bytes& name : names) text += '\\' + name;
  return text;
}

}  // namespace dosfs
