#pragma once
// The one Secret Service schema of this system and the item calls every
// keyring-backed store makes through it: items filed by service and account
// in the default collection, found by those two attributes alone (as
// secret-tool finds them). Each store gives the faults its own wording, and
// runs these calls under a deadline (desktop_call.hpp).
#include <gio/gio.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "age/wiped_bytes.hpp"
#include "platform/desktop_call.hpp"
#include "support/result.hpp"

namespace velmar::secret_service {

struct Fault {
  // No Secret Service on the bus, or no session bus at all.
  bool missing_service = false;
  std::string message;
};

// Nobody owns the Secret Service name, and nothing could be started to own
// it: the system has no keyring for us.
bool is_missing_service(const GError* error);

// The item's secret, or none when there is no such item. An item found but
// still locked (its unlock prompt dismissed, say) is a fault, never "none".
Result<std::optional<age::WipedBytes>, Fault> find(const std::string& service, const std::string& account,
                                                      GCancellable* cancellable);
// Whether an item is there, readable or not, unlocking as `find` does.
Result<bool, Fault> exists(const std::string& service, const std::string& account, GCancellable* cancellable);
// Creates the item or replaces the secret of the one there is. `terminated`
// ends with a NUL byte that is not part of the secret.
Result<Ok, Fault> store(const std::string& service, const std::string& account, const char* label,
                        const age::WipedBytes& terminated, GCancellable* cancellable);
// The same for a secret of any bytes, NUL bytes included.
Result<Ok, Fault> store_binary(const std::string& service, const std::string& account, const char* label,
                               std::span<const std::uint8_t> secret, GCancellable* cancellable);
// Removing an item that is not there succeeds.
Result<Ok, Fault> clear(const std::string& service, const std::string& account, GCancellable* cancellable);

// Why a call bounded by `limit` gave no answer (`end` is not Answered).
std::string unanswered(DesktopCallEnd end, std::chrono::milliseconds limit);

}  // namespace velmar::secret_service
