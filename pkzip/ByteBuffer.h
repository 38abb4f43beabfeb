#pragma once
// A byte vector whose growth leaves the new bytes uninitialised: a buffer sized for
// the most a deflater may write costs memory only for the pages written into.

#include <memory>
#include <utility>
#include <vector>

namespace pkzip {

template <typename T>
struct UninitializedAllocator : std::allocator<T> {
  template <typename U>
  struct rebind {
    using other = UninitializedAllocator<U>;
  };
  UninitializedAllocator() = default;
  template <typename U>
  explicit UninitializedAllocator(const UninitializedAllocator<U>&) noexcept {}
  template <typename U>
  void construct(U* p) noexcept {
    ::new (static_cast<void*>(p)) U;
  }
  template <typename U, typename... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
};

using ByteBuffer = std::vector<unsigned char, UninitializedAllocator<unsigned char>>;

}  // namespace pkzip
