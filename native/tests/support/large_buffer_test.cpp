// Huge-page sizing behaves as a plain resize: the prefix kept, new bytes zero.
#include <gtest/gtest.h>

#include <string>

#include "support/large_buffer.hpp"

namespace velmar {
namespace {

TEST(LargeBuffer, ResizesAsAPlainResizeWould) {
  for (std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{4} << 20, (std::size_t{9} << 20) + 3}) {
    std::string s = "kept";
    resize_large(s, size);
    std::string expected = "kept";
    expected.resize(size);
    ASSERT_EQ(s.size(), size);
    EXPECT_TRUE(s == expected) << size;
  }
}

}  // namespace
}  // namespace velmar
