#pragma once
// KV_EXPECTS(condition): a precondition checked in every build. assert() would go
// with NDEBUG, which the optimised builds (the dev preset's among them) define. A
// broken precondition is the caller's fault and nothing after it can be trusted:
// the program names the condition and where it was broken on standard error and
// aborts.

#include <cstdio>
#include <cstdlib>

namespace contract {

[[noreturn]] inline void broken(const char* condition, const char* file, int line) noexcept {
  std::fprintf(stderr, "%s:%d: precondition broken: %s\n", file, line, condition);
  std::abort();
}

}  // namespace contract

#define KV_EXPECTS(condition) \
  ((condition) ? static_cast<void>(0) : ::contract::broken(#condition, __FILE__, __LINE__))
