#pragma once
// Where the two secrets of locked files live: the identity (its text is the
// recovery key) and the PIN record. The product keeps them in the desktop
// keyring (Secret Service); there is deliberately no file fallback, so a
// system without a keyring answers `unsupported` and never writes a secret
// in plain text. Every call blocks on the keyring: callers run it on the
// blocking pool.
#include <optional>
#include <string_view>

#include "age/wiped_bytes.hpp"
#include "support/native_error.hpp"
#include "support/result.hpp"

namespace velmar::locked {

enum class LockedSecret { Identity, PinRecord };

// Whether storing may replace an item already there. The key is made or
// imported with CreateOnly: the keyring is asked again, after any unlock it
// prompts for, so an earlier look that went wrong can never replace the key
// every locked file needs. Only the PIN record and a key the user chose to
// replace are stored with Replace.
enum class StoreMode { CreateOnly, Replace };

// The item names ("locked-files-identity-v1", "locked-files-pin-v1").
std::string_view locked_secret_account(LockedSecret secret);
// The service every item is filed under.
inline constexpr std::string_view kLockedSecretService = "com.velmar.app";

class LockedSecretStore {
 public:
  virtual ~LockedSecretStore() = default;
  // The stored text, or none when there is no such item.
  virtual Result<std::optional<age::WipedBytes>, NativeError> load(LockedSecret secret) = 0;
  // Creates the item; with Replace it replaces the text of the one there is,
  // with CreateOnly such an item is left as it is and the answer is
  // `already_exists`.
  virtual Result<Ok, NativeError> store(LockedSecret secret, std::string_view text, StoreMode mode) = 0;
  // Removing an item that is not there is not an error.
  virtual Result<Ok, NativeError> remove(LockedSecret secret) = 0;
};

// A keyring failure: io_error under the operation "Locked files keyring".
NativeError keyring_error(std::string message);
// No keyring to keep secrets in.
NativeError no_keyring_error();
// A CreateOnly store met an item already there.
NativeError existing_item_error(LockedSecret secret);

}  // namespace velmar::locked
