#pragma once
// Command tails and their words, as the stand-ins receive and split them.

#include <vector>

#include "pc/Types.h"

namespace dosexec {

// Whether c is a blank of a command tail, between its words: a space or a tab.
inline bool isBlank(char c) {
  return c == ' ' || c == '\t';
}

// The words of text, split at blanks.
std::vector<pc::Bytes> splitWords(pc::BytesView text);

// A program's arguments as one command tail: they may come as one argument
// ("/C CD\KV") or as several words, joined here by single spaces.
pc::Bytes joinArguments(int argc, char** argv);

}  // namespace dosexec
