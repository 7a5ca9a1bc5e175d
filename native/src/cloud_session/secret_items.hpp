#pragma once
// The keyring items this system keeps by service and account (the desktop's
// Secret Service on Linux). There is no file in its place: without a
// reachable keyring a call answers Unreachable and nothing is kept anywhere
// else. Every call blocks on the keyring, within a time limit of its own:
// callers run it on the blocking pool.
#include <optional>
#include <string>
#include <string_view>

#include "age/wiped_bytes.hpp"
#include "support/result.hpp"

namespace velmar::cloud_session {

// The service every item of this system is filed under.
inline constexpr std::string_view kKeychainService = "com.velmar.app";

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
  // Removing an item that is not there succeeds.
  virtual Result<Ok, SecretItemFault> remove(std::string_view account) = 0;
};

}  // namespace velmar::cloud_session
