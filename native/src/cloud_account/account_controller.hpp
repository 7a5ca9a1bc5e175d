#pragma once
// The account screen's state: the attempt now running (a restore of a saved
// sign-in or a sign-in), the last settled state, and the counters that keep
// a late answer from overwriting a newer reset. The page reads it through
// one snapshot whose first key is "phase".
#include <boost/asio/awaitable.hpp>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>

#include "cloud/auth_lifetime.hpp"
#include "cloud/auth_login.hpp"
#include "support/json.hpp"
#include "support/native_error.hpp"
#include "support/result.hpp"

namespace velmar::cloud::token {
class TokenManager;
}

namespace velmar::cloud::auth_ui {

enum class AccountStage : std::uint8_t {
  Restoring,
  Preparing,
  Authorizing,
  WaitingForBrowser,
  Verifying,
  Bootstrapping,
  Installing,
};

struct AccountSnapshot {
  enum class Kind : std::uint8_t { Unavailable, SignedOut, Working, SignedIn, Cancelled, Expired, Failed };
  Kind kind = Kind::SignedOut;
  // Working only.
  std::string attempt_id;
  AccountStage stage = AccountStage::Restoring;
  std::optional<std::string> confirmation_code;
  // Signed in only.
  std::string crypto;

  static AccountSnapshot of(Kind kind) { return AccountSnapshot{kind, {}, AccountStage::Restoring, {}, {}}; }
  Json to_json() const;
};

// A restore of the saved sign-in: the lifetime it restores and its own
// cancel flag.
struct Restore {
  token::TokenManager* tokens = nullptr;
  std::shared_ptr<AuthLifetime> lifetime;
  std::shared_ptr<std::atomic<bool>> cancelled = std::make_shared<std::atomic<bool>>(false);
};

struct Pending {
  std::string attempt_id;
  std::optional<std::string> confirmation_code;
  std::variant<Restore, auth_login::LoginObserver> operation;
};

// The account check a signed-in state is held to (lease, session list,
// bound credential); it belongs to the session client.
using SignedInCheck = std::function<boost::asio::awaitable<Result<Ok, NativeError>>(const AuthPermit&)>;

class AccountController {
 public:
  AccountSnapshot snapshot();
  // Marks the pending attempt cancelled when its id is exactly `attempt_id`.
  void cancel(std::string_view attempt_id);
  // Ends any pending attempt; the state is signed out.
  void invalidate();
  // False for the first page load after start with nothing pending; every
  // other load resets the state and answers true.
  bool renderer_loading();
  // Holds a signed-in state to `check`; a failure ends the lifetime and
  // settles into failed, unless a reset came in between.
  boost::asio::awaitable<AccountSnapshot> checked_status(token::TokenManager& tokens, const SignedInCheck& check);

  // Where a sign-in or restore puts its attempt and settles it.
  void begin(Pending pending);
  void settle(AccountSnapshot last, std::shared_ptr<AuthLifetime> lifetime = nullptr);

  std::uint64_t generation();

 private:
  struct Display {
    std::optional<Pending> pending;
    AccountSnapshot last = AccountSnapshot::of(AccountSnapshot::Kind::SignedOut);
    std::shared_ptr<AuthLifetime> lifetime;
    std::uint64_t generation = 0;
    bool pristine = true;
    bool page_seen = false;
  };

  AccountSnapshot snapshot_locked() const;
  void invalidate_locked();

  std::mutex lock_;
  Display display_;
};

}  // namespace velmar::cloud::auth_ui
