#pragma once
// The call site of an operation that can fail: std::source_location where the
// standard library has it, otherwise the same from the compiler's builtins.

#include <version>

#ifdef __cpp_lib_source_location
#include <source_location>
namespace backup {
using Site = std::source_location;
}  // namespace backup
#else
namespace backup {
class Site {
 public:
  static constexpr Site current(const char* file = __builtin_FILE(),
                                unsigned line = __builtin_LINE(),
                                unsigned column = __builtin_COLUMN()) noexcept {
    Site s;
    s.file_ = file;
    s.line_ = line;
    s.column_ = column;
    return s;
  }
  constexpr const char* file_name() const noexcept { return file_; }
  constexpr unsigned line() const noexcept { return line_; }
  constexpr unsigned column() const noexcept { return column_; }

 private:
  const char* file_ = "";
  unsigned line_ = 0;
  unsigned column_ = 0;
};
}  // namespace backup
#endif
