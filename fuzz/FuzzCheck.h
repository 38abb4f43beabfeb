#pragma once
// What the fuzz targets share: a property check that stops the run with a message,
// and a reader that takes the fuzzer's bytes apart.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace kvfuzz {

// A broken property is a finding: the message, then abort() so that libFuzzer
// keeps the input.
inline void check(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "property broken: %s\n", what);
  std::abort();
}

// Takes the fuzzer's input apart from the front.
class Input {
 public:
  Input(const std::uint8_t* data, std::size_t size)
      : bytes_(reinterpret_cast<const char*>(data), size) {}

  bool empty() const { return bytes_.empty(); }
  // The next byte, or 0 once the input is used up.
  std::uint8_t byte() {
    if (bytes_.empty()) return 0;
    const auto b = static_cast<std::uint8_t>(bytes_.front());
    bytes_.remove_prefix(1);
    return b;
  }
  // Up to the next byte equal to separator (dropped) or the end.
  std::string_view until(char separator) {
    const auto at = bytes_.find(separator);
    const std::string_view part = bytes_.substr(0, at);
    bytes_.remove_prefix(at == std::string_view::npos ? bytes_.size() : at + 1);
    return part;
  }
  // What is left.
  std::string_view rest() {
    const std::string_view part = bytes_;
    bytes_ = {};
    return part;
  }

 private:
  std::string_view bytes_;
};

}  // namespace kvfuzz
