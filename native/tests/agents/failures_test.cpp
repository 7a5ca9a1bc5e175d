// One-shot output per provider and the fixed failure messages an agent's
// error text maps to.
#include <gtest/gtest.h>

#include "agents/failures.hpp"
#include "agents/output_parsing.hpp"

namespace velmar::agents {
namespace {

// These texts are compared whole with what the code returns, so a changed word in a mapped message
// fails here until both sides agree. Adjacent literals join with nothing between them, so the
// space that ends a piece is part of the message.
const std::string kUsage =
    "The provider's usage allowance is exhausted. Check the account's usage and reset time in its official client.";
const std::string kRate = "The provider is rate limiting requests. Wait a little, then try again.";
const std::string kSignIn =
    "The provider rejected its saved sign-in. Sign in again through the selected provider's official client, then "
    "retry.";
const std::string kModel =
    "The selected model is unavailable for this account. Clear the Model field or choose a model supported by the "
    "provider account.";
const std::string kContext =
    "The conversation exceeds the model's context limit. Start a new chat or shorten the message.";
const std::string kTools =
    "The provider could not connect to Velmar's AI tools. Check that AI control is enabled, then reopen AI chat and "
    "retry.";
const std::string kLaunch =
    "The installed provider CLI does not support Velmar's launch settings. Update that CLI through its official "
    "installer, then refresh and retry.";
const std::string kConfig =
    "The provider CLI could not load its configuration. Check its configuration in Terminal, then retry.";
const std::string kNetwork =
    "The provider could not establish its network connection. Check the connection and the provider's service "
    "status, then retry.";

// Each text goes straight to known_failure, with no provider and no JSON around it. The rows fix
// that letter case is ignored ("USAGE_LIMIT_REACHED", "MODEL Does Not Exist") and that a phrase
// may be followed by more text ("unknown option --x").
TEST(Failures, EveryRuleGivesItsMessage) {
  // One text can fit two rules, and then the order of the rules decides: "quota_exceeded and
  // rate_limit_exceeded" has to give kUsage, not kRate. Moving the rate rule ahead of the usage
  // rule would break that row.
  const std::pair<const char*, const std::string*> cases[] = {
      {"insufficient_quota", &kUsage},        {"USAGE_LIMIT_REACHED", &kUsage},
      {"quota_exceeded and rate_limit_exceeded", &kUsage},
      {"You've hit your usage limit", &kUsage}, {"you have exceeded your quota", &kUsage},
      {"rate_limit_exceeded", &kRate},        {"rate_limit_error", &kRate},
      {"Too Many Requests", &kRate},          {"invalid_api_key", &kSignIn},
      {"authentication_error", &kSignIn},     {"Authentication failed", &kSignIn},
      {"Not logged in", &kSignIn},            {"refresh_token_expired", &kSignIn},
      {"refresh_token_reused", &kSignIn},     {"token has expired", &kSignIn},
      {"model_not_found", &kModel},           {"MODEL Does Not Exist", &kModel},
      {"model not supported", &kModel},       {"model not available", &kModel},
      {"you do not have access to this model", &kModel},
      {"context_length_exceeded", &kContext}, {"MCP startup failed", &kTools},
      {"mcp server failed to start", &kTools}, {"mcp failed to initialize", &kTools},
      {"mcp: handshaking with MCP server failed", &kTools},
      {"unexpected argument", &kLaunch},      {"unknown option --x", &kLaunch},
      {"unknown feature", &kLaunch},          {"unrecognized option", &kLaunch},
      {"error loading config", &kConfig},     {"failed to load config", &kConfig},
      {"error parsing config", &kConfig},     {"failed to parse config", &kConfig},
      {"TOML parse error", &kConfig},         {"error sending request", &kNetwork},
      {"Connection refused", &kNetwork},      {"failed to connect", &kNetwork},
      {"dns error", &kNetwork},               {"Network is unreachable", &kNetwork},
      {"certificate verify failed", &kNetwork},
  };
  // The optional is compared directly with the string, so a text that matches no rule is reported
  // as a mismatch instead of being dereferenced.
  for (const auto& [text, message] : cases) EXPECT_EQ(known_failure(text), *message) << text;
  // The word "model" alone does not select kModel; it needs a phrase such as "not supported" with
  // it. The search then goes on and finds "connection refused".
  EXPECT_EQ(known_failure("model without a phrase, then connection refused"), kNetwork);
  // Only the underscored invalid_api_key is a known text. The spaced wording stays unknown, which
  // is why the Anthropic row with the same words further down expects kIncompleteResponse.
  EXPECT_EQ(known_failure("Invalid API key"), std::nullopt);
}

TEST(Failures, StandardErrorLinesFromTheLast) {
  // Both lines name a failure, so this fixes the direction of the search: read from the top it
  // would stop at rate_limit_error, read from the end it meets the missing node first.
  EXPECT_EQ(*classified_failure(Provider::OpenAi, "", "error: rate_limit_error\nenv: node: No such file or directory\n"),
            kNodeMissing);
  EXPECT_EQ(*classified_failure(Provider::Anthropic, "", "error: unexpected argument '--restricted' found\n"), kLaunch);
  // A capital E and a missing colon are accepted after the error word, as long as something
  // separates it from the text.
  EXPECT_EQ(classified_failure(Provider::Anthropic, "", "Error unknown option\n").value_or(""), kLaunch);
  // Both lines hold "unknown option", yet neither counts: "Errorunknown" has no break after the
  // error word, and "warn:" is not an error line. Matching the phrase without checking how the
  // line starts would wrongly give kLaunch.
  EXPECT_EQ(classified_failure(Provider::Anthropic, "", "Errorunknown option\nwarn: unknown option\n"), std::nullopt);
  // With nothing on either stream there is no text to classify, and failed_run still has to give a
  // message.
  EXPECT_EQ(failed_run(Provider::Gemini, "", "").message, kExitedEarly);
  // Standard error is empty here, so the message can come only from the JSON event in the output.
  EXPECT_EQ(failed_run(Provider::OpenAi, R"({"type":"turn.failed","error":{"message":"Too Many Requests"}})", "").message,
            kRate);
  // The result event sits inside an array, so the failure has to be found through that wrapper as
  // well.
  EXPECT_EQ(failed_run(Provider::Anthropic, R"([{"type":"result","is_error":true,"result":"insufficient_quota"}])", "")
                .message,
            kUsage);
}

// A member that names nothing known does not end the search: the places
// after it are still read, so a rate limit or a rejected sign-in told there
// reaches the user as such.
TEST(Failures, EventFailureReadsEveryPlaceUntilOneNamesAKnownFailure) {
  struct Case {
    const char* event;
    // Empty when no place in the event names a known failure; an unknown text is not passed on as
    // a message.
    std::optional<std::string> expected;
  };
  // Empty strings, nulls, empty objects and empty arrays are passed over, and entries of "errors"
  // may be strings or objects. In the fourth row "stream disconnected" and "odd" are unknown, so
  // "Not logged in" decides and gives kSignIn. Between places, position beats rule order: "error"
  // with rate_limit_error wins over insufficient_quota in "errors", though the usage rule would
  // win inside a single text.
  const Case cases[] = {
      {R"({"type":"error","error":"","message":"Too Many Requests"})", kRate},
      {R"({"type":"error","error":null,"errors":[],"code":"usage_limit_reached"})", kUsage},
      {R"({"error":{},"errors":[{"message":"rate_limit_exceeded"}]})", kRate},
      {R"({"error":{"message":"stream disconnected"},"errors":["odd","Not logged in"]})", kSignIn},
      {R"({"type":"result","subtype":"error_during_execution","is_error":true,"error":"",)"
       R"("result":"authentication_error: invalid x-api-key"})",
       kSignIn},
      {R"({"type":"result","is_error":true,"errors":[{"code":"unknown"}],"result":"You've hit your usage limit"})",
       kUsage},
      // The first place that names a failure wins over later ones.
      {R"({"error":"rate_limit_error","errors":["insufficient_quota"]})", kRate},
      {R"({"errors":["model_not_found"],"type":"error","message":"connection refused"})", kModel},
      // Nothing known anywhere.
      {R"({"type":"error","error":{"code":"unknown"},"message":"odd"})", std::nullopt},
      {R"({"type":"turn.failed","error":""})", std::nullopt},
      // A result that did not fail is not read for its text.
      {R"({"type":"result","subtype":"success","is_error":false,"error":"","result":"Too Many Requests"})",
       std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(event_failure(nlohmann::json::parse(c.event)), c.expected) << c.event;

  // The same payloads as the agents print them.
  EXPECT_EQ(parse_output(Provider::OpenAi, R"({"type":"error","error":null,"message":"Too Many Requests"})").error().message,
            kRate);
  EXPECT_EQ(parse_output(Provider::Anthropic, R"({"type":"result","subtype":"error_during_execution","is_error":true,)"
                                              R"("error":"","result":"You've hit your usage limit"})")
                .error()
                .message,
            kUsage);
  // The empty "error" object must not end the search on this path either; the expired token is
  // named only in "errors".
  EXPECT_EQ(failed_run(Provider::OpenAi, R"({"type":"turn.failed","error":{},"errors":["refresh_token_expired"]})", "")
                .message,
            kSignIn);
}

// Blank means blank in every script: no-break and wide spaces count as white
// space wherever text is trimmed.
TEST(OutputParsing, UnicodeWhiteSpaceIsTrimmedLikeAscii) {
  const std::string hello =
      R"({"type":"turn.started"})" "\n" R"({"type":"item.completed","item":{"type":"agent_message","text":"Hello"}})";
  const std::string ideographic_space = "\xE3\x80\x80", nbsp = "\xC2\xA0";
  struct Case {
    Provider provider;
    std::string output;
    std::string expected;
    bool ok;
  };
  const Case cases[] = {
      {Provider::Gemini, R"({"response":"\u00a0\u2003\n\u3000"})", kIncompleteResponse, false},
      {Provider::Gemini, R"({"response":"\u00a0Hi"})", nbsp + "Hi", true},
      {Provider::Xai, R"({"stopReason":"EndTurn","text":"\u2028\u205f"})", kIncompleteResponse, false},
      {Provider::Anthropic, R"({"type":"result","subtype":"success","is_error":false,"result":"\u00a0"})",
       kIncompleteResponse, false},
      {Provider::OpenAi, ideographic_space + "\n" + hello + "\n" + nbsp + nbsp + "\r\n" R"({"type":"turn.completed"})",
       "Hello", true},
  };
  for (const auto& c : cases) {
    auto r = parse_output(c.provider, c.output);
    // Stops the test at the first row whose outcome is wrong, so later rows are not run after such
    // a failure.
    ASSERT_EQ(r.ok(), c.ok) << c.output;
    // A result holds either a reply or an error, so the side to read is chosen from the result
    // itself.
    EXPECT_EQ(r ? *r : r.error().message, c.expected) << c.output;
  }
  // The leading no-break space has to go before the line is checked for its error word; otherwise
  // the line would not count as an error line.
  EXPECT_EQ(classified_failure(Provider::Gemini, "", nbsp + "error: unexpected argument '--x' found" + nbsp + "\n"),
            kLaunch);
  EXPECT_EQ(classified_failure(Provider::Gemini, "", ideographic_space + "env: node: No such file or directory\n"),
            kNodeMissing);
}

// For OpenAi the reply is the last completed item, and it counts only if turn.completed is the
// final event. Hence a reasoning item after "Hello" loses the reply, and so does any event after
// the end, while an unknown event before it is ignored.
TEST(OutputParsing, RepliesAndRefusalsPerProvider) {
  // Starts with a line break because hello ends without one; a row that puts "\r" between them
  // therefore gets a CRLF line end.
  const std::string done = "\n" R"({"type":"turn.completed"})";
  const std::string hello =
      R"({"type":"turn.started"})" "\n" R"({"type":"item.started"})" "\n"
      R"({"type":"item.completed","item":{"type":"agent_message","text":"Hello"}})";
  struct Case {
    Provider provider;
    std::string output;
    std::string expected;  // the reply, or the error message
    bool ok;
  };
  // Anthropic needs both subtype "success" and an is_error that is present and false; leaving
  // is_error out is a refusal, even with a result text. Xai needs a stopReason that marks a normal
  // end, in either spelling, so a missing one or "MaxTurns" discards the text. An error text that
  // is not known, such as "odd", gives kIncompleteResponse and is never shown itself.
  const Case cases[] = {
      {Provider::OpenAi, hello + "\n" R"({"type":"other"})" + done, "Hello", true},
      {Provider::OpenAi, "\r\n  \n" + hello + "\r" + done + "\n", "Hello", true},
      {Provider::OpenAi, hello, kIncompleteResponse, false},
      {Provider::OpenAi, hello + "\n" R"({"type":"item.completed","item":{"type":"reasoning"}})" + done,
       kIncompleteResponse, false},
      {Provider::OpenAi, hello + done + "\n" R"({"type":"other"})", kIncompleteResponse, false},
      {Provider::OpenAi, "nope\n" + hello + done, kIncompleteResponse, false},
      {Provider::OpenAi, R"({"type":"turn.failed","error":{"message":"Too Many Requests"}})", kRate, false},
      {Provider::OpenAi, R"({"type":"turn.failed","error":{"message":"odd"}})", kIncompleteResponse, false},
      {Provider::Anthropic, R"({"type":"result","is_error":true,"result":"Invalid API key"})", kIncompleteResponse,
       false},
      {Provider::Anthropic, R"({"type":"result","is_error":true,"result":"authentication_error"})", kSignIn, false},
      {Provider::Anthropic, R"({"type":"result","subtype":"success","result":"Hi"})", kIncompleteResponse, false},
      {Provider::Anthropic, R"({"type":"result","subtype":"success","is_error":false,"result":"Hi"})", "Hi", true},
      {Provider::Anthropic, R"([{"type":"system"},{"type":"result","subtype":"success","is_error":false,"result":"Hi"}])",
       "Hi", true},
      {Provider::Anthropic, R"({"type":"result","subtype":"error_max_turns","result":"odd"})", kIncompleteResponse,
       false},
      {Provider::Anthropic, "[]", kIncompleteResponse, false},
      {Provider::Gemini, R"({"response":"  \n"})", kIncompleteResponse, false},
      {Provider::Gemini, R"({"response":"Answer"})", "Answer", true},
      {Provider::Xai, R"({"stopReason":"EndTurn","text":"Grok says"})", "Grok says", true},
      {Provider::Xai, R"({"stopReason":"end_turn","text":"Grok says"})", "Grok says", true},
      {Provider::Xai, R"({"stopReason":"MaxTurns","text":"Grok says"})", kIncompleteResponse, false},
      {Provider::Xai, R"({"text":"Grok says"})", kIncompleteResponse, false},
  };
  for (const auto& c : cases) {
    auto r = parse_output(c.provider, c.output);
    ASSERT_EQ(r.ok(), c.ok) << c.output;
    EXPECT_EQ(r ? *r : r.error().message, c.expected) << c.output;
  }
}

TEST(OutputParsing, SizeLimits) {
  // Exactly 1 MiB, 1024 * 1024 bytes, the largest reply still accepted.
  const std::string exact(1048576, 'a');
  // The limit counts the reply, not its JSON: with 15 bytes of wrapper the output is 1048591 bytes
  // long and still passes.
  EXPECT_EQ(parse_output(Provider::Gemini, R"({"response":")" + exact + R"("})")->size(), exact.size());
  // The extra "a" inside the closing literal makes the reply 1048577 bytes, one over the limit.
  auto over = parse_output(Provider::Gemini, R"({"response":")" + exact + R"(a"})");
  EXPECT_EQ(over.error().code, NativeError::Code::LimitReached);
  EXPECT_EQ(over.error().limit, "AI response exceeds 1 MiB");
  // One byte over 4 MiB (4194304). The output is all blanks, yet the size is what gets reported,
  // so this check has to come before the content is judged.
  auto huge = parse_output(Provider::Gemini, std::string(4194305, ' '));
  EXPECT_EQ(huge.error().limit, "AI CLI output exceeds 4 MiB");
}

}  // namespace
}  // namespace velmar::agents
