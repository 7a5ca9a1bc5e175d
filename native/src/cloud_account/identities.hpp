#pragma once
// Linked identities: the identity list read from the account service with
// the stored session confirmed before and after the fetch, the reply's
// strict check, and the records of a change attempt on both sides (the
// work's control and coordinator, the interface's control and controller).
// Lock order: the controller's display lock, then an interface control's
// observer lock, then the work control's phase lock.
#include <boost/asio/awaitable.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cloud/attempt_control.hpp"
#include "cloud/auth_lifetime.hpp"
#include "cloud/auth_wire.hpp"
#include "cloud/token_lease.hpp"
#include "cloud_session/session_credential.hpp"
#include "support/json.hpp"

namespace velmar::cloud {
class CloudState;
}

namespace velmar::cloud::auth_identity {

inline constexpr std::uint64_t kListLimit = 6144;
inline constexpr std::size_t kMaxIdentities = 10;

struct IdentityRow {
  std::string id;
  bool current = false;
};

struct IdentityList {
  std::string userId;
  std::vector<IdentityRow> identities;
  std::shared_ptr<AuthLifetime> lifetime;  // the lifetime it was read under

  // Every refusal is "sign in again".
  static Result<IdentityList, NativeError> parse(std::string_view body, std::string_view expected_user_id);
  // {"operation": "list", "identities": [{"id", "current"}, ...]}
  Json reply() const;
};

// Starts one load of the stored credential the lease was issued from.
using LoadSession = std::function<boost::asio::awaitable<Result<cloud_session::NativeSessionCredential, NativeError>>()>;

class IdentityClient {
 public:
  IdentityClient(std::string base, auth_wire::NativeHttp http) : base_(std::move(base)), http_(http) {}

  // "unavailable" while the account protocol is not configured.
  static Result<IdentityClient, NativeError> configured(const CloudState& cloud);

  // One identity call; any method but GET carries the body "null".
  Result<HttpRequest, NativeError> request(std::string_view route, std::string_view method,
                                           const TokenLease& lease) const;
  boost::asio::awaitable<Result<IdentityList, NativeError>> list(std::shared_ptr<const TokenLease> lease, LoadSession load) const;

 private:
  std::string base_;
  auth_wire::NativeHttp http_;
};

// Settled phases run from 5 to 10.
inline constexpr std::uint8_t kCancelledPhase = 7;
inline constexpr std::uint8_t kUncertainPhase = 10;

// The work side of one change attempt; a running phase released settles
// as cancelled, or as uncertain once applied.
class Control : public attempt::WorkControl {
 public:
  explicit Control(std::shared_ptr<AuthLifetime> lifetime, std::uint8_t phase = 0)
      : WorkControl({kCancelledPhase, kUncertainPhase}, phase), lifetime_(std::move(lifetime)) {}
  const std::shared_ptr<AuthLifetime>& lifetime() const { return lifetime_; }

 private:
  std::shared_ptr<AuthLifetime> lifetime_;
};

using WorkGuard = attempt::WorkGuard;
using IdentityCoordinator = attempt::Coordinator<Control>;

}  // namespace velmar::cloud::auth_identity

namespace velmar::cloud::auth_identity_ui {

enum class IdentityStage : std::uint8_t { Preparing = 0, Authorizing = 1, WaitingForBrowser = 2, Verifying = 3, Completing = 4 };
enum class IdentityPurpose : std::uint8_t { Link = 0, Unlink = 1 };

struct IdentitySnapshot {
  enum class Phase : std::uint8_t { Idle, Working, Linked, Unlinked, Uncertain, Cancelled, Expired, Failed };
  Phase phase = Phase::Idle;
  std::string attempt_id;                            // working
  IdentityPurpose purpose = IdentityPurpose::Link;   // working, linked, unlinked, uncertain
  IdentityStage stage = IdentityStage::Preparing;    // working
  bool sign_in_required = false;                     // linked, unlinked, uncertain

  Json to_json() const;
  // {"operation": "action", "action": snapshot}
  Json reply() const;
};

// The interface's hold on the work of an attempt; cancelling it is the
// release of the work's guard.
using IdentityObserver = attempt::WorkObserver;

// The interface side of one attempt.
class Control : public attempt::InterfaceControl {
 public:
  explicit Control(std::shared_ptr<AuthLifetime> lifetime) : lifetime_(std::move(lifetime)) {}
  bool cancel_requested() const { return cancelled(); }

 private:
  std::shared_ptr<AuthLifetime> lifetime_;
};

struct Pending {
  std::string attempt_id;
  std::shared_ptr<Control> control;
};

// Holds the lifetime the pending attempt started under; invalidating it
// forgets that lifetime.
class IdentityController : public attempt::PendingAttempt<Pending, IdentitySnapshot, std::shared_ptr<AuthLifetime>> {
 public:
  std::shared_ptr<AuthLifetime> lifetime() const { return held().value_or(nullptr); }
};

}  // namespace velmar::cloud::auth_identity_ui
