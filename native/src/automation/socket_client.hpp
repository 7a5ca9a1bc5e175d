#pragma once
// Performs one tool call through a running application's automation socket.
#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>

#include "support/json.hpp"
#include "support/native_error.hpp"
#include "support/result.hpp"

namespace velmar::automation {

// Refuses a socket that is not this user's own, checks the request as the
// server would before sending, and gives up after `reply_wait` (the server's
// 120 s plus its framing time) or soon after `cancel` is set.
Result<Json, NativeError> socket_request(const std::filesystem::path& socket_path, const std::string& tool,
                                         const Json& arguments, const std::atomic<bool>& cancel,
                                         std::chrono::milliseconds reply_wait = std::chrono::seconds(125));

}  // namespace velmar::automation
