/*
 * Turns the text of a millisecond setting into a duration, or gives the fallback.
 */
#include "host/EscapeDelay.h"

#include <charconv>
#include <cstring>

namespace pc::host {

std::chrono::milliseconds escapeDelayFrom(const char* value, std::chrono::milliseconds fallback) {
  constexpr long longest = 10'000;
  // The digit test refuses empty text and a leading minus, which from_chars would accept.
  if (value == nullptr || *value < '0' || *value > '9') return fallback;
  const char* end = value + std::strlen(value);
  long ms = 0;
  auto [stop, error] = std::from_chars(value, end, ms);
  if (error != std::errc() || stop != end || ms > longest) return fallback;
  return std::chrono::milliseconds(ms);
}

}  // namespace pc::host
