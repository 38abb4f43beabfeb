#pragma once
// A file system mounted for one test and unmounted when the test ends. Mounting
// needs privileges a test may not have: mounted() says whether it worked.

#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace kvtest {

class ScopedMount {
 public:
  // A bind mount of source at target.
  static ScopedMount bind(const std::string& source, const std::string& target) {
    return ScopedMount(source.c_str(), target, nullptr, MS_BIND, nullptr);
  }
  // A tmpfs of at most bytes at target.
  static ScopedMount tmpfs(const std::string& target, std::size_t bytes) {
    const std::string options = "size=" + std::to_string(bytes);
    return ScopedMount("tmpfs", target, "tmpfs", 0, options.c_str());
  }
  ScopedMount(ScopedMount&& other) noexcept : target_(std::move(other.target_)), why_(other.why_) {
    other.target_.clear();
  }
  ScopedMount(const ScopedMount&) = delete;
  ScopedMount& operator=(const ScopedMount&) = delete;
  ScopedMount& operator=(ScopedMount&&) = delete;
  ~ScopedMount() {
    if (!target_.empty()) ::umount2(target_.c_str(), MNT_DETACH);
  }

  bool mounted() const { return !target_.empty(); }
  // Why the mount failed, for a skipped test's message.
  std::string why() const { return std::strerror(why_); }

 private:
  ScopedMount(const char* source, const std::string& target, const char* type, unsigned long flags,
              const char* options) {
    if (::mount(source, target.c_str(), type, flags, options) == 0) {
      target_ = target;
    } else {
      why_ = errno;
    }
  }
  std::string target_;
  int why_ = 0;
};

}  // namespace kvtest
