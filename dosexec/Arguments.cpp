/*
 * Joins a program's arguments into one command tail and cuts a tail into words at blanks; quotes
 * have no special meaning.
 */
#include "dosexec/Arguments.h"

namespace dosexec {

pc::Bytes joinArguments(int argc, char** argv) {
  pc::Bytes tail;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) tail += ' ';
    tail += argv[i];
  }
  return tail;
}

std::vector<pc::Bytes> splitWords(pc::BytesView text) {
  std::vector<pc::Bytes> words;
  pc::Bytes word;
  for (char c : text) {
    if (isBlank(c)) {
      if (!word.empty()) words.push_back(std::move(word));
      // A moved-from string has an unspecified value, so it is emptied before the next word.
      word.clear();
    } else {
      word.push_back(c);
    }
  }
  if (!word.empty()) words.push_back(std::move(word));
  return words;
}
}  // namespace dosexec
