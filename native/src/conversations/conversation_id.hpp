#pragma once
// The names a conversation goes by: its id (a canonical lower-case UUID
// version 4) and its file name "<id>.md".
#include <string_view>

namespace velmar::conversations {

// Exactly 36 bytes: '-' at 8, 13, 18 and 23, '4' at 14, one of "89ab" at 19,
// lower-case hex digits elsewhere.
bool is_conversation_id(std::string_view text);

// "<id>.md" (39 bytes, ".md" in lower case).
bool is_conversation_file_name(std::string_view name);

}  // namespace velmar::conversations
