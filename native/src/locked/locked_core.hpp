#pragma once
// The one process-wide owner of the locked-files identity and everything that
// guards it: the PIN with its failure counter, growing waits and switch to
// owner authentication; the unlock session with idle expiry; the recovery
// key; and the event that tells the interface when the session changes.
//
// Locks: the session guard is held only for field updates (and for parsing
// the identity text); the PIN guard is held from reading the PIN record to
// writing it back, so two PIN operations never overwrite each other's
// counters. Neither is held while an event is sent.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "locked/pin_record.hpp"
#include "locked/secret_store.hpp"
#include "locked/unlock_session.hpp"
#include "age/x25519_identity.hpp"
#include "support/guarded.hpp"
#include "support/json.hpp"
#include "support/wait_clock.hpp"

namespace velmar::locked {

struct LockedFilesStatus {
  enum class SetupState { NotSetUp, NeedsPin, Ready } state = SetupState::NotSetUp;
  bool unlocked = false;
  std::optional<std::uint8_t> pin_length;
  std::uint64_t lockout_remaining_ms = 0;
  bool requires_owner_auth = false;
  std::uint32_t failures = 0;
  bool owner_auth_fresh = false;
};
Json to_json(const LockedFilesStatus& status);

struct UnlockResult {
  enum class Kind { Unlocked, Wrong, Wait, RequiresOwnerAuth } kind = Kind::Unlocked;
  std::uint32_t attempts_left_before_wait = 0;  // Wrong
  std::uint64_t remaining_ms = 0;               // Wait
};
Json to_json(const UnlockResult& result);

inline constexpr std::uint32_t kWrongPinsBeforeWait = 5;
inline constexpr std::uint32_t kWrongPinsBeforeOwnerAuth = 10;
inline constexpr std::uint64_t kFirstWaitMs = 30'000;

// The clocks the session reads: idle time and the owner check's freshness on
// the monotonic clock, PIN waits on the wall clock (they outlive the process).
struct LockedClocks {
  std::shared_ptr<WaitClock> monotonic;
  // Milliseconds since the Unix epoch; a clock before it counts as 0.
  std::function<std::uint64_t()> wall_ms;
};

class LockedFilesCore {
 public:
  using EventSink = std::function<void(std::string_view event, const Json& payload)>;

  explicit LockedFilesCore(std::shared_ptr<LockedSecretStore> store, LockedClocks clocks = LockedClocks{});

  // Where events go; the first sink stays, later ones are dropped.
  void install(EventSink sink);
  // "locked-files-state" with whether the session is unlocked (false when
  // the session is poisoned). Nothing before a sink is installed.
  void emit_state();
  void emit(std::string_view event, const Json& payload);

  Result<std::string, NativeError> setup(std::string_view pin);
  Result<UnlockResult, NativeError> unlock_with_pin(std::string_view pin);
  Result<Ok, NativeError> change_pin(std::optional<std::string_view> current, std::string_view pin);
  Result<std::string, NativeError> recovery_key();
  // A key different from the one this computer holds replaces it only when
  // `replace` says the user confirmed that, and only while the session is
  // unlocked: files locked with the old key stop opening here.
  Result<Ok, NativeError> import_recovery_key(std::string_view key, std::string_view pin, bool replace = false);
  // The identity for one decryption; counts as activity. Idle expiry found
  // here locks the session, sends the state event and answers `locked`.
  Result<age::X25519Identity, NativeError> identity_for_decrypt();
  // The identity for encrypting: from the session when it holds it, else
  // from the keyring. Never changes the session.
  Result<age::X25519Identity, NativeError> identity_for_encrypt();
  // The identity for saving an edit to an existing locked file: counts as
  // activity while the session is unlocked (idle expiry found here locks it
  // and sends the state event), then encrypts as identity_for_encrypt does,
  // so an edit typed before a lock the page did not start is still saved.
  // Encrypting uses only the public half: nothing is revealed while locked.
  Result<age::X25519Identity, NativeError> identity_for_save();
  Result<LockedFilesStatus, NativeError> status();

  Result<Ok, NativeError> set_auto_lock(std::optional<std::uint32_t> minutes);
  Result<Ok, NativeError> lock_now();
  Result<bool, NativeError> touch();
  Result<Ok, NativeError> owner_auth_succeeded();
  // Whether the session is unlocked right now (false when poisoned).
  bool unlocked();

  // Runs fn(Session&) under the session guard; a poisoned session answers
  // the poisoned error.
  template <class Fn>
  auto with_session(Fn&& fn) -> Result<decltype(fn(std::declval<Session&>())), NativeError> {
    auto r = session_.with(std::forward<Fn>(fn));
    if (!r) return fail(session_poisoned());
    return std::move(*r);
  }
  // The same for an fn that may itself fail.
  template <class Fn>
  auto try_session(Fn&& fn) -> decltype(fn(std::declval<Session&>())) {
    auto r = session_.with(std::forward<Fn>(fn));
    if (!r) return fail(session_poisoned());
    return std::move(*r);
  }

  LockedSecretStore& store() { return *store_; }
  WaitClock& monotonic() { return *clocks_.monotonic; }

 private:
  static NativeError session_poisoned();
  Result<std::optional<age::WipedBytes>, NativeError> read_identity_secret();
  // Counts one wrong PIN into `record` and writes it.
  Result<Ok, NativeError> record_wrong_pin(PinRecord& record, std::uint64_t now);
  Result<Ok, NativeError> clear_lockout(std::optional<PinRecord>& record);
  std::uint64_t wall_now() const;

  std::shared_ptr<LockedSecretStore> store_;
  LockedClocks clocks_;
  Guarded<Session> session_;
  std::mutex pin_mutex_;
  std::mutex sink_mutex_;
  EventSink sink_;
};

// Trims Unicode white space at both ends and parses an age X25519 identity.
Result<age::X25519Identity, NativeError> parse_identity(std::string_view text);

}  // namespace velmar::locked
