/*
 * Picks a fixed sentence by kind and returns a view that stays valid after the call.
 */
#include "trust/key_error.hpp"

#include <string>

#include "support/platform_words.hpp"

namespace velmar::trust {

std::string_view KeyError::message() const {
  // Static, so the view outlives the call; built on the first call, whatever the kind.
  static const std::string unsupported = "Secure chat device keys currently require a " + platform_words::kKeyring + ".";
  switch (kind) {
    case KeyErrorKind::Access: return "Chat could not access its secure device key.";
    case KeyErrorKind::Invalid: return "The stored chat device key could not be verified.";
    case KeyErrorKind::Unsupported: return unsupported;
  }
  return "Chat could not access its secure device key.";
}

}  // namespace velmar::trust
