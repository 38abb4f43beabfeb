#pragma once
// The ZIP format's record signatures, sizes and limits, and its little-endian
// fields: read through a cursor that never reads past its bytes, appended to a
// byte vector when written.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace pkzip::zipformat {

inline constexpr std::uint32_t localSignature = 0x04034b50;
inline constexpr std::uint32_t centralSignature = 0x02014b50;
inline constexpr std::uint32_t endSignature = 0x06054b50;
inline constexpr std::uint32_t zip64EndSignature = 0x06064b50;
inline constexpr std::uint32_t zip64LocatorSignature = 0x07064b50;
inline constexpr std::uint32_t descriptorSignature = 0x08074b50;

inline constexpr std::size_t localSize = 30;     // before the name
inline constexpr std::size_t centralSize = 46;   // before the name
inline constexpr std::size_t endSize = 22;       // before the comment
inline constexpr std::size_t zip64EndSize = 56;  // without extensible data
inline constexpr std::size_t zip64LocatorSize = 20;

inline constexpr std::uint16_t zip64Extra = 0x0001;
inline constexpr std::uint16_t dataDescriptorFlag = 1u << 3;
inline constexpr std::uint16_t utf8NameFlag = 1u << 11;

// A field at its largest says that the ZIP64 records hold the value.
inline constexpr std::uint32_t max32 = 0xFFFFFFFFu;
inline constexpr std::uint16_t max16 = 0xFFFFu;

// Reads fields in order; a read past the end yields 0 and marks the cursor failed.
class Cursor {
 public:
  explicit Cursor(std::span<const unsigned char> bytes) : bytes_(bytes) {}
  std::uint16_t u16() { return static_cast<std::uint16_t>(take(2)); }
  std::uint32_t u32() { return static_cast<std::uint32_t>(take(4)); }
  std::uint64_t u64() { return take(8); }
  // The next n bytes (empty on failure).
  std::span<const unsigned char> bytes(std::size_t n) {
    if (!has(n)) return {};
    const auto part = bytes_.subspan(at_, n);
    at_ += n;
    return part;
  }
  void skip(std::size_t n) { bytes(n); }
  bool has(std::size_t n) {
    if (n <= bytes_.size() - at_) return true;
    failed_ = true;
    return false;
  }
  std::size_t position() const { return at_; }
  std::size_t left() const { return bytes_.size() - at_; }
  bool ok() const { return !failed_; }

 private:
  std::uint64_t take(int n) {
    if (!has(static_cast<std::size_t>(n))) return 0;
    std::uint64_t value = 0;
    for (int i = n - 1; i >= 0; --i)
      value = (value << 8) | bytes_[at_ + static_cast<std::size_t>(i)];
    at_ += static_cast<std::size_t>(n);
    return value;
  }
  std::span<const unsigned char> bytes_;
  std::size_t at_ = 0;
  bool failed_ = false;
};

inline void put(std::vector<unsigned char>& out, std::uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<unsigned char>(value >> (8 * i)));
}
inline void put16(std::vector<unsigned char>& out, std::uint64_t value) {
  put(out, value, 2);
}
inline void put32(std::vector<unsigned char>& out, std::uint64_t value) {
  put(out, value, 4);
}
inline void put64(std::vector<unsigned char>& out, std::uint64_t value) {
  put(out, value, 8);
}

// Overwrites the n-byte field at p.
inline void set(unsigned char* p, std::uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) p[i] = static_cast<unsigned char>(value >> (8 * i));
}

// The name in a central record: empty when the record is too short to hold it.
inline std::string_view centralName(std::span<const unsigned char> record) {
  Cursor fields(record);
  fields.skip(28);
  const std::size_t size = fields.u16();
  fields.skip(centralSize - 30);
  const auto name = fields.bytes(size);
  return {reinterpret_cast<const char*>(name.data()), name.size()};
}

inline std::uint32_t fit32(std::uint64_t value) {
  return value >= max32 ? max32 : static_cast<std::uint32_t>(value);
}

}  // namespace pkzip::zipformat
