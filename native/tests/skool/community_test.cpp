// Reading a community out of what the user typed and out of a group reply,
// the site's domain test, and the identifier rule of replies.
#include <gtest/gtest.h>

#include "skool/community.hpp"
#include "skool/site.hpp"

namespace velmar::skool {
namespace {

const std::string kNotACommunity =
    "That does not look like a Skool community. Use its URL, like https://www.skool.com/your-community.";

TEST(SkoolSlug, AddressesAndBareNamesGiveTheSlugWithItsCase) {
  const std::string s65(65, 's');
  const struct {
    std::string input;
    std::optional<std::string> slug;  // none: not a community
  } cases[] = {
      {"https://www.skool.com/my-group/about", "my-group"},
      {"www.skool.com/my-group/about", "my-group"},
      {"skool.com/my-group?ref=x#top", "my-group"},
      {"HTTPS://WWW.SKOOL.COM/My-Group", "My-Group"},
      {"  my-group  ", "my-group"},
      {"\xe2\x80\x83my-group/\xc2\xa0", "my-group"},
      {"/my-group/", "my-group"},
      {"my_group#x", "my_group"},
      {std::string(64, 's'), std::string(64, 's')},
      {s65, std::nullopt},
      {"my.group", std::nullopt},
      {"my%20group", std::nullopt},
      {"https://example.co.uk/my-group", std::nullopt},
      {"https://www.skool.com", std::nullopt},
      {"skool.com", std::nullopt},
      {"https://notskool.com/my-group", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    auto slug = parse_community_slug(c.input);
    ASSERT_EQ(slug.ok(), c.slug.has_value()) << (slug.ok() ? *slug : slug.error().text());
    if (c.slug) {
      EXPECT_EQ(*slug, *c.slug);
    } else {
      EXPECT_EQ(slug.error().text(), kNotACommunity);
    }
  }
  for (const std::string& blank : {std::string(""), std::string(" \t\n"), std::string("\xe3\x80\x80")}) {
    auto slug = parse_community_slug(blank);
    ASSERT_FALSE(slug.ok());
    EXPECT_EQ(slug.error().text(), "Enter a Skool community URL or name.");
  }
}

TEST(SkoolSite, TheDomainAndNamesBelowItIgnoringCaseAndLeadingDots) {
  const struct {
    std::optional<std::string_view> domain;
    bool skool;
  } cases[] = {
      {"skool.com", true},      {".skool.com", true},      {"..WWW.Skool.COM", true}, {"a.b.skool.com", true},
      {"notskool.com", false},  {"skool.com.evil", false}, {"", false},               {"...", false},
      {std::nullopt, false},    {".com", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.domain.value_or("<absent>")));
    EXPECT_EQ(is_skool_cookie_domain(c.domain), c.skool);
  }
}

TEST(SkoolGroup, IdNameAndSlugWithTheirFallbacks) {
  const struct {
    const char* name;
    const char* reply;
    std::optional<SkoolCommunity> community;
  } cases[] = {
      {"a numeric id", R"({"id":123,"name":"real-slug","metadata":{"display_name":"Real Name"}})",
       SkoolCommunity{"123", "Real Name", "real-slug"}},
      {"a text id", R"({"id":"abc_9-Z","name":"s","metadata":{"display_name":"N"}})", SkoolCommunity{"abc_9-Z", "N", "s"}},
      {"an empty name keeps the parsed slug", R"({"id":1,"name":"","metadata":{"display_name":""}})",
       SkoolCommunity{"1", "typed", "typed"}},
      {"no metadata: the name is the slug", R"({"id":1,"name":"from-reply"})",
       SkoolCommunity{"1", "from-reply", "from-reply"}},
      {"metadata that is not an object", R"({"id":1,"metadata":"x"})", SkoolCommunity{"1", "typed", "typed"}},
      {"no id", R"({"name":"s"})", std::nullopt},
      {"an id with a blank", R"({"id":"a b"})", std::nullopt},
      {"an id of 65 bytes", R"({"id":"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"})", std::nullopt},
      {"an id that is an object", R"({"id":{}})", std::nullopt},
      {"an id that is true", R"({"id":true})", std::nullopt},
      {"not an object", R"([1])", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(community_from_group(Json::parse(c.reply), "typed"), c.community);
  }
  EXPECT_EQ((SkoolCommunity{"1", "N", "s"}).to_json().dump(), R"({"id":"1","name":"N","slug":"s"})");
}

TEST(SkoolIds, NumbersAsTheWriterPrintsThemAndStringsOnlyOfTheIdForm) {
  EXPECT_EQ(value_as_id(Json(123)), "123");
  EXPECT_EQ(value_as_id(Json(-7)), "-7");
  EXPECT_EQ(value_as_id(Json(1.5)), "1.5");
  EXPECT_EQ(value_as_id(Json("x-1_Y")), "x-1_Y");
  EXPECT_EQ(value_as_id(Json("")), std::nullopt);
  EXPECT_EQ(value_as_id(Json("a.b")), std::nullopt);
  EXPECT_EQ(value_as_id(Json(nullptr)), std::nullopt);
}

TEST(SkoolRejections, PhrasesComeBeforeTheStatusInAnyCase) {
  const struct {
    unsigned status;
    const char* reply;
    std::optional<std::string> text;
  } cases[] = {
      {403, R"({"error":"User MUST BE ADMIN OR LEVEL 3"})", "You do not have permission to post in that community."},
      {400, R"("cannot post to this label")", "That category does not accept posts. Pick another."},
      {403, R"({"error":"nope"})", "Skool rejected the saved session. Reconnect your Skool community."},
      {401, R"("")", "Skool rejected the saved session. Reconnect your Skool community."},
      {500, R"({"error":"nope"})", std::nullopt},
      {404, R"({})", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reply);
    EXPECT_EQ(describe_skool_rejection(c.status, Json::parse(c.reply)), c.text);
  }
}

}  // namespace
}  // namespace velmar::skool
