// Reading a video channel out of what the user typed, its id out of the
// channel's page, and its entries out of the feed text.
#include <gtest/gtest.h>

#include "skool/youtube.hpp"

namespace velmar::skool {
namespace {

// The rows mark the edges between a handle, an id and neither. A handle may have 100 characters
// but not 101, and leading @ signs are dropped. Ids are exact about case: "uc" in lower case makes
// the same text a handle. A query is cut off after a handle, but after /channel/ and an id it
// makes the input no channel.
TEST(YouTubeChannelInput, AddressesHandlesAndIdsInTheirForms) {
  // "UC" and 22 more characters, 24 in all.
  const std::string id = "UCabcdefghijklmnopqrstuv";
  const std::string h100(100, 'h');
  const struct {
    std::string input;
    std::optional<ChannelRef> ref;  // none: not a channel
  } cases[] = {
      {"  @SomeName/  ", ChannelHandle{"SomeName"}},
      {"https://www.youtube.com/@SomeName/videos", ChannelHandle{"SomeName"}},
      {"youtube.com/@SomeName?si=x", ChannelHandle{"SomeName"}},
      {"SomeName", ChannelHandle{"SomeName"}},
      {"https://www.youtube.com/channel/" + id + "/featured", ChannelId{id}},
      {id, ChannelId{id}},
      {"uc" + id.substr(2), ChannelHandle{"uc" + id.substr(2)}},
      {"a.b", ChannelHandle{"a.b"}},
      {"@@x", ChannelHandle{"x"}},
      {h100, ChannelHandle{h100}},
      {h100 + "h", std::nullopt},
      {"https://www.youtube.com/channel/" + id + "?x=1", std::nullopt},
      {"https://www.youtube.com/channel", std::nullopt},
      {"some..name", std::nullopt},
      {"@", std::nullopt},
      {"._-", std::nullopt},
      {"my name", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    auto ref = parse_channel_input(c.input);
    // An assertion, since the lines below read either the value or the error, and only one of them
    // is there.
    ASSERT_EQ(ref.ok(), c.ref.has_value()) << (ref.ok() ? "" : ref.error().text());
    if (c.ref) {
      EXPECT_EQ(*ref, *c.ref);
    } else {
      EXPECT_EQ(ref.error().text(), "That is not a YouTube channel.");
    }
  }
  // Nothing is left of these after trimming: no text, slashes among blanks, and an em space in
  // UTF-8. They get the request to enter something, not the message for a wrong channel.
  for (const std::string& blank : {std::string(""), std::string(" // "), std::string("\xe2\x80\x83")}) {
    auto ref = parse_channel_input(blank);
    ASSERT_FALSE(ref.ok());
    EXPECT_EQ(ref.error().text(), "Enter a YouTube channel.");
  }
}

// The markers' own order decides, not their place in the page: in the first row the channel
// address comes earlier in the text, yet the feed marker's id is taken. A run of 25 characters
// gives no id at all instead of being cut to 24.
TEST(YouTubeChannelPage, TheFirstMarkerThatYieldsAnIdWins) {
  const std::string a = "UCaaaaaaaaaaaaaaaaaaaaaa", b = "UCbbbbbbbbbbbbbbbbbbbbbb", c = "UCcccccccccccccccccccccc";
  const struct {
    const char* name;
    std::string page;
    std::optional<std::string> id;
  } cases[] = {
      {"the feed marker first", "youtube.com/channel/" + b + " videos.xml?channel_id=" + a, a},
      {"a malformed first marker passes on", "videos.xml?channel_id=UCshort\" youtube.com/channel/" + b, b},
      {"only its first occurrence counts", "videos.xml?channel_id=x videos.xml?channel_id=" + a, std::nullopt},
      {"the external id last", "\"externalId\":\"" + c + "\"", c},
      {"a run longer than an id", "externalId\":\"" + c + "x", std::nullopt},
      {"an id in lower case", "externalId\":\"uccccccccccccccccccccccc", std::nullopt},
      {"nothing", "<html></html>", std::nullopt},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    EXPECT_EQ(channel_id_from_page(k.page), k.id);
  }
}

// Entities are decoded in one pass, so "&amp;lt;" becomes "&lt;" and not "<", and the hexadecimal
// reference stays as it is. Entries with no id, an empty one or one of 33 characters are dropped,
// while 32 still passes. A title that is never closed reads as empty.
TEST(YouTubeFeed, EntriesInOrderWithTheirFewEntitiesDecoded) {
  const std::string feed =
      "<title>ignored</title><yt:videoId>before</yt:videoId>"
      "<entry><yt:videoId>a</yt:videoId><title>&quot;Q&quot; &#39;s&apos; &amp;amp; &amp;lt; &#x3C;</title>"
      "<published>2026</published></entry>"
      "<entry><title>no id</title></entry>"
      "<entry><yt:videoId></yt:videoId></entry>"
      "<entry><yt:videoId>" + std::string(33, 'v') + "</yt:videoId></entry>"
      "<entry><yt:videoId>" + std::string(32, 'v') + "</yt:videoId><title> untrimmed </title></entry>"
      "<entry><yt:videoId>c</yt:videoId><title>no close</entry>";
  const std::vector<YouTubeVideo> expected = {
      {"a", "\"Q\" 's' &amp; &lt; &#x3C;", "2026"},
      {std::string(32, 'v'), " untrimmed ", ""},
      {"c", "", ""},
  };
  EXPECT_EQ(parse_feed(feed), expected);
  EXPECT_TRUE(parse_feed("not xml at all").empty());
  // The base address passed in is used for the watch link only; the thumbnail's host is fixed.
  EXPECT_EQ(YouTubeVideo({"v", "t", "p"}).to_json("https://www.youtube.com").dump(),
            R"({"videoId":"v","title":"t","url":"https://www.youtube.com/watch?v=v",)"
            R"("thumbnail":"https://i.ytimg.com/vi/v/hqdefault.jpg","publishedAt":"p"})");
}

}  // namespace
}  // namespace velmar::skool
