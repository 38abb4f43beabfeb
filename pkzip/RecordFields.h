#pragma once
// The fields of the work lists' records: fixed-width little-endian numbers and,
// last, a text that runs to the record's end.

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

namespace pkzip {

class FieldWriter {
 public:
  explicit FieldWriter(std::string& out) : out_(out) {}
  FieldWriter& u8(std::uint64_t value) { return put(value, 1); }
  FieldWriter& u32(std::uint64_t value) { return put(value, 4); }
  FieldWriter& u64(std::uint64_t value) { return put(value, 8); }
  FieldWriter& text(std::string_view value) {
    out_ += value;
    return *this;
  }

 private:
  FieldWriter& put(std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out_ += static_cast<char>(value >> (8 * i));
    return *this;
  }
  std::string& out_;
};

// Reads fields in order; one past the record's end reads as 0.
class FieldReader {
 public:
  explicit FieldReader(std::string_view in) : in_(in) {}
  std::uint8_t u8() { return static_cast<std::uint8_t>(take(1)); }
  std::uint32_t u32() { return static_cast<std::uint32_t>(take(4)); }
  std::uint64_t u64() { return take(8); }
  std::string_view rest() const { return in_.substr(at_); }
  void skip(std::size_t n) { at_ = std::min(in_.size(), at_ + n); }

 private:
  std::uint64_t take(std::size_t n) {
    std::uint64_t value = 0;
    if (in_.size() - at_ < n) {
      at_ = in_.size();
      return 0;
    }
    for (std::size_t i = n; i-- > 0;)
      value = (value << 8) | static_cast<unsigned char>(in_[at_ + i]);
    at_ += n;
    return value;
  }
  std::string_view in_;
  std::size_t at_ = 0;
};

}  // namespace pkzip
