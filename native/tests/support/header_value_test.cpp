#include "support/header_value.hpp"

#include <gtest/gtest.h>

#include <string>

namespace velmar {
namespace {

TEST(HeaderValues, KeepTabAndHighBytesButNoOtherControl) {
  const struct {
    std::string value;
    bool sendable;
  } cases[] = {
      {"Bearer abc.DEF-123_~+/=", true}, {"a\tb", true}, {"caf\xc3\xa9", true}, {"", true},
      {"a\nb", false},  {"a\rb", false}, {std::string("a\0b", 3), false},   {"a\x7f", false},
      {"a\x1f", false}, {"\x08", false},
  };
  for (const auto& c : cases) EXPECT_EQ(sendable_header_value(c.value), c.sendable) << c.value;
}

}  // namespace
}  // namespace velmar
