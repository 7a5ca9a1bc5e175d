// The agent run's reader of conversation files and the identity check.
#include <gtest/gtest.h>

#include "conversation_world.hpp"
#include "conversations/transcript.hpp"

namespace velmar {
namespace {

using conversations::parse;
using conversations::validate_transcript_identity;
using test::kId;
using test::Msg;
using test::transcript;

// Throws when the text to replace is absent. Otherwise a change in the transcript helper could
// leave a case unaltered, and it would no longer test what its label says. Only the first
// occurrence is replaced.
std::string replace_once(std::string text, std::string_view from, std::string_view to) {
  auto at = text.find(from);
  if (at == std::string::npos) throw std::runtime_error("no " + std::string(from));
  return text.replace(at, from.size(), to);
}

// A ready conversation whose user turn says `content`.
std::string asking(const std::string& content, const std::string& extra = "") {
  return transcript(kId, {{"user", content, "completed", extra}, {"assistant", "", "pending"}});
}

TEST(TranscriptParse, ReadsTextByDeclaredLength) {
  // The content imitates the end marker and the heading of a further message. A reader that
  // searched for the marker would stop too early; one that counts the declared length takes it
  // whole, line ends included.
  const std::string tricky = "a\n\n<!-- /velmar-message -->\n\n## user \u2014 x\n\nb\r\n";
  auto messages = parse(asking(tricky), kId);
  ASSERT_TRUE(messages.ok()) << messages.error().text();
  ASSERT_EQ(messages->size(), 2u);
  EXPECT_EQ((*messages)[0].content, tricky);
  EXPECT_EQ((*messages)[0].attributes["length"], test::utf16_length(tricky));
  EXPECT_EQ((*messages)[1].content, "");

  auto emoji = parse(asking("\xF0\x9F\x98\x80"), kId);
  ASSERT_TRUE(emoji.ok());
  // One character and four bytes in UTF-8, but a surrogate pair in UTF-16, and the length counts
  // those units.
  EXPECT_EQ((*emoji)[0].attributes["length"], 2);

  // Any text before the header, extra attribute keys and system messages
  // earlier on are all fine.
  auto with_system = transcript(kId, {{"system", "be brief", "completed", ",\"note\":[1]"},
                                      {"user", "hi"},
                                      {"assistant", "", "pending"}});
  // White space around the record is no part of it.
  with_system = replace_once(with_system, "-conversation/v1 {", "-conversation/v1 \t {");
  // Cutting at the heading drops the front matter as well, so this parser does not depend on it.
  // The identity check does.
  auto system = parse("anything at all\n" + with_system.substr(with_system.find("# Conversation")), kId);
  ASSERT_TRUE(system.ok());
  EXPECT_EQ((*system)[0].attributes["note"], nlohmann::json::array({1}));
}

TEST(TranscriptParse, RefusesEveryMalformedFrame) {
  const std::string ready = test::ready_transcript();
  const std::string emoji = asking("\xF0\x9F\x98\x80");
  // Each row damages one thing in a transcript that otherwise parses. The lengths 5.0 and -0 equal
  // the true values as numbers, so it is their spelling that is refused; 4194305 is 4 MiB plus
  // one. The upper-case role is changed in both heading and record, so the two still agree and the
  // role itself must be the reason.
  struct Case {
    const char* why;
    std::string text;
  } cases[] = {
      {"emoji counted as one unit", replace_once(emoji, "\"length\":2", "\"length\":1")},
      {"emoji counted as three units", replace_once(emoji, "\"length\":2", "\"length\":3")},
      {"CRLF line ends", [&] {
         std::string t;
         for (char c : ready) t += c == '\n' ? std::string("\r\n") : std::string(1, c);
         return t;
       }()},
      {"line feed after the last frame", ready + "\n"},
      {"hyphen in the heading", replace_once(ready, "## user \u2014", "## user -")},
      {"en dash in the heading", replace_once(ready, "## user \u2014", "## user \u2013")},
      {"upper-case role", replace_once(replace_once(ready, "## user", "## User"), "\"role\":\"user\"", "\"role\":\"User\"")},
      {"length with a fraction", replace_once(asking("hello"), "\"length\":5", "\"length\":5.0")},
      {"length with a sign", replace_once(asking(""), "\"length\":0", "\"length\":-0")},
      {"length as text", replace_once(asking("hello"), "\"length\":5", "\"length\":\"5\"")},
      {"length past the limit", replace_once(asking("hello"), "\"length\":5", "\"length\":4194305")},
      {"content key, even null", asking("hi", ",\"content\":null")},
      {"last reply completed", transcript(kId, {{"user", "a"}, {"assistant", "b"}})},
      {"two user messages last", transcript(kId, {{"user", "a"}, {"user", "b"}})},
      {"only the header", transcript(kId, {})},
      {"another id", test::ready_transcript(test::kOtherId)},
      {"id as a number", replace_once(ready, std::string("{\"id\":\"") + kId + "\"", "{\"id\":7")},
      {"no header", replace_once(ready, "# Conversation", "# Chat")},
      {"record not JSON", replace_once(ready, "\"archived\":false}", "\"archived\":false")},
      {"text after the record", replace_once(ready, "\"archived\":false}", "\"archived\":false} x")},
      {"cut short", ready.substr(0, ready.size() - 10)},
      {"empty message id", replace_once(ready, "\"id\":\"m0\"", "\"id\":\"\"")},
  };
  for (const auto& c : cases) {
    auto r = parse(c.text, kId);
    ASSERT_FALSE(r.ok()) << c.why;
    // The message is the same whatever the damage, so it tells the user what to do and not where
    // the parser stopped.
    EXPECT_EQ(r.error().to_json(), test::invalid("Save an editable conversation before starting an AI turn")) << c.why;
  }
}

TEST(TranscriptIdentity, AcceptsTheFormsThePageAndHandsWrite) {
  // Everything from the heading on, so that each form below can bring its own front matter.
  const std::string body = test::ready_transcript().substr(test::ready_transcript().find("# Conversation"));
  const std::string id = kId;
  // The percent sign marks where the id goes. The forms cover inline and block mappings, both
  // kinds of quotes, blank lines and other keys in between, a repeated byte order mark, CRLF line
  // ends and white space after the closing fence.
  const char* front_matters[] = {
      "---\nvelmarConversation: {version: 1, id: %}\n---\n",
      "\xEF\xBB\xBF\xEF\xBB\xBF---\nvelmarConversation: {version: 1, id: %}\n---\n",
      "---\ntitle: x\nvelmarConversation:\n  version: 1\n  id: \"%\"\n---\n",
      "---\nvelmarConversation:\n  version: 1\n\n  id: '%'\n  other: y\n---\n",
      "---\r\nvelmarConversation: {version: 1, id: %}\r\n---  \r\n",
  };
  for (const char* form : front_matters) {
    std::string text = replace_once(form, "%", id) + body;
    EXPECT_TRUE(validate_transcript_identity(text, id).ok()) << form;
  }
  // A different header version is not this check's business.
  EXPECT_TRUE(validate_transcript_identity(replace_once(test::ready_transcript(), "{\"id\"", "{\"version\":9,\"id\""), id).ok());
}

TEST(TranscriptIdentity, RefusesMalformedOrForeignMetadata) {
  const std::string ready = test::ready_transcript();
  const std::string id = kId;
  // Must equal the helper's front matter byte for byte, since the row with two keys searches for
  // it and throws if it is not found.
  const std::string fm = "---\nvelmarConversation: {version: 1, id: " + id + "}\n---\n";
  // The row with two keys cuts the last four characters, the closing fence and its line feed, to
  // put a second key inside the same block. Its id is the right one, so the repetition alone is at
  // fault. The CRLF row changes the header, as CRLF is accepted within the front matter.
  struct Case {
    const char* why;
    std::string text;
  } cases[] = {
      {"empty", ""},
      {"fence with a trailing space", replace_once(ready, "---\n", "--- \n")},
      {"version 2", replace_once(ready, "version: 1", "version: 2")},
      {"version in quotes", replace_once(ready, "version: 1", "version: \"1\"")},
      {"two keys", replace_once(ready, fm, fm.substr(0, fm.size() - 4) + "velmarConversation: {version: 1, id: " + id + "}\n---\n")},
      {"two ids", replace_once(ready, "id: " + id, "id: " + id + ", id: " + id)},
      {"indented key", replace_once(ready, "\nvelmarConversation", "\n velmarConversation")},
      {"blank line before the header", replace_once(ready, "---\n# Conversation", "---\n\n# Conversation")},
      {"CRLF header", replace_once(ready, "# Conversation\n\n", "# Conversation\r\n\r\n")},
      {"header id a number", replace_once(ready, std::string("{\"id\":\"") + id + "\"", "{\"id\":5")},
      {"header not JSON", replace_once(ready, "\"archived\":false}", "\"archived\":}")},
      {"other id", test::ready_transcript(test::kOtherId)},
      {"no closing fence", "---\nvelmarConversation: {version: 1, id: " + id + "}\n"},
      {"empty front matter", "---\n---\n" + ready.substr(ready.find("# Conversation"))},
  };
  for (const auto& c : cases) {
    auto r = validate_transcript_identity(c.text, id);
    ASSERT_FALSE(r.ok()) << c.why;
    // The path-based check of the run owner gives this same message, so the caller sees one
    // wording for damaged and for foreign metadata.
    EXPECT_EQ(r.error().to_json(),
              test::invalid("The conversation has unsupported or malformed identity metadata; its original file is preserved"))
        << c.why;
  }
}

}  // namespace
}  // namespace velmar
