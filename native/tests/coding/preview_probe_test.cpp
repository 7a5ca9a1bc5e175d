// The readiness rule for a preview's home page: an HTTP/1.x status line
// whose code is 200 to 399.
#include <gtest/gtest.h>

#include <string>

#include "coding/preview_probe.hpp"

namespace velmar::coding {
namespace {

TEST(PreviewProbe, OnlyAnHttpAnswerFrom200To399IsReady) {
  struct Row {
    std::string answer;
    bool ready;
  };
  const Row rows[] = {
      {"HTTP/1.1 200 OK\r\n", true},
      {"HTTP/1.0 302 Found\r\nLocation: /x\r\n", true},
      {"HTTP/1.1 399 X\r\n", true},
      {"HTTP/1.1 199 X\r\n", false},
      {"HTTP/1.1 400 Bad Request\r\n", false},
      {"HTTP/1.0 404 Not Found\r\n", false},
      {"HTTP/1.1 500\r\n", false},
      {"HTTP/1.1   204\tNo Content", true},  // any white space between words
      {"HTTP/2 200 OK\r\n", false},
      {"http/1.1 200 OK\r\n", false},
      {"HTTP/1.", false},                  // too short and no code
      {"HTTP/1.1 ", false},                // no second word
      {"HTTP/1.1 20x OK", false},          // not a decimal number
      {"HTTP/1.1 -200 OK", false},
      {"HTTP/1.1 65736 OK", false},        // beyond 16 bits
      {"SSH-2.0-OpenSSH\r\n", false},
      {"", false},
  };
  for (const Row& row : rows) EXPECT_EQ(answer_ready(row.answer), row.ready) << row.answer;
}

}  // namespace
}  // namespace velmar::coding
