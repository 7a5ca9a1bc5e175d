/*
 * Picks the fixed message for a failed agent run by searching its output for known phrases.
 * classified_failure reads standard output first, as one JSON value and, for OpenAI and Anthropic,
 * also line by line, then standard error from its last line up; the first hit ends the search.
 * JSON records pass through event_failure and error_detail down to known_failure, which matches
 * text against one constant table. failed_run wraps the message found, or the general early-exit
 * text, in an error.
 */
#include "agents/failures.hpp"

#include <vector>

#include "support/json_bounded.hpp"
#include "support/utf8.hpp"
#include "support/white_space.hpp"

namespace velmar::agents {

const char* const kIncompleteResponse =
    "The AI CLI did not return a complete response. Try again, or inspect the selected provider in Terminal.";
const char* const kExitedEarly =
    "The provider CLI exited before completing the request. Inspect the selected provider in Terminal, then retry.";
const char* const kNodeMissing =
    "The provider CLI requires Node.js, but it could not be found. Install the CLI's required Node.js runtime, then "
    "restart Velmar.";

namespace {

const char* const kUsage =
    "The provider's usage allowance is exhausted. Check the account's usage and reset time in its official client.";
const char* const kRate = "The provider is rate limiting requests. Wait a little, then try again.";
const char* const kSignIn =
    "The provider rejected its saved sign-in. Sign in again through the selected provider's official client, then "
    "retry.";
const char* const kModel =
    "The selected model is unavailable for this account. Clear the Model field or choose a model supported by the "
    "provider account.";
const char* const kContext = "The conversation exceeds the model's context limit. Start a new chat or shorten the message.";
const char* const kTools =
    "The provider could not connect to Velmar's AI tools. Check that AI control is enabled, then reopen AI chat and "
    "retry.";
const char* const kLaunch =
    "The installed provider CLI does not support Velmar's launch settings. Update that CLI through its official "
    "installer, then refresh and retry.";
const char* const kConfig =
    "The provider CLI could not load its configuration. Check its configuration in Terminal, then retry.";
const char* const kNetwork =
    "The provider could not establish its network connection. Check the connection and the provider's service "
    "status, then retry.";

// A text matches when it holds `first` and, if `any` is not empty, at least one of its phrases,
// anywhere and in either order. Phrases must be lower case, since the text is lowered before the
// search.
struct Rule {
  const char* first;
  std::vector<const char*> any;  // empty: the first substring alone decides
  const char* message;
};

// The first matching row wins: a text with both insufficient_quota and too many requests gets the
// usage message, because that row stands higher. The rows with a second list keep a broad word
// such as model from matching by itself.
const std::vector<Rule>& rules() {
  static const std::vector<Rule> table = {
      {"insufficient_quota", {}, kUsage},
      {"usage_limit_reached", {}, kUsage},
      {"quota_exceeded", {}, kUsage},
      {"you've hit your usage limit", {}, kUsage},
      {"you have exceeded your quota", {}, kUsage},
      {"rate_limit_exceeded", {}, kRate},
      {"rate_limit_error", {}, kRate},
      {"too many requests", {}, kRate},
      {"invalid_api_key", {}, kSignIn},
      {"authentication_error", {}, kSignIn},
      {"authentication failed", {}, kSignIn},
      {"not logged in", {}, kSignIn},
      {"refresh_token_expired", {}, kSignIn},
      {"refresh_token_reused", {}, kSignIn},
      {"token has expired", {}, kSignIn},
      {"model_not_found", {}, kModel},
      {"model", {"does not exist", "not supported", "not available", "do not have access"}, kModel},
      {"context_length_exceeded", {}, kContext},
      {"mcp startup failed", {}, kTools},
      {"mcp", {"failed to start", "failed to initialize", "handshaking with mcp server failed"}, kTools},
      {"unexpected argument", {}, kLaunch},
      {"unknown option", {}, kLaunch},
      {"unknown feature", {}, kLaunch},
      {"unrecognized option", {}, kLaunch},
      {"error loading config", {}, kConfig},
      {"failed to load config", {}, kConfig},
      {"error parsing config", {}, kConfig},
      {"failed to parse config", {}, kConfig},
      {"toml parse error", {}, kConfig},
      {"error sending request", {}, kNetwork},
      {"connection refused", {}, kNetwork},
      {"failed to connect", {}, kNetwork},
      {"dns error", {}, kNetwork},
      {"network is unreachable", {}, kNetwork},
      {"certificate verify failed", {}, kNetwork},
  };
  return table;
}

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// The views point into `text`, which must outlive them. Text ending in a newline yields a last
// empty line, and empty text yields one empty line. A carriage return is removed only before a
// newline: a\r\nb\r gives a and b\r.
std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r' && end < text.size()) line.remove_suffix(1);
    lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

}  // namespace

std::optional<std::string> known_failure(std::string_view text) {
  const std::string lowered = ascii_lower(text);
  for (const auto& rule : rules()) {
    // A row whose first phrase fits but whose others do not is passed over, not final: "model
    // call: connection refused" misses the model row and gets the network message further down.
    if (lowered.find(rule.first) == std::string::npos) continue;
    if (rule.any.empty()) return std::string(rule.message);
    for (const char* other : rule.any)
      if (lowered.find(other) != std::string::npos) return std::string(rule.message);
  }
  return std::nullopt;
}

std::optional<std::string> error_detail(const nlohmann::json& value) {
  if (value.is_string()) return known_failure(value.get<std::string>());
  if (!value.is_object()) return std::nullopt;
  // The code is tried before the type and the message. Members that are not strings, such as a
  // numeric code, are skipped. The contains check must come first, because indexing a constant
  // JSON object by a missing key is undefined.
  for (const char* key : {"code", "type", "message"})
    if (value.contains(key) && value[key].is_string())
      if (auto m = known_failure(value[key].get<std::string>())) return m;
  return std::nullopt;
}

// True only for a record of type result whose is_error is exactly true or whose subtype starts
// with error_; a subtype of success does not count.
bool failed_claude_result(const nlohmann::json& value) {
  if (!value.is_object() || value.value("type", nlohmann::json()) != "result") return false;
  if (value.contains("is_error") && value["is_error"] == true) return true;
  if (value.contains("subtype") && value["subtype"].is_string()) {
    const auto subtype = value["subtype"].get<std::string>();
    return subtype.size() >= 6 && subtype.rfind("error_", 0) == 0;
  }
  return false;
}

// Tells only that an error is reported, not which. It is broader than failed_claude_result: a null
// or text is_error counts here, and so does a null `errors`, while an absent member does not.
bool reports_error(const nlohmann::json& value) {
  if (!value.is_object()) return false;
  if (value.contains("error") && !value["error"].is_null()) return true;
  if (value.contains("is_error") && value["is_error"] != false) return true;
  if (value.contains("errors") && !(value["errors"].is_array() && value["errors"].empty())) return true;
  return false;
}

// Each place in turn until one names a known failure: an `error` member
// that says nothing known (empty, null, an unfamiliar code) must not hide a
// rate limit or a sign-in failure told further on.
std::optional<std::string> event_failure(const nlohmann::json& value) {
  if (!value.is_object()) return std::nullopt;
  if (value.contains("error"))
    if (auto m = error_detail(value["error"])) return m;
  if (value.contains("errors") && value["errors"].is_array())
    for (const auto& e : value["errors"])
      if (auto m = error_detail(e)) return m;
  if (value.value("type", nlohmann::json()) == "error")
    if (auto m = error_detail(value)) return m;
  // The result text is searched only when the result failed: otherwise it may be the reply itself,
  // which can mention a rate limit without one having occurred.
  if (failed_claude_result(value) && value.contains("result")) return error_detail(value["result"]);
  return std::nullopt;
}

std::optional<std::string> classified_failure(Provider provider, std::string_view out_bytes, std::string_view err_bytes) {
  const std::string out = lossy_utf8(out_bytes);
  auto whole = parse_bounded(out);
  if (!whole.is_discarded()) {
    // In an Anthropic array only the last record is judged; the empty check is needed because
    // back() on an empty array is undefined.
    if (provider == Provider::Anthropic && whole.is_array()) {
      if (!whole.empty())
        if (auto m = event_failure(whole.back())) return m;
    } else if (auto m = event_failure(whole)) {
      return m;
    }
  }
  // Output with one JSON record per line does not parse as a whole, so each line is tried alone.
  // Lines that are not JSON are skipped, and the earliest known failure wins.
  if (provider == Provider::OpenAi || provider == Provider::Anthropic) {
    for (auto line : split_lines(out)) {
      auto value = parse_bounded(line);
      if (value.is_discarded()) continue;
      if (auto m = event_failure(value)) return m;
    }
  }
  const std::string err = lossy_utf8(err_bytes);
  auto lines = split_lines(err);
  // Backwards, so that the last error line with a known cause decides.
  for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
    const std::string_view line = trim_white_space(*it);
    const std::string lowered = ascii_lower(line);
    // Fits "env: node: No such file or directory", whatever its letter case.
    if (lowered.size() >= 10 && lowered.rfind("env: node:", 0) == 0 && lowered.find("no such file") != std::string::npos)
      return std::string(kNodeMissing);
    // Only lines that start as errors reach the rules, so a log line that merely mentions
    // connection refused decides nothing. An error line without a known phrase lets the search go
    // on upwards.
    if (lowered.size() >= 6 &&
        (lowered.rfind("error:", 0) == 0 || lowered.rfind("error ", 0) == 0 || lowered.rfind("fatal:", 0) == 0))
      if (auto m = known_failure(line)) return m;
  }
  return std::nullopt;
}

NativeError failed_run(Provider provider, std::string_view out, std::string_view err) {
  return NativeError::invalid(classified_failure(provider, out, err).value_or(kExitedEarly));
}

}  // namespace velmar::agents
