#pragma once
// A file descriptor owned: closed when the owner goes, unless released first.

namespace hostio {

class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd();
  Fd(Fd&& other) noexcept : fd_(other.release()) {}
  Fd& operator=(Fd&& other) noexcept;
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  // The descriptor, no longer owned.
  int release();
  // Closes now. Result: 0 or the errno of closer (::close unless a test's).
  int close(int (*closer)(int) = nullptr);

 private:
  int fd_ = -1;
};

}  // namespace hostio
