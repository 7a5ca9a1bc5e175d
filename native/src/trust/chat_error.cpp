/*
 * Gives each listed error kind a fixed sentence; the returned views point at string literals, so
 * they stay valid after the error itself is gone.
 */
#include "trust/chat_error.hpp"

namespace velmar::trust {

std::string_view ChatError::message() const {
  // There is no default label, so a compiler that warns about unhandled enumerators can point out
  // a kind added without a text here.
  switch (kind) {
    case ChatErrorKind::InvalidSetup: return "The peer setup could not be verified.";
    case ChatErrorKind::InvalidKey: return "The peer key is invalid.";
    case ChatErrorKind::Unverified: return "This device has not been verified.";
    case ChatErrorKind::VerificationChanged: return "The device verification changed. Reconnect after verifying it.";
    case ChatErrorKind::NotMember: return "Chat is available only to members of this Velmar account.";
    case ChatErrorKind::MembershipChanged:
      return "The Velmar account membership changed. Reconnect after checking access.";
    case ChatErrorKind::Expired: return "The peer session expired.";
    case ChatErrorKind::AlreadyUsed: return "This peer setup was already used.";
    case ChatErrorKind::Busy: return "The peer is busy. Try again shortly.";
    case ChatErrorKind::EncryptionFailed: return "The encrypted connection failed.";
    case ChatErrorKind::Closed: return "The peer connection is closed.";
    case ChatErrorKind::InvalidMessage: return "The peer sent an invalid message.";
    case ChatErrorKind::LimitReached: return "The local chat session limit was reached.";
  }
  // A value outside the listed kinds ends up here and reads the same as Closed.
  return "The peer connection is closed.";
}

}  // namespace velmar::trust
