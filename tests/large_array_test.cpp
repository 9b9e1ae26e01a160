#include "platform/large_array.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

namespace {

constexpr std::size_t Huge_Page = std::size_t{2} << 20;

// Every size gives a block that holds all its elements, freed by its own
// means (the sanitizer build checks that a small one goes back to operator
// delete); from 2 MiB on, it starts on a huge page.
TEST(LargeArray, HoldsEveryElementAndAlignsLargeBlocks) {
  for (const std::size_t count : {std::size_t{0}, std::size_t{1}, Huge_Page / 2 - 1, Huge_Page / 2,
                                  std::size_t{8323072}, std::size_t{8323072} + 3}) {
    auto array = platform::Make_Large_Array<std::uint16_t>(count);
    ASSERT_TRUE(count == 0 || array != nullptr) << count;
    std::memset(array.get(), 0xA5, count * sizeof(std::uint16_t));
    if (count > 0) {
      EXPECT_EQ(array[count - 1], 0xA5A5) << count;
    }
    if (count * sizeof(std::uint16_t) >= Huge_Page) {
      EXPECT_EQ(reinterpret_cast<std::uintptr_t>(array.get()) % Huge_Page, 0u) << count;
    }
  }
}

TEST(LargeArray, TooManyElementsRaise) {
  EXPECT_THROW(platform::Make_Large_Array<std::uint16_t>(SIZE_MAX / 2 + 1), std::bad_alloc);
  EXPECT_THROW(platform::Make_Large_Array<std::uint16_t>(SIZE_MAX / 2 - 1), std::bad_alloc);
}

}  // namespace
