#pragma once
// The conversation turn an AI job works for. Agent runs, automation
// requests, coding workspaces, image and narration jobs each hold a copy;
// two jobs belong to the same turn exactly when their owners are equal.
// Call `validate` on a blocking thread before starting any such job and end
// the job with its error unchanged when it refuses.
#include <string>
#include <string_view>

#include "support/json.hpp"
#include "support/native_error.hpp"
#include "support/result.hpp"
#include "support/state_registry.hpp"

namespace velmar::conversations {

// The largest conversation file whose identity is checked.
inline constexpr std::size_t kMaxIdentityBytes = 4194304;

struct RunOwner {
  std::string owner_document_id;  // the page's id of the owner document
  std::string document_id;        // the page's id of the document opened for the conversation
  std::string conversation_id;    // canonical lower-case UUID v4
  std::string owner_path;         // canonical path of the saved owner document
  std::string conversation_path;  // <owner's resource folder>/Conversations/<id>.md

  // Byte for byte, field by field; no normalisation of case or paths.
  bool operator==(const RunOwner&) const = default;

  // The five keys exactly, each a string; the message names the offending key.
  static Result<RunOwner, std::string> from_json(const nlohmann::json& value);
  // The same from stored JSON text, where a repeated key also refuses.
  static Result<RunOwner, std::string> from_json_text(std::string_view text);
  // The five keys in record order.
  Json to_json() const;

  // The id rules alone; invalid_argument "Invalid AI conversation ownership".
  Result<Ok, NativeError> validate_ids() const;
  // Every rule against the disk: granted canonical paths, a real saved owner
  // with its managed resource folder, the conversation file exactly in its
  // Conversations folder and naming this id. Reads only.
  Result<Ok, NativeError> validate(const StateRegistry& states) const;
};

}  // namespace velmar::conversations
