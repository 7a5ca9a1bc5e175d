// What the agent reads: the preamble, Gemini's escaped at signs, the
// follow-up prompt of a resumed session, chat image ids and Claude's image
// input line.
#include <gtest/gtest.h>

#include "agents/prompts.hpp"

namespace velmar::agents {
namespace {

// The tests call the prompt functions directly, without files or agents, and compare whole
// strings, so a change of wording, key order or spacing shows up. kPre holds the preamble as a
// string, to be put before inputs and expected results alike.
const std::string kPre(kPromptPreamble);

TEST(Prompts, PreambleAndGeminiEscaping) {
  // The other checks build their expectations from the same constant and would follow any edit to
  // it; only this length notices one.
  EXPECT_EQ(kPromptPreamble.size(), 153u);
  struct Case {
    Provider provider;
    const char* prompt;
    std::string expected;
  };
  // For Gemini an at sign that already has a backslash gets no second one, while each of two
  // adjacent signs gets its own. The other providers' text stays as it is.
  const Case cases[] = {
      {Provider::Gemini, "@file and \\@kept and @@", R"(\@file and \@kept and \@\@)"},
      {Provider::Anthropic, "@file and \\@kept and @@", "@file and \\@kept and @@"},
      {Provider::OpenAi, "", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(prepare_prompt(c.provider, c.prompt), kPre + c.expected) << c.prompt;
}

TEST(Prompts, FollowUpKeepsOnlyTheNewMessage) {
  // The history and its omitted count go, the message is replaced and the unknown key "x" stays.
  // Keys come out in alphabetical order, so "message" now precedes "x".
  auto r = followup_prompt(kPre + R"({"conversation":[1],"omittedMessages":2,"x":1,"message":"old"})", "hi");
  ASSERT_TRUE(r);
  EXPECT_EQ(*r, kPre + R"({"message":"hi","x":1})");
  EXPECT_EQ(*followup_prompt(R"({"x":1})", "hi"), kPre + R"({"message":"hi","x":1})");
  for (const std::string& bad : {kPre + "[1]", kPre + "not json"})
    EXPECT_EQ(followup_prompt(bad, "hi").error().message, "Invalid AI conversation prompt");
}

TEST(Prompts, ChatImageIds) {
  const std::string id = "0b7c3a52-8d1e-4f6a-9b2c-1d2e3f4a5b6c";
  struct Case {
    std::string prompt;
    std::string error;  // empty: accepted
    std::size_t count = 0;
  };
  // A prompt that is no JSON object, or has no imageInputs, simply has no images, but a null there
  // is an error. Repeated ids count separately, so four are accepted and five refused. Capital
  // letters and a 3 where the version digit 4 belongs are refused.
  const Case cases[] = {
      {"not json", "", 0},
      {"[1]", "", 0},
      {R"({"x":1})", "", 0},
      {R"({"imageInputs":[")" + id + R"(",")" + id + R"(",")" + id + R"(",")" + id + R"("]})", "", 4},
      {R"({"imageInputs":[")" + id + R"(",")" + id + R"(",")" + id + R"(",")" + id + R"(",")" + id + R"("]})",
       "Attach up to four images"},
      {R"({"imageInputs":null})", "Attach up to four images"},
      {R"({"imageInputs":"x"})", "Attach up to four images"},
      {R"({"imageInputs":[7]})", "Invalid chat image ID"},
      {R"({"imageInputs":["0B7C3A52-8D1E-4F6A-9B2C-1D2E3F4A5B6C"]})", "Invalid chat image ID"},
      {R"({"imageInputs":["0b7c3a52-8d1e-3f6a-9b2c-1d2e3f4a5b6c"]})", "Invalid chat image ID"},
  };
  for (const auto& c : cases) {
    auto r = chat_image_ids(c.prompt);
    if (c.error.empty()) {
      ASSERT_TRUE(r) << c.prompt;
      EXPECT_EQ(r->size(), c.count);
    } else {
      ASSERT_FALSE(r) << c.prompt;
      EXPECT_EQ(r.error().message, c.error);
    }
  }
}

TEST(Prompts, ClaudeImageInputLine) {
  // The text comes first, then the images in the order given, their base64 data unchanged. The
  // final newline ends the input line.
  EXPECT_EQ(claude_image_input("look", {"QUJD", "REVG"}),
            R"({"message":{"content":[{"text":"look","type":"text"},)"
            R"({"source":{"data":"QUJD","media_type":"image/png","type":"base64"},"type":"image"},)"
            R"({"source":{"data":"REVG","media_type":"image/png","type":"base64"},"type":"image"}],"role":"user"},"type":"user"})"
            "\n");
}

}  // namespace
}  // namespace velmar::agents
