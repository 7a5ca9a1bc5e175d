// Answer bodies: JSON as before, except one large, valid UTF-8 text per
// value, which goes out raw behind its key and the rest of the value.
#include <gtest/gtest.h>

#include "bridge/answer_body.hpp"
#include "support/json_text.hpp"

namespace velmar::bridge {
namespace {

// What the bridge script does with a raw-text body.
Json rebuilt(const AnswerBody& a) {
  const std::string body = a.head + a.text;
  if (a.content_type == "application/json") return Json::parse(body);
  EXPECT_EQ(a.content_type, kRawTextType);
  const auto key_end = body.find('\n');
  const auto header_end = body.find('\n', key_end + 1);
  Json value = Json::parse(body.substr(key_end + 1, header_end - key_end - 1));
  value[body.substr(0, key_end)] = body.substr(header_end + 1);
  return value;
}

TEST(AnswerBody, LargeTextsGoOutRawAndComeBackTheSame) {
  const std::string big = std::string(kRawTextBytes, 'a') + "\n\"\\\t\x01 é\n";
  struct Case {
    const char* name;
    Json value;
    bool raw;
  };
  const Case cases[] = {
      {"small text", Json{{"text", "hello"}, {"revision", "r"}}, false},
      {"one byte short", Json{{"text", std::string(kRawTextBytes - 1, 'a')}}, false},
      {"large text first", Json{{"text", big}, {"revision", "r"}}, true},
      {"large text last", Json{{"revision", "r"}, {"path", "/a\nb"}, {"text", big}}, true},
      {"invalid UTF-8 stays JSON", Json{{"text", big + "\xff"}}, false},
      {"not an object", Json(big), false},
      {"nested text stays JSON", Json{{"inner", Json{{"text", big}}}}, false},
      {"null", Json(), false},
  };
  for (const auto& c : cases) {
    Json value = c.value;
    AnswerBody a = answer_body(std::move(value));
    EXPECT_EQ(a.content_type != "application/json", c.raw) << c.name;
    Json expected = Json::parse(c.value.dump(-1, ' ', false, Json::error_handler_t::replace));
    EXPECT_EQ(rebuilt(a), expected) << c.name;
    // Key order as the value had it.
    EXPECT_EQ(rebuilt(a).dump(), expected.dump()) << c.name;
  }
}

TEST(AnswerBody, PackedListingGoesOutAsItStands) {
  const std::string text = "2//x/a/f/dir/d0123/b/f//c/f//";
  const AnswerBody body = answer_body(packed_listing(text));
  EXPECT_EQ(body.content_type, kPackedListingType);
  EXPECT_EQ(body.head, text);
  EXPECT_TRUE(body.text.empty());
}

}  // namespace
}  // namespace velmar::bridge
