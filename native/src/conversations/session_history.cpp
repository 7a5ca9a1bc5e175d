// The digests and texts a session mapping is tied to.
#include "conversations/session_context.hpp"
#include "fs/revision.hpp"
#include "support/json_dump.hpp"

namespace velmar::conversations {

namespace {

// Null stands in for a missing key, so a message without a model and one whose model is null give
// the same digest.
nlohmann::json attribute_or_null(const nlohmann::json& attributes, const char* key) {
  auto it = attributes.find(key);
  return it == attributes.end() ? nlohmann::json(nullptr) : *it;
}

// A message with no status, or one that is not a string, counts as completed and so as settled.
std::string status_text(const nlohmann::json& attributes) {
  auto it = attributes.find("status");
  return it != attributes.end() && it->is_string() ? it->get<std::string>() : "completed";
}

}  // namespace

// These names go into mapping file names and contents, and read_mapping accepts exactly these
// four. Changing one here makes existing mappings unusable.
std::string_view provider_name(Provider provider) {
  switch (provider) {
    case Provider::OpenAi: return "openai";
    case Provider::Anthropic: return "anthropic";
    case Provider::Gemini: return "gemini";
    case Provider::Xai: return "xai";
  }
  return "openai";
}

std::string canonical_json(const nlohmann::json& value) {
  // nlohmann's object keeps keys in std::string order, which is byte order.
  return lossy_dump(value);
}

std::string digest(std::string_view bytes) { return revision_for_bytes(bytes); }

// An empty list is settled and gives the digest of an empty array, which is not the same answer as
// none.
std::optional<std::string> history(const std::vector<Message>& messages) {
  nlohmann::json entries = nlohmann::json::array();
  for (const Message& m : messages) {
    const std::string status = status_text(m.attributes);
    if (status != "completed" && status != "failed" && status != "interrupted") return std::nullopt;
    nlohmann::json entry = {{"content", m.content},
                            {"id", attribute_or_null(m.attributes, "id")},
                            {"model", attribute_or_null(m.attributes, "model")},
                            {"provider", attribute_or_null(m.attributes, "provider")},
                            {"role", attribute_or_null(m.attributes, "role")},
                            {"status", status}};
    // Unlike the other attributes, images are left out when absent and not written as null.
    // Changing this would alter the digest of every message without images and so end the resume
    // of stored sessions.
    if (m.attributes.contains("images")) entry["images"] = m.attributes.at("images");
    entries.push_back(std::move(entry));
  }
  return digest(canonical_json(entries));
}

bool safe_session_id(std::string_view id) {
  if (id.empty() || id.size() > 128) return false;
  for (char c : id) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
    if (!ok) return false;
  }
  return true;
}

}  // namespace velmar::conversations
