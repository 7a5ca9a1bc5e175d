/*
 * Maps each secret to its keyring item name and builds the errors that keyring code reports, so
 * their wording stays the same wherever they arise.
 */
#include "locked/secret_store.hpp"

#include "support/platform_words.hpp"
namespace velmar::locked {

std::string_view locked_secret_account(LockedSecret secret) {
  switch (secret) {
    case LockedSecret::Identity:
      return "locked-files-identity-v1";
    case LockedSecret::PinRecord:
      return "locked-files-pin-v1";
  }
  // Reached only by a value outside the enum; the switch has no default, so compilers can warn
  // about an unhandled enumerator.
  return {};
}

NativeError keyring_error(std::string message) {
  return NativeError::io_message("Locked files " + platform_words::kKeyring, std::nullopt, std::move(message));
}

NativeError existing_item_error(LockedSecret secret) {
  return NativeError::already_exists(secret == LockedSecret::Identity ? "locked-files key" : "locked-files PIN");
}

NativeError no_keyring_error() {
  return NativeError::unsupported("Locked files need a " + platform_words::kKeyring + " (" +
                                  platform_words::kKeyringServices + "), and none is running");
}

}  // namespace velmar::locked
