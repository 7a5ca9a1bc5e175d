#pragma once
// What the company host needs of the community chat session: ending every
// peer with the active slot, and suspending the peers of one installed
// selection. The chat session never calls back into the host.
#include <array>
#include <cstdint>

#include "support/result.hpp"
#include "trust/chat_error.hpp"

namespace velmar::company_host {

using ChatSessionId = std::array<std::uint8_t, 16>;

class ChatSessionControl {
 public:
  virtual ~ChatSessionControl() = default;
  // Ends every peer and empties the active slot.
  virtual void invalidate() noexcept = 0;
  // Suspends the peers of the selection installed as `session`.
  virtual Result<Ok, trust::ChatError> suspend_peers(const ChatSessionId& session) = 0;
};

}  // namespace velmar::company_host
