/*
 * Reduces a typed answer to its one value, with separate rules for quoted and unquoted text: "A,B"
 * in quotes gives A,B, while the same text without quotes is rejected.
 */
#include "backup/AnswerParser.h"

namespace backup {
namespace {

bool isBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n';
}

}  // namespace

std::optional<pc::Bytes> parseAnswer(pc::BytesView answer) {
  std::size_t i = 0;
  while (i < answer.size() && isBlank(answer[i])) ++i;
  // A blank answer is accepted as an empty value, which callers must tell apart from nullopt.
  if (i == answer.size()) return pc::Bytes{};
  if (answer[i] == '"') {
    std::size_t close = answer.find('"', i + 1);
    if (close == pc::BytesView::npos) return pc::Bytes(answer.substr(i + 1));
    for (std::size_t j = close + 1; j < answer.size(); ++j) {
      if (!isBlank(answer[j])) return std::nullopt;
    }
    return pc::Bytes(answer.substr(i + 1, close - i - 1));
  }
  pc::BytesView value = answer.substr(i);
  if (value.find(',') != pc::BytesView::npos) return std::nullopt;
  // The value starts with a non-blank, so the search succeeds: an A and two spaces has its last
  // non-space at 0, and 3 - 1 = 2 characters go.
  value.remove_suffix(value.size() - (value.find_last_not_of(' ') + 1));
  return pc::Bytes(value);
}

}  // namespace backup
