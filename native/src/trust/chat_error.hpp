#pragma once
// The error of the chat trust core: one byte, compared by kind, shown to the
// user as its fixed sentence.
#include <cstdint>
#include <string_view>

namespace velmar::trust {

enum class ChatErrorKind : std::uint8_t {
  InvalidSetup = 0,
  InvalidKey = 1,
  Unverified = 2,
  VerificationChanged = 3,
  NotMember = 4,
  MembershipChanged = 5,
  Expired = 6,
  AlreadyUsed = 7,
  Busy = 8,
  EncryptionFailed = 9,
  Closed = 10,
  InvalidMessage = 11,
  LimitReached = 12,
};

struct ChatError {
  ChatErrorKind kind;

  std::string_view message() const;
  bool operator==(const ChatError&) const = default;
};

}  // namespace velmar::trust
