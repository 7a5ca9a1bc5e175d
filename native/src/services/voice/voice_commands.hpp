#pragma once
// The five voice commands of the window `main`, and the silent end of its
// session when its page goes away.
#include <optional>
#include <string>

#include "catalogue/handler_table.hpp"

namespace velmar::voice {

void register_voice_handlers(catalogue::HandlerTable& table);

// Reserves the lease and starts dictation (no text) or read-back; a start
// that fails gives the lease back.
boost::asio::awaitable<Result<Ok, NativeError>> begin(catalogue::CommandContext& ctx, std::string session_id,
                                                      std::string owner_key, std::optional<std::string> text);

// The page is going away (a load, a crash of its web process, exit): the
// running session ends without an event, and no old event reaches the new
// page. Never waits for the main thread.
void cancel_all(catalogue::CommandContext& ctx);

}  // namespace velmar::voice
