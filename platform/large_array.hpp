#pragma once

#include <cstddef>
#include <limits>
#include <memory>
#include <new>
#include <type_traits>

namespace platform {

// Gives back what Allocate_Large took.
class TLarge_Free {
public:
  TLarge_Free() = default;
  explicit TLarge_Free(std::size_t mapped_bytes) : Mapped_Bytes(mapped_bytes) {}
  void operator()(void* block) const noexcept;

private:
  std::size_t Mapped_Bytes = 0;  // 0: the block came from operator new
};

template <class T>
using TLarge_Array = std::unique_ptr<T[], TLarge_Free>;

// bytes of uninitialised memory; raises std::bad_alloc when memory runs out.
// From 2 MiB on, the block is mapped on its own, aligned to 2 MiB, and the
// system is asked to back it with huge pages: a fresh table of 16 MB then
// takes 8 page faults rather than 4,096, which cost more than computing it.
// A smaller block comes from operator new, where the sanitizers watch it.
void* Allocate_Large(std::size_t bytes, TLarge_Free& free);

// count uninitialised elements of T.
template <class T>
TLarge_Array<T> Make_Large_Array(std::size_t count) {
  static_assert(std::is_trivial_v<T>);
  if (count > std::numeric_limits<std::size_t>::max() / sizeof(T)) throw std::bad_alloc();
  TLarge_Free free;
  void* block = Allocate_Large(count * sizeof(T), free);
  return TLarge_Array<T>(static_cast<T*>(block), free);
}

}  // namespace platform
