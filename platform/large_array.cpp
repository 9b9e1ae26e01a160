#include "platform/large_array.hpp"

#include <sys/mman.h>

#include <cstdint>

namespace platform {

namespace {

constexpr std::size_t Huge_Page = std::size_t{2} << 20;

std::size_t Round_Up(std::size_t value) { return (value + Huge_Page - 1) & ~(Huge_Page - 1); }

}  // namespace

void* Allocate_Large(std::size_t bytes, TLarge_Free& free) {
  if (bytes < Huge_Page) return ::operator new(bytes);
  if (bytes > std::numeric_limits<std::size_t>::max() - 2 * Huge_Page) throw std::bad_alloc();
  const std::size_t mapped = Round_Up(bytes);
  // One huge page more than needed, so that an aligned start lies within; the
  // rest at either end goes back at once.
  void* const reserved = mmap(nullptr, mapped + Huge_Page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (reserved == MAP_FAILED) throw std::bad_alloc();
  auto* const start = static_cast<char*>(reserved);
  const std::size_t head = Round_Up(reinterpret_cast<std::uintptr_t>(start)) - reinterpret_cast<std::uintptr_t>(start);
  if (head > 0) munmap(start, head);
  if (head < Huge_Page) munmap(start + head + mapped, Huge_Page - head);
  // Only a hint: where the system declines, small pages serve as before.
  static_cast<void>(madvise(start + head, mapped, MADV_HUGEPAGE));
  free = TLarge_Free(mapped);
  return start + head;
}

void TLarge_Free::operator()(void* block) const noexcept {
  if (Mapped_Bytes == 0)
    ::operator delete(block);
  else
    munmap(block, Mapped_Bytes);
}

}  // namespace platform
