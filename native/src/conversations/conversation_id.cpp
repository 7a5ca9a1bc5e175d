/*
 * Recognises conversation ids and file names by their spelling alone.
 */
#include "conversations/conversation_id.hpp"

#include "support/uuid_text.hpp"

namespace velmar::conversations {

bool is_conversation_id(std::string_view text) { return is_lower_uuid_v4(text); }

// The id's 36 bytes and 3 for ".md" make 39.
bool is_conversation_file_name(std::string_view name) {
  return name.size() == 39 && name.ends_with(".md") && is_conversation_id(name.substr(0, 36));
}

}  // namespace velmar::conversations
