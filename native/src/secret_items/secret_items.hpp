#pragma once
// The secret items this system keeps by account under its one service (the
// desktop's Secret Service on Linux, filled in by platform/): binary data of
// any bytes, and nothing kept anywhere else. The Secret Service has no "add
// unless present": callers that need one look and store under a lock file
// of their own. Every call blocks within a time limit of its own: callers
// run it on the blocking pool.
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "age/wiped_bytes.hpp"
#include "support/result.hpp"

namespace velmar::secret_items {

// The service the items of this system are filed under; the speech
// services' keys have one of their own, with the provider as the account.
inline constexpr std::string_view kService = "com.velmar.app";
inline constexpr std::string_view kNarrationService = "com.velmar.app.narration";

struct SecretItemFault {
  // Unreachable: no keyring could be reached at all (the item could not
  // even be opened). Failed: the keyring answered with an error, or was
  // locked, or did not answer in time.
  enum class Kind { Unreachable, Failed };
  Kind kind = Kind::Failed;
  std::string message;
};

class SecretItems {
 public:
  virtual ~SecretItems() = default;
  // The item's data, or none when there is no such item.
  virtual Result<std::optional<age::WipedBytes>, SecretItemFault> find(std::string_view account) = 0;
  // Creates the item under `label`, or replaces the data of the one there
  // is, in one call. `hold` is kept until that call has really ended, even
  // one given up on at its deadline: a caller's lock outlives a late write.
  virtual Result<Ok, SecretItemFault> store(std::string_view account, std::string_view label,
                                            std::span<const unsigned char> data, std::shared_ptr<const void> hold) = 0;
  // Removing an item that is not there succeeds; `hold` as for `store`.
  virtual Result<Ok, SecretItemFault> remove(std::string_view account, std::shared_ptr<const void> hold) = 0;
};

}  // namespace velmar::secret_items
