/*
 * Splits DOS paths into an optional drive, an absolute flag and a list of names, and builds path
 * text from such parts. Case folding covers ASCII letters only, so code page 437 letters above 127
 * compare exactly.
 */
#include "pc/host/DosPath.h"

namespace pc::host {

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
  const auto byte = static_cast<unsigned char>(c);
  return byte < 0x20 || c == '<' || c == '>' || c == '|' || c == '"' || c == ':';
}

}  // namespace

std::optional<DosPath> parseDosPath(BytesView text) {
  DosPath path;
  if (text.size() >= 2 && text[1] == ':') {
    if (!isLetter(text[0])) return std::nullopt;
    path.drive = upper(text[0]);
    // The prefix must go before the loop, where a colon makes the path invalid.
    text.remove_prefix(2);
  }
  if (!text.empty() && isSeparator(text.front())) path.absolute = true;
  Bytes name;
  for (char c : text) {
    if (isSeparator(c)) {
      // Empty names are skipped, so "a\\b/" gives just a and b. The clear() makes the moved-from
      // string reusable.
      if (!name.empty()) path.names.push_back(std::move(name));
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

bool sameDosName(BytesView a, BytesView b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (upper(a[i]) != upper(b[i])) return false;
  }
  return true;
}

Bytes dosUpperCase(BytesView text) {
  Bytes result(text);
  for (char& c : result) c = upper(c);
  return result;
}

Bytes dosPathText(char drive, const std::vector<Bytes>& names) {
  Bytes text{drive, ':'};
  // The root keeps its backslash, as in C:\, while longer paths end without one.
  if (names.empty()) return text + '\\';
  for (const Bytes& name : names) text += '\\' + name;
  return text;
}

}  // namespace pc::host
