#pragma once
// The core's side of the native voice entries: every entry runs on the main
// thread, the commands wait for it at most 5 s, and the two callbacks admit
// the bridge's events against the lease before they reach the page.
#include <chrono>
#include <optional>
#include <string>

#include "catalogue/command_context.hpp"
#include "services/voice/voice_bridge.hpp"
#include "services/voice/voice_status.hpp"
#include "support/native_error.hpp"
#include "support/result.hpp"

namespace velmar::voice::platform {

inline constexpr std::chrono::seconds kMainThreadWait{5};

Result<VoiceStatus, NativeError> status(catalogue::CommandContext& ctx);
// Starts dictation (no text) or read-back of `text`.
Result<Ok, NativeError> start(catalogue::CommandContext& ctx, const std::string& session_id,
                              const std::optional<std::string>& text);
// Stops (the bridge ends the session with its own event) or cancels
// (torn down without one).
Result<Ok, NativeError> stop(catalogue::CommandContext& ctx, const std::string& session_id, bool cancel);
// Queues the native cancel on the main thread and returns at once.
void cancel_soon(catalogue::CommandContext& ctx, const std::string& session_id);

// The callbacks handed to the bridge (main thread). A fault in one ends the
// process rather than unwinding into the bridge's C frames.
void event(const char* session_id, const char* kind, const char* text) noexcept;
bool permit(const char* session_id) noexcept;

}  // namespace velmar::voice::platform
