/*
 * Guards the locked-files key with a PIN. The identity text and the PIN record live in the secret
 * store, while an open session keeps a copy of the identity in memory. setup or
 * import_recovery_key installs a key and opens the session, unlock_with_pin or
 * owner_auth_succeeded opens it later, and idle time or lock_now closes it. Calls that change the
 * PIN record hold pin_mutex_ from reading it to writing it back. Idle time runs on the monotonic
 * clock, while lockouts use wall time because their end is stored.
 */
#include "locked/locked_core.hpp"

#include <chrono>
#include <limits>

#include "locked/locked_messages.hpp"
#include "support/white_space.hpp"

namespace velmar::locked {

namespace {

namespace msg = messages;

// A clock set before the epoch gives 0. Cast to unsigned, a negative time would become a huge
// number and every lockout would look finished.
std::uint64_t system_wall_ms() {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  if (since.count() < 0) return 0;
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(since).count());
}

NativeError not_set_up() { return NativeError::invalid(msg::kNotSetUp); }
NativeError locked_error() { return NativeError::locked(msg::kLocked); }

Result<Ok, NativeError> check_pin_rule(std::string_view pin) {
  if (!is_valid_pin(pin)) return fail(NativeError::invalid(msg::kPinRule));
  return Ok{};
}

// Clean means that there is nothing to reset, which spares a store write after an ordinary unlock.
bool record_is_clean(const PinRecord& r) {
  return r.failures == 0 && r.lockout_until_ms == 0 && !r.requires_owner_auth;
}

const char* state_text(LockedFilesStatus::SetupState s) {
  switch (s) {
    case LockedFilesStatus::SetupState::NotSetUp:
      return "notSetUp";
    case LockedFilesStatus::SetupState::NeedsPin:
      return "needsPin";
    case LockedFilesStatus::SetupState::Ready:
      return "ready";
  }
  return "notSetUp";
}

}  // namespace

Json to_json(const LockedFilesStatus& s) {
  Json j = Json::object();
  j["state"] = state_text(s.state);
  j["unlocked"] = s.unlocked;
  // null means that there is no PIN record to take a length from.
  j["pinLength"] = s.pin_length ? Json(*s.pin_length) : Json(nullptr);
  j["lockoutRemainingMs"] = s.lockout_remaining_ms;
  j["requiresOwnerAuth"] = s.requires_owner_auth;
  j["failures"] = s.failures;
  j["ownerAuthFresh"] = s.owner_auth_fresh;
  return j;
}

// Readers must look at `kind` first: `attemptsLeftBeforeWait` comes only with "wrong" and
// `remainingMs` only with "wait".
Json to_json(const UnlockResult& r) {
  Json j = Json::object();
  switch (r.kind) {
    case UnlockResult::Kind::Unlocked:
      j["kind"] = "unlocked";
      break;
    case UnlockResult::Kind::Wrong:
      j["kind"] = "wrong";
      j["attemptsLeftBeforeWait"] = r.attempts_left_before_wait;
      break;
    case UnlockResult::Kind::Wait:
      j["kind"] = "wait";
      j["remainingMs"] = r.remaining_ms;
      break;
    case UnlockResult::Kind::RequiresOwnerAuth:
      j["kind"] = "requiresOwnerAuth";
      break;
  }
  return j;
}

Result<age::X25519Identity, NativeError> parse_identity(std::string_view text) {
  // Trimmed first, so a key pasted with a trailing newline still parses.
  auto identity = age::X25519Identity::from_text(trim_white_space(text));
  if (!identity) return fail(NativeError::invalid(msg::kBadRecoveryKey));
  return std::move(*identity);
}

LockedFilesCore::LockedFilesCore(std::shared_ptr<LockedSecretStore> store, LockedClocks clocks)
    : store_(std::move(store)), clocks_(std::move(clocks)) {
  // Either clock may be left empty by the caller and is then filled in here; later code calls both
  // without a check.
  if (!clocks_.monotonic) clocks_.monotonic = steady_wait_clock();
  if (!clocks_.wall_ms) clocks_.wall_ms = system_wall_ms;
  const MonotonicTime now = clocks_.monotonic->now();
  session_.with([now](Session& s) {
    s.last_activity = now;
    return true;
  });
}

NativeError LockedFilesCore::session_poisoned() { return NativeError::invalid(msg::kSessionPoisoned); }

std::uint64_t LockedFilesCore::wall_now() const { return clocks_.wall_ms(); }

void LockedFilesCore::install(EventSink sink) {
  std::lock_guard lock(sink_mutex_);
  // The first sink stays; a later install has no effect.
  if (!sink_) sink_ = std::move(sink);
}

void LockedFilesCore::emit(std::string_view event, const Json& payload) {
  // The sink is copied under the lock and called outside it, so a sink that leads to another emit
  // does not block on sink_mutex_.
  EventSink sink;
  {
    std::lock_guard lock(sink_mutex_);
    sink = sink_;
  }
  if (sink) sink(event, payload);
}

bool LockedFilesCore::unlocked() {
  // A session that cannot be entered counts as locked.
  return session_.with([](Session& s) { return s.unlocked; }).value_or(false);
}

// Enters the session again through unlocked(), so callers note an expiry in a variable and emit
// only after their own session block has ended.
void LockedFilesCore::emit_state() { emit("locked-files-state", Json(unlocked())); }

Result<std::optional<age::WipedBytes>, NativeError> LockedFilesCore::read_identity_secret() {
  return store_->load(LockedSecret::Identity);
}

Result<std::string, NativeError> LockedFilesCore::setup(std::string_view pin) {
  VELMAR_TRY_VOID(check_pin_rule(pin));
  std::lock_guard pin_guard(pin_mutex_);
  VELMAR_TRY(auto existing, read_identity_secret());
  // An installed key is refused, not replaced, since files locked to it would no longer open with
  // a new one.
  if (existing) return fail(NativeError::already_exists(msg::kKeyPath));
  const age::X25519Identity identity = age::X25519Identity::generate();
  age::WipedBytes text = identity.text();
  // Made before the key is stored, so a failure here leaves the store unchanged.
  VELMAR_TRY(PinRecord record, new_pin_record(pin));
  VELMAR_TRY_VOID(store_->store(LockedSecret::Identity, text.view(), StoreMode::CreateOnly));
  // The key is read back before anything relies on it: if the store had lost or altered it, files
  // locked in this session could not be opened after the session ends.
  VELMAR_TRY(auto kept, read_identity_secret());
  if (!kept) return fail(NativeError::invalid(msg::kKeyringLost));
  if (kept->view() != text.view()) return fail(NativeError::invalid(msg::kKeyringDiffers));
  VELMAR_TRY_VOID(write_pin(*store_, record));
  const MonotonicTime now = clocks_.monotonic->now();
  VELMAR_TRY_VOID(with_session([&](Session& s) {
    // The session gets its own copy, because `text` is still needed for the return value.
    s.unlock(age::wiped_copy(text.view()), now);
    return true;
  }));
  return std::string(text.view());
}

Result<Ok, NativeError> LockedFilesCore::record_wrong_pin(PinRecord& record, std::uint64_t now) {
  // Stops at the largest value instead of wrapping to 0, which would hand out fresh guesses.
  if (record.failures < std::numeric_limits<std::uint32_t>::max()) ++record.failures;
  // Tested before the wait, which also bounds the shift below.
  if (record.failures >= kWrongPinsBeforeOwnerAuth) {
    record.requires_owner_auth = true;
  } else if (record.failures >= kWrongPinsBeforeWait) {
    // The wait doubles with each further wrong PIN: at the threshold the shift is 0 and the wait
    // is kFirstWaitMs, two failures later the shift is 2 and the wait four times as long.
    record.lockout_until_ms = now + (kFirstWaitMs << (record.failures - kWrongPinsBeforeWait));
  }
  // Stored before the caller answers, so a restart does not win back guesses.
  return write_pin(*store_, record);
}

Result<UnlockResult, NativeError> LockedFilesCore::unlock_with_pin(std::string_view pin) {
  std::lock_guard pin_guard(pin_mutex_);
  VELMAR_TRY(auto stored, read_pin(*store_));
  if (!stored) return fail(not_set_up());
  PinRecord record = std::move(*stored);
  const std::uint64_t now = wall_now();
  // Both refusals come before the PIN is compared, so a guess made during a wait learns nothing
  // and is not counted either.
  if (record.requires_owner_auth) return UnlockResult{UnlockResult::Kind::RequiresOwnerAuth};
  // With a lockout until 50,000 and the clock at 20,000, the answer is a wait of 30,000 ms.
  if (now < record.lockout_until_ms) return UnlockResult{UnlockResult::Kind::Wait, 0, record.lockout_until_ms - now};
  VELMAR_TRY(bool right, pin_matches(record, pin));
  if (right) {
    VELMAR_TRY(auto text, read_identity_secret());
    if (!text) return fail(not_set_up());
    // Parsed only as a check. A right PIN over an unusable key ends here, with the PIN record and
    // the session unchanged.
    VELMAR_TRY_VOID(parse_identity(text->view()));
    if (!record_is_clean(record)) {
      record.failures = 0;
      record.lockout_until_ms = 0;
      record.requires_owner_auth = false;
      VELMAR_TRY_VOID(write_pin(*store_, record));
    }
    const MonotonicTime mono = clocks_.monotonic->now();
    VELMAR_TRY_VOID(with_session([&](Session& s) {
      s.unlock(std::move(*text), mono);
      return true;
    }));
    return UnlockResult{UnlockResult::Kind::Unlocked};
  }
  VELMAR_TRY_VOID(record_wrong_pin(record, now));
  // The guess that reaches a threshold is told so at once: it gets RequiresOwnerAuth or Wait, not
  // Wrong.
  if (record.failures >= kWrongPinsBeforeOwnerAuth) return UnlockResult{UnlockResult::Kind::RequiresOwnerAuth};
  if (record.lockout_until_ms > now) return UnlockResult{UnlockResult::Kind::Wait, 0, record.lockout_until_ms - now};
  // If the threshold were 5, the second wrong PIN would give 5 - 2 = 3. The comparison keeps the
  // unsigned subtraction from wrapping.
  const std::uint32_t left = record.failures >= kWrongPinsBeforeWait ? 0 : kWrongPinsBeforeWait - record.failures;
  return UnlockResult{UnlockResult::Kind::Wrong, left};
}

Result<Ok, NativeError> LockedFilesCore::change_pin(std::optional<std::string_view> current, std::string_view pin) {
  VELMAR_TRY_VOID(check_pin_rule(pin));
  std::lock_guard pin_guard(pin_mutex_);
  VELMAR_TRY(auto stored, read_pin(*store_));
  const MonotonicTime mono = clocks_.monotonic->now();
  // A fresh owner confirmation stands in for the current PIN. It is also the way to set a PIN here
  // when a key is stored without a PIN record.
  VELMAR_TRY(bool fresh, with_session([&](Session& s) { return s.owner_auth_fresh(mono); }));
  if (!fresh) {
    // One error serves a missing PIN, a running wait and a wrong guess, so the answer does not
    // tell which it was.
    const NativeError refused = NativeError::locked(msg::kCurrentPinOrConfirm);
    if (!current || !stored || stored->requires_owner_auth) return fail(refused);
    // A current PIN is one more guess at the PIN: it waits out the lockout
    // and a wrong one counts, or the change would be a way around the waits.
    const std::uint64_t now = wall_now();
    if (now < stored->lockout_until_ms) return fail(refused);
    VELMAR_TRY(bool right, pin_matches(*stored, *current));
    if (!right) {
      VELMAR_TRY_VOID(record_wrong_pin(*stored, now));
      return fail(refused);
    }
  }
  // The new record takes the place of the old one as a whole, failure count and lockout included.
  VELMAR_TRY(PinRecord record, new_pin_record(pin));
  return write_pin(*store_, record);
}

Result<std::string, NativeError> LockedFilesCore::recovery_key() {
  const MonotonicTime mono = clocks_.monotonic->now();
  VELMAR_TRY(bool fresh, with_session([&](Session& s) { return s.owner_auth_fresh(mono); }));
  if (!fresh) return fail(NativeError::locked(msg::kConfirmFirst));
  // Read from the store, so it does not depend on the session still holding a copy.
  VELMAR_TRY(auto text, read_identity_secret());
  if (!text) return fail(not_set_up());
  return std::string(text->view());
}

Result<Ok, NativeError> LockedFilesCore::import_recovery_key(std::string_view key, std::string_view pin,
                                                             bool replace) {
  VELMAR_TRY_VOID(check_pin_rule(pin));
  VELMAR_TRY(age::X25519Identity identity, parse_identity(key));
  // The identity is written out again in its standard form, so white space around the given key
  // cannot make the same key look different below.
  age::WipedBytes standard = identity.text();
  std::lock_guard pin_guard(pin_mutex_);
  VELMAR_TRY(auto existing, read_identity_secret());
  // Three cases: no key yet, so this one is created; a different key, which needs `replace` and an
  // open session; or the same key, which skips both branches and only gets a new PIN.
  if (!existing) {
    VELMAR_TRY_VOID(store_->store(LockedSecret::Identity, standard.view(), StoreMode::CreateOnly));
  } else if (existing->view() != standard.view()) {
    if (!replace) return fail(NativeError::invalid(msg::kOtherKeyInstalled));
    // Whoever swaps the key decides what every later lock is encrypted to:
    // only someone who has unlocked locked files here (PIN or password) may.
    const MonotonicTime mono = clocks_.monotonic->now();
    bool expired = false;
    VELMAR_TRY(bool unlocked_now, with_session([&](Session& s) {
                 // Expiry is tested first, so a session that has been idle too long cannot approve
                 // the swap.
                 expired = s.expire_if_idle(mono);
                 return s.unlocked;
               }));
    if (expired) emit_state();
    if (!unlocked_now) return fail(NativeError::locked(msg::kUnlockBeforeReplacing));
    VELMAR_TRY_VOID(store_->store(LockedSecret::Identity, standard.view(), StoreMode::Replace));
  }
  VELMAR_TRY(PinRecord record, new_pin_record(pin));
  VELMAR_TRY_VOID(write_pin(*store_, record));
  const MonotonicTime mono = clocks_.monotonic->now();
  VELMAR_TRY_VOID(with_session([&](Session& s) {
           s.unlock(std::move(standard), mono);
           return true;
         }));
  return Ok{};
}

Result<age::X25519Identity, NativeError> LockedFilesCore::identity_for_decrypt() {
  const MonotonicTime now = clocks_.monotonic->now();
  enum class Found { Expired, Locked, Ready };
  std::optional<age::X25519Identity> identity;
  // try_session lets the block return an error, which the parse needs. The parsed identity leaves
  // through the outer optional, as the block itself returns only what it found.
  VELMAR_TRY(Found found, try_session([&](Session& s) -> Result<Found, NativeError> {
               // Must come before last_activity is renewed, or the call itself would revive a
               // session that had run out.
               if (s.expire_if_idle(now)) return Found::Expired;
               if (!s.unlocked) return Found::Locked;
               s.last_activity = now;
               if (!s.identity) return Found::Locked;
               VELMAR_TRY(age::X25519Identity parsed, parse_identity(s.identity->view()));
               identity.emplace(std::move(parsed));
               return Found::Ready;
             }));
  // Expired and Locked give the caller the same error, but only Expired is a change of state that
  // listeners must hear of.
  if (found == Found::Expired) emit_state();
  if (found != Found::Ready) return fail(locked_error());
  return std::move(*identity);
}

// Needs an installed key but no open session: the session's copy is used when there is one,
// otherwise the store is read. A file can therefore be locked while the session is locked.
Result<age::X25519Identity, NativeError> LockedFilesCore::identity_for_encrypt() {
  std::optional<age::X25519Identity> identity;
  VELMAR_TRY(bool from_session, try_session([&](Session& s) -> Result<bool, NativeError> {
               if (!s.identity) return false;
               VELMAR_TRY(age::X25519Identity parsed, parse_identity(s.identity->view()));
               identity.emplace(std::move(parsed));
               return true;
             }));
  if (from_session) return std::move(*identity);
  VELMAR_TRY(auto text, read_identity_secret());
  if (!text) return fail(not_set_up());
  return parse_identity(text->view());
}

// Saving counts as activity in an open session but does not demand one. When the session has just
// expired, the event is sent and the save still gets its identity.
Result<age::X25519Identity, NativeError> LockedFilesCore::identity_for_save() {
  const MonotonicTime now = clocks_.monotonic->now();
  VELMAR_TRY(bool expired, with_session([&](Session& s) {
               if (s.expire_if_idle(now)) return true;
               if (s.unlocked) s.last_activity = now;
               return false;
             }));
  if (expired) emit_state();
  return identity_for_encrypt();
}

Result<LockedFilesStatus, NativeError> LockedFilesCore::status() {
  VELMAR_TRY(auto identity_item, read_identity_secret());
  VELMAR_TRY(auto record, read_pin(*store_));
  const MonotonicTime mono = clocks_.monotonic->now();
  // Expiry is settled before the session is reported, so a session that has run out is not shown
  // as unlocked.
  VELMAR_TRY(bool expired, with_session([&](Session& s) { return s.expire_if_idle(mono); }));
  if (expired) emit_state();
  const std::uint64_t now = wall_now();
  LockedFilesStatus status;
  if (!identity_item) {
    status.state = LockedFilesStatus::SetupState::NotSetUp;
  } else {
    // NeedsPin means that a key is stored without a PIN record.
    status.state = record ? LockedFilesStatus::SetupState::Ready : LockedFilesStatus::SetupState::NeedsPin;
  }
  if (record) {
    status.pin_length = record->length;
    // The comparison guards the unsigned subtraction: a lockout that is already over gives 0.
    status.lockout_remaining_ms = record->lockout_until_ms > now ? record->lockout_until_ms - now : 0;
    status.requires_owner_auth = record->requires_owner_auth;
    status.failures = record->failures;
  }
  // Both values are taken in one session block, so they belong to the same moment.
  VELMAR_TRY_VOID(with_session([&](Session& s) {
    status.unlocked = s.unlocked;
    status.owner_auth_fresh = s.owner_auth_fresh(mono);
    return true;
  }));
  return status;
}

Result<Ok, NativeError> LockedFilesCore::set_auto_lock(std::optional<std::uint32_t> minutes) {
  VELMAR_TRY_VOID(with_session([&](Session& s) {
           // No value and 0 both switch auto-lock off.
           if (!minutes || *minutes == 0) {
             s.auto_lock.reset();
           } else {
             // The cap is applied before the conversion to seconds, and 60ULL makes the product 64
             // bits wide: 5 minutes give 300 seconds.
             s.auto_lock = std::chrono::seconds(std::min(*minutes, kMaxAutoLockMinutes) * 60ULL);
           }
           return true;
         }));
  return Ok{};
}

Result<Ok, NativeError> LockedFilesCore::lock_now() {
  // Emits nothing itself; the command handler sends the state event afterwards.
  VELMAR_TRY_VOID(with_session([](Session& s) {
           s.lock();
           return true;
         }));
  return Ok{};
}

Result<bool, NativeError> LockedFilesCore::touch() {
  const MonotonicTime now = clocks_.monotonic->now();
  return with_session([now](Session& s) {
    // An expired or locked session is not reopened; only an open one has its idle time restarted.
    if (s.expire_if_idle(now)) return false;
    if (!s.unlocked) return false;
    s.last_activity = now;
    return true;
  });
}

// The caller must hold pin_mutex_, since this writes back a record read earlier. A missing or
// clean record needs no write.
Result<Ok, NativeError> LockedFilesCore::clear_lockout(std::optional<PinRecord>& record) {
  if (!record || record_is_clean(*record)) return Ok{};
  record->failures = 0;
  record->lockout_until_ms = 0;
  record->requires_owner_auth = false;
  return write_pin(*store_, *record);
}

Result<Ok, NativeError> LockedFilesCore::owner_auth_succeeded() {
  VELMAR_TRY(auto text, read_identity_secret());
  if (!text) return fail(not_set_up());
  // The key is checked first, so an approval without a usable key neither clears the lockout nor
  // opens the session.
  VELMAR_TRY_VOID(parse_identity(text->view()));
  {
    std::lock_guard pin_guard(pin_mutex_);
    VELMAR_TRY(auto record, read_pin(*store_));
    VELMAR_TRY_VOID(clear_lockout(record));
  }
  const MonotonicTime now = clocks_.monotonic->now();
  VELMAR_TRY_VOID(with_session([&](Session& s) {
    s.unlock(std::move(*text), now);
    // Starts the fresh period that change_pin and recovery_key ask for.
    s.owner_auth_at = now;
    return true;
  }));
  return Ok{};
}

}  // namespace velmar::locked
