#pragma once
// Native provider sessions. An agent tool keeps its own session of a
// conversation; resuming it saves resending the whole history. After a run
// the session id is remembered in a private mapping file (the config
// folder's "ai-sessions", 0700, files 0600), tied by digests to the exact
// conversation text and to the folders that hold it. The next run takes the
// mapping (reads and deletes it at once) and resumes only when nothing has
// changed; otherwise it starts fresh with the saved history.
//
// An agent run calls, on a blocking thread: `capture` while preparing (its
// error ends the run), then `take` with its provider and requested model
// (its error ends the run; a session id means resume and prompt with `turn`
// alone), and after a run whose tool reported a session id,
// `save_with_context_tokens` (its error is ignored: the next run starts
// fresh).
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "conversations/run_owner.hpp"
#include "conversations/transcript.hpp"
#include "support/native_error.hpp"
#include "support/result.hpp"
#include "support/state_registry.hpp"

namespace velmar::conversations {

enum class Provider { OpenAi, Anthropic, Gemini, Xai };
std::string_view provider_name(Provider provider);

inline constexpr const char* kMappingFolder = "ai-sessions";
inline constexpr std::size_t kMaxMappingBytes = 8192;
// Past this many entries the oldest mapping makes room for a new one.
inline constexpr std::size_t kMaxMappings = 512;
// An openai session is resumed only while its context is below this size.
inline constexpr std::uint64_t kOpenAiResumeTokens = 64000;

struct SessionContext {
  std::string mapping_key;  // names the mapping: owner, conversation path and id
  std::string identity;     // the Conversations and resource folders' device and inode
  std::vector<Message> messages;  // ends with the user turn and the pending reply
  std::string turn;         // the new user turn for a resumed session

  // The conversation of a validated owner, read once for this run.
  static Result<SessionContext, NativeError> capture(const StateRegistry& states, const RunOwner& owner);
  // The mapping file's path; makes the owner-only mapping folder when missing.
  static Result<std::filesystem::path, NativeError> path(const SessionContext& context,
                                                         const std::filesystem::path& config_directory,
                                                         Provider provider);
  // The session to resume, if the stored mapping still fits this run. The
  // mapping is deleted once read, whatever the answer.
  static Result<std::optional<std::string>, NativeError> take(const SessionContext& context,
                                                              const std::filesystem::path& config_directory,
                                                              Provider provider, const std::optional<std::string>& model);
  // Remembers `session_id` for the conversation as it stands with `reply`
  // saved. Writes nothing while an earlier message is unsettled.
  static Result<Ok, NativeError> save_with_context_tokens(const SessionContext& context,
                                                          const std::filesystem::path& config_directory,
                                                          Provider provider, const std::optional<std::string>& model,
                                                          std::string_view session_id, std::string_view reply,
                                                          std::optional<std::uint64_t> context_input_tokens);
};

// Compact JSON with keys in byte order, as the digests are taken over.
std::string canonical_json(const nlohmann::json& value);
// Lower-case hex SHA-256.
std::string digest(std::string_view bytes);
// The digest of the settled messages; none while any is not completed,
// failed or interrupted.
std::optional<std::string> history(const std::vector<Message>& messages);
// 1 to 128 ASCII letters, digits, '_' or '-'.
bool safe_session_id(std::string_view id);

}  // namespace velmar::conversations
