// The run owner's JSON form and id rules.
#include <array>
#include <set>

#include "conversations/conversation_id.hpp"
#include "conversations/run_owner.hpp"
#include "support/json_bounded.hpp"
#include "support/utf8.hpp"

namespace velmar::conversations {

namespace {

// Paired by index with fields(), so both lists must keep the same order: index 2 is
// "conversationId" here and conversation_id there. A swap in one list alone would still compile
// and store values in the wrong members.
constexpr std::array<const char*, 5> kKeys{"ownerDocumentId", "documentId", "conversationId", "ownerPath",
                                           "conversationPath"};

std::array<std::string RunOwner::*, 5> fields() {
  return {&RunOwner::owner_document_id, &RunOwner::document_id, &RunOwner::conversation_id, &RunOwner::owner_path,
          &RunOwner::conversation_path};
}

// 1 to 128 bytes of UTF-8 without a control character (below U+0020, or
// U+007F to U+009F).
bool is_document_id(std::string_view id) {
  if (id.empty() || id.size() > 128 || !is_valid_utf8(id)) return false;
  for (std::size_t i = 0; i < id.size(); ++i) {
    const auto b = static_cast<unsigned char>(id[i]);
    // Bytes are compared as unsigned, since a plain char may be negative for non-ASCII text and
    // would then count as below 0x20.
    if (b < 0x20 || b == 0x7F) return false;
    // U+0080..U+009F are encoded C2 80..C2 9F.
    if (b == 0xC2 && i + 1 < id.size() && static_cast<unsigned char>(id[i + 1]) <= 0x9F) return false;
  }
  return true;
}

}  // namespace

Result<RunOwner, std::string> RunOwner::from_json(const nlohmann::json& value) {
  if (!value.is_object()) return fail(std::string("invalid type: expected a run owner object"));
  // Unknown keys are refused before missing ones are looked for, so a misspelt key is reported as
  // unknown rather than as the absence of the right one.
  for (const auto& item : value.items()) {
    if (std::find_if(kKeys.begin(), kKeys.end(), [&](const char* k) { return item.key() == k; }) == kKeys.end())
      return fail("unknown field `" + item.key() + "`");
  }
  RunOwner owner;
  auto members = fields();
  for (std::size_t i = 0; i < kKeys.size(); ++i) {
    auto it = value.find(kKeys[i]);
    if (it == value.end()) return fail("missing field `" + std::string(kKeys[i]) + "`");
    if (!it->is_string()) return fail("invalid type for field `" + std::string(kKeys[i]) + "`: expected a string");
    owner.*members[i] = it->get<std::string>();
  }
  return owner;
}

Result<RunOwner, std::string> RunOwner::from_json_text(std::string_view text) {
  // Keys seen per open object: a stored record with a key twice is refused,
  // where the DOM would silently keep the last.
  std::vector<std::set<std::string>> open;
  std::string repeated;
  auto watch = [&](int, nlohmann::json::parse_event_t event, nlohmann::json& parsed) {
    using E = nlohmann::json::parse_event_t;
    // Each object gets its own set, so {"a":{"a":1}} repeats nothing while {"a":1,"a":2} does. A
    // repeat inside a nested object also refuses the record.
    if (event == E::object_start) open.emplace_back();
    if (event == E::object_end && !open.empty()) open.pop_back();
    // The first repeated key is kept for the message. Parsing goes on regardless, so text that is
    // also malformed is reported as invalid JSON.
    if (event == E::key && !open.empty() && !open.back().insert(parsed.get<std::string>()).second && repeated.empty())
      repeated = parsed.get<std::string>();
    return true;
  };
  auto value = parse_bounded(text, watch);
  if (value.is_discarded()) return fail(std::string("invalid JSON"));
  if (!repeated.empty()) return fail("duplicate field `" + repeated + "`");
  return from_json(value);
}

Json RunOwner::to_json() const {
  Json out = Json::object();
  auto members = fields();
  for (std::size_t i = 0; i < kKeys.size(); ++i) out[kKeys[i]] = this->*members[i];
  return out;
}

Result<Ok, NativeError> RunOwner::validate_ids() const {
  // The owner and the conversation are two separate documents, so equal ids are refused even when
  // each is well formed. These tests need no disk access, which lets validate run them before
  // anything else.
  if (!is_document_id(owner_document_id) || !is_document_id(document_id) || !is_conversation_id(conversation_id) ||
      owner_document_id == document_id)
    return fail(NativeError::invalid("Invalid AI conversation ownership"));
  return Ok{};
}

}  // namespace velmar::conversations
