#pragma once
// The conversation file as the agent run reads it. The page is the only
// writer; the layout is
//
//   [front matter]
//   # Conversation\n\n<!-- velmar-conversation/v1 {record} -->\n\n
//   then per message:
//   ## <role> — <createdAt>\n\n<!-- velmar-message/v1 {attributes} -->\n
//   <exactly `length` UTF-16 units of text>\n<!-- /velmar-message -->\n\n
//
// The text is found by its declared length, never searched for, so a
// message may hold any characters, a closing frame included.
#include <cstddef>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "support/native_error.hpp"
#include "support/result.hpp"

namespace velmar::conversations {

// The largest conversation file the core reads.
inline constexpr std::size_t kMaxTranscriptBytes = 4194304;
inline constexpr std::string_view kHeaderStart = "# Conversation\n\n<!-- velmar-conversation/v1 ";

struct Message {
  std::string content;         // the text between the frames (UTF-8)
  nlohmann::json attributes;   // every key as read, `length` included
};

// The messages of a conversation ready for a new turn: at least two, the
// last a pending assistant reply and the one before it the user's. Every
// refusal is the same invalid_argument, and nothing is returned in part.
Result<std::vector<Message>, NativeError> parse(std::string_view text, std::string_view conversation_id);

// The identity check of a conversation file's text: its front matter names
// `velmarConversation` with version 1 and this id, and the identity header
// right after it carries the same id.
Result<Ok, NativeError> validate_transcript_identity(std::string_view text, std::string_view conversation_id);

}  // namespace velmar::conversations
