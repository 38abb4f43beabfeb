#pragma once
// The archiver's one reader and writer of little-endian fields, for the ZIP records
// and the work lists' records alike. A read past the end yields 0 (or nothing), moves
// the reader to the end and marks it failed; every later read fails too.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace pkzip {

class LittleEndianReader {
 public:
  explicit LittleEndianReader(std::span<const unsigned char> bytes) : bytes_(bytes) {}
  explicit LittleEndianReader(std::string_view text)
      : bytes_(reinterpret_cast<const unsigned char*>(text.data()), text.size()) {}

  std::uint8_t u8() { return static_cast<std::uint8_t>(take(1)); }
  std::uint16_t u16() { return static_cast<std::uint16_t>(take(2)); }
  std::uint32_t u32() { return static_cast<std::uint32_t>(take(4)); }
  std::uint64_t u64() { return take(8); }
  // The next n bytes; empty when fewer are left.
  std::span<const unsigned char> bytes(std::size_t n) {
    if (!holds(n)) return {};
    const auto part = bytes_.subspan(at_, n);
    at_ += n;
    return part;
  }
  std::string_view text(std::size_t n) {
    const auto part = bytes(n);
    return {reinterpret_cast<const char*>(part.data()), part.size()};
  }
  // What is left, as text; the reader is not moved.
  std::string_view rest() const {
    return {reinterpret_cast<const char*>(bytes_.data() + at_), bytes_.size() - at_};
  }
  std::size_t position() const { return at_; }
  std::size_t left() const { return bytes_.size() - at_; }
  bool ok() const { return !failed_; }

 private:
  bool holds(std::size_t n) {
    if (!failed_ && n <= left()) return true;
    failed_ = true;
    at_ = bytes_.size();
    return false;
  }
  std::uint64_t take(std::size_t n) {
    if (!holds(n)) return 0;
    std::uint64_t value = 0;
    for (std::size_t i = n; i-- > 0;) value = (value << 8) | bytes_[at_ + i];
    at_ += n;
    return value;
  }

  std::span<const unsigned char> bytes_;
  std::size_t at_ = 0;
  bool failed_ = false;
};

// Appends fields to Bytes (std::string or std::vector<unsigned char>).
template <typename Bytes>
class LittleEndianWriter {
 public:
  explicit LittleEndianWriter(Bytes& out) : out_(out) {}
  LittleEndianWriter& u8(std::uint64_t value) { return put(value, 1); }
  LittleEndianWriter& u16(std::uint64_t value) { return put(value, 2); }
  LittleEndianWriter& u32(std::uint64_t value) { return put(value, 4); }
  LittleEndianWriter& u64(std::uint64_t value) { return put(value, 8); }
  LittleEndianWriter& bytes(std::span<const unsigned char> value) {
    for (const unsigned char c : value) out_.push_back(static_cast<typename Bytes::value_type>(c));
    return *this;
  }
  LittleEndianWriter& text(std::string_view value) {
    out_.insert(out_.end(), value.begin(), value.end());
    return *this;
  }

 private:
  LittleEndianWriter& put(std::uint64_t value, int size) {
    for (int i = 0; i < size; ++i)
      out_.push_back(static_cast<typename Bytes::value_type>(value >> (8 * i)));
    return *this;
  }
  Bytes& out_;
};

}  // namespace pkzip
