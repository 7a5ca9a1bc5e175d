#pragma once
// The keyring items that document keys and trust ledgers are kept in, by
// account, under the one service of this system (the desktop's Secret
// Service on Linux, filled in by platform/). Binary data of any bytes. The
// Secret Service has no "add unless present": callers that need one look
// and store under a lock file of their own. Every call blocks on the
// keyring within a time limit: callers run it on the blocking pool.
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "age/wiped_bytes.hpp"
#include "support/result.hpp"

namespace velmar::document_crypto {

struct KeyringFault {
  // Unreachable: there is no keyring at all. Failed: the keyring answered
  // with an error, was locked, or did not answer in time.
  enum class Kind { Unreachable, Failed };
  Kind kind = Kind::Failed;
  std::string message;
};

class KeyringItems {
 public:
  virtual ~KeyringItems() = default;
  // The item's data, or none when there is no such item.
  virtual Result<std::optional<age::WipedBytes>, KeyringFault> find(std::string_view account) = 0;
  // Creates the item, or replaces the data of the one there is, in one
  // keyring call. `hold` is kept until that call has really ended, even one
  // given up on at its deadline: a caller's lock outlives a late write.
  virtual Result<Ok, KeyringFault> store(std::string_view account, std::span<const unsigned char> data,
                                         std::shared_ptr<const void> hold) = 0;
  // Removing an item that is not there succeeds.
  virtual Result<Ok, KeyringFault> remove(std::string_view account, std::shared_ptr<const void> hold) = 0;
};

}  // namespace velmar::document_crypto
