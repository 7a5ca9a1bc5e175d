/*
 * Keeps one mutex-guarded display record and answers status questions from it. While an attempt
 * runs it sits in `pending`, and its state is read live from the restore's cancel flag or the
 * login's observer; once it is gone, `last` and `lifetime` give the answer. Attempts go in through
 * `begin` and leave through `settle` or a reset. A reset raises `generation`, so a check that
 * waited without the lock can tell that one came in between. The `_locked` methods expect the
 * caller to hold `lock_`, which is not recursive.
 */
#include "cloud_account/account_controller.hpp"

#include "support/coroutine_frames.hpp"

#include "cloud_account/token_manager.hpp"

namespace velmar::cloud::auth_ui {

namespace {

using Kind = AccountSnapshot::Kind;
using auth_login::LoginPhase;

// There is no default case, so a compiler with switch warnings on can point out a stage added
// later. Installing shares the final return with a value outside the enum.
const char* stage_text(AccountStage stage) {
  switch (stage) {
    case AccountStage::Restoring:
      return "restoring";
    case AccountStage::Preparing:
      return "preparing";
    case AccountStage::Authorizing:
      return "authorizing";
    case AccountStage::WaitingForBrowser:
      return "waiting_for_browser";
    case AccountStage::Verifying:
      return "verifying";
    case AccountStage::Bootstrapping:
      return "bootstrapping";
    case AccountStage::Installing:
      break;
  }
  return "installing";
}

// Failed shares the fallback return, so a value outside the enum reads as "failed" and not as
// signed in.
const char* phase_text(Kind kind) {
  switch (kind) {
    case Kind::Unavailable:
      return "unavailable";
    case Kind::SignedOut:
      return "signed_out";
    case Kind::Working:
      return "working";
    case Kind::SignedIn:
      return "signed_in";
    case Kind::Cancelled:
      return "cancelled";
    case Kind::Expired:
      return "expired";
    case Kind::Failed:
      break;
  }
  return "failed";
}

AccountSnapshot working(const Pending& pending, AccountStage stage, bool with_code) {
  AccountSnapshot out = AccountSnapshot::of(Kind::Working);
  out.attempt_id = pending.attempt_id;
  out.stage = stage;
  if (with_code) out.confirmation_code = pending.confirmation_code;
  return out;
}

// A login that has reached Installed still shows as working at "installing": signed in is only
// reported from `last`, after `settle` has cleared the attempt. The confirmation code goes out in
// the browser stage alone.
AccountSnapshot of_login(const Pending& pending, LoginPhase phase) {
  switch (phase) {
    case LoginPhase::Preparing:
      return working(pending, AccountStage::Preparing, false);
    case LoginPhase::Authorizing:
      return working(pending, AccountStage::Authorizing, false);
    case LoginPhase::WaitingForBrowser:
      return working(pending, AccountStage::WaitingForBrowser, true);
    case LoginPhase::Verifying:
      return working(pending, AccountStage::Verifying, false);
    case LoginPhase::Bootstrapping:
      return working(pending, AccountStage::Bootstrapping, false);
    case LoginPhase::Installing:
    case LoginPhase::Installed:
      return working(pending, AccountStage::Installing, false);
    case LoginPhase::Cancelled:
      return AccountSnapshot::of(Kind::Cancelled);
    case LoginPhase::Expired:
      return AccountSnapshot::of(Kind::Expired);
    case LoginPhase::Failed:
      break;
  }
  return AccountSnapshot::of(Kind::Failed);
}

// Ends the restored lifetime only while it is still the current, valid one.
void end_restore(const Restore& restore) {
  // The release store pairs with the acquire load in `snapshot_locked`. The flag goes up before
  // the lifetime is locked, so the attempt already reads as cancelled when its lifetime ends here.
  restore.cancelled->store(true, std::memory_order_release);
  if (restore.tokens && restore.lifetime) restore.tokens->lock_if_lifetime(AuthPermit(restore.lifetime));
}

}  // namespace

// Keys that do not apply are left out, not sent as null: a cancelled state is just
// {"phase":"cancelled"}, while a working one adds "attemptId" and "stage".
Json AccountSnapshot::to_json() const {
  Json out = Json::object();
  out["phase"] = phase_text(kind);
  if (kind == Kind::Working) {
    out["attemptId"] = attempt_id;
    out["stage"] = stage_text(stage);
    if (confirmation_code) out["confirmationCode"] = *confirmation_code;
  } else if (kind == Kind::SignedIn) {
    out["crypto"] = crypto;
  }
  return out;
}

AccountSnapshot AccountController::snapshot_locked() const {
  const auto& d = display_;
  if (!d.pending) {
    // Signed in holds only as long as its lifetime does. This is worked out on each read and
    // `last` is not rewritten, so a lifetime ended elsewhere shows as signed out at once.
    if (d.last.kind == Kind::SignedIn && (!d.lifetime || d.lifetime->invalidated()))
      return AccountSnapshot::of(Kind::SignedOut);
    return d.last;
  }
  if (const auto* restore = std::get_if<Restore>(&d.pending->operation)) {
    if (restore->cancelled->load(std::memory_order_acquire)) return AccountSnapshot::of(Kind::Cancelled);
    return working(*d.pending, AccountStage::Restoring, false);
  }
  return of_login(*d.pending, std::get<auth_login::LoginObserver>(d.pending->operation).phase());
}

AccountSnapshot AccountController::snapshot() {
  std::lock_guard guard(lock_);
  return snapshot_locked();
}

void AccountController::cancel(std::string_view attempt_id) {
  std::lock_guard guard(lock_);
  auto& pending = display_.pending;
  // The id must match, so a late cancel meant for an earlier attempt cannot stop the one running
  // now.
  if (!pending || pending->attempt_id != attempt_id) return;
  if (const auto* restore = std::get_if<Restore>(&pending->operation)) {
    end_restore(*restore);
  } else {
    // A settled attempt is left as it is.
    std::get<auth_login::LoginObserver>(pending->operation).cancel();
  }
}

void AccountController::invalidate_locked() {
  auto& d = display_;
  if (auto pending = std::exchange(d.pending, std::nullopt)) {
    if (const auto* restore = std::get_if<Restore>(&pending->operation)) {
      end_restore(*restore);
    } else {
      std::get<auth_login::LoginObserver>(pending->operation).cancel();
    }
  }
  d.last = AccountSnapshot::of(Kind::SignedOut);
  d.lifetime.reset();
  // Clearing `pristine` and setting `page_seen` uses up the first-load exemption, so after a reset
  // `renderer_loading` answers true even if no page has loaded yet.
  d.pristine = false;
  d.page_seen = true;
  ++d.generation;
}

void AccountController::invalidate() {
  std::lock_guard guard(lock_);
  invalidate_locked();
}

bool AccountController::renderer_loading() {
  std::lock_guard guard(lock_);
  auto& d = display_;
  if (!d.page_seen && d.pristine && !d.pending) {
    d.page_seen = true;
    return false;
  }
  invalidate_locked();
  return true;
}

boost::asio::awaitable<AccountSnapshot> AccountController::checked_status(token::TokenManager& tokens,
                                                                          const SignedInCheck& check) {
  std::uint64_t generation = 0;
  std::optional<AuthPermit> permit;
  {
    std::lock_guard guard(lock_);
    auto& d = display_;
    // Only a settled signed-in state is worth checking; anything else is answered without running
    // `check`.
    if (d.pending || d.last.kind != Kind::SignedIn) co_return snapshot_locked();
    auto taken = tokens.permit();
    if (!taken) {
      d.last = AccountSnapshot::of(Kind::SignedOut);
      d.lifetime.reset();
      co_return d.last;
    }
    // Taken under the same lock as the permit, so both describe the same signed-in state.
    generation = d.generation;
    permit.emplace(std::move(taken).value());
  }
  // The network and keyring steps run without the lock.
  auto checked = co_await check(*permit);
  // The permit is tested again because its lifetime may have ended while `check` was waiting, even
  // if `check` itself succeeded.
  const bool held = checked.ok() && permit->check().ok();
  std::lock_guard guard(lock_);
  auto& d = display_;
  // If the check began at generation 4 and a reset made it 5, a failure is dropped here and the
  // snapshot below shows the state after the reset.
  if (d.generation == generation && !held) {
    tokens.lock_if_lifetime(*permit);
    d.last = AccountSnapshot::of(Kind::Failed);
    d.lifetime.reset();
  }
  co_return snapshot_locked();
}

void AccountController::begin(Pending pending) {
  std::lock_guard guard(lock_);
  display_.pending = std::move(pending);
}

// Attempt, last state and lifetime change under one lock, so no snapshot sees a mix of old and
// new. A SignedIn state needs its lifetime passed along: with the default null it reads as signed
// out.
void AccountController::settle(AccountSnapshot last, std::shared_ptr<AuthLifetime> lifetime) {
  std::lock_guard guard(lock_);
  display_.pending.reset();
  display_.last = std::move(last);
  display_.lifetime = std::move(lifetime);
}

std::uint64_t AccountController::generation() {
  std::lock_guard guard(lock_);
  return display_.generation;
}

}  // namespace velmar::cloud::auth_ui
