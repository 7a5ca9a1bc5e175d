#pragma once
// The one verified chat session of the application: the company,
// environment and credential epoch it was opened for, until when it may
// run, the device identity, trust store and membership it uses, and its
// live peers. Every install, switch and renewal passes the membership
// first, gets a fresh session id and ends the peers of the session before
// it; every change is announced on the generation channel.
//
// One lock guards the state, taken before any membership lock. A failed
// call leaves everything as it was and publishes nothing.
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "support/guarded.hpp"
#include "support/result.hpp"
#include "support/wait_clock.hpp"
#include "trust/account_directory.hpp"
#include "trust/chat_error.hpp"
#include "trust/chat_peer.hpp"
#include "trust/device_identity.hpp"
#include "trust/now_ms.hpp"
#include "trust/shared_membership.hpp"
#include "trust/trust_store.hpp"
#include "trust/watch.hpp"

namespace velmar::trust {

// How far past the moment it is checked a scope's deadline may lie.
inline constexpr std::uint64_t kMaxScopeAheadMs = 600'000;

// What the company host verified: built by the caller.
struct VerifiedScope {
  Uuid company{};                // version 4
  std::uint64_t epoch = 0;       // never 0; larger for every install in one environment
  std::uint64_t deadline = 0;    // Unix milliseconds
  Environment environment = Environment::production;

  bool operator==(const VerifiedScope&) const = default;
};

using SharedIdentity = std::shared_ptr<const DeviceIdentity>;
using SharedTrust = std::shared_ptr<SharedTrustStore>;
using SharedMembershipHandle = std::shared_ptr<SharedMembership>;

namespace session {

struct Active {
  Uuid id{};
  SharedIdentity identity;
  SharedTrust trust;
  SharedMembershipHandle membership;
  VerifiedScope scope;
};

struct Slot {
  std::deque<peer::PeerEvent> events;
  std::optional<peer::PeerHandle> peer;
};

struct State {
  std::map<Environment, std::uint64_t> epochs;  // only grows; kept by invalidate
  std::map<Uuid, Slot> slots;
  std::optional<Active> active;
};

}  // namespace session

// The clocks a session reads: the chat core's wall clock, and the monotonic
// clock the membership deadlines are kept on. Tests pass their own.
struct ChatClocks {
  std::function<std::uint64_t()> wall = peer::now_ms;
  std::shared_ptr<WaitClock> steady = steady_wait_clock();
};

class NativeChatSession {
 public:
  explicit NativeChatSession(ChatClocks clocks = {});
  ~NativeChatSession();
  NativeChatSession(const NativeChatSession&) = delete;
  NativeChatSession& operator=(const NativeChatSession&) = delete;

  // Each answers the new session id; the handles are non-null.
  Result<Uuid, ChatError> install_verified_session(const VerifiedScope& scope, SharedIdentity identity,
                                                   SharedTrust trust, SharedMembershipHandle membership);
  Result<Uuid, ChatError> switch_verified_company(const Uuid& expected, const VerifiedScope& scope,
                                                  SharedIdentity identity, SharedTrust trust,
                                                  SharedMembershipHandle membership);
  Result<Uuid, ChatError> renew_verified_credential(const Uuid& expected, const VerifiedScope& scope,
                                                    AccountDirectorySnapshot snapshot);
  Result<Uuid, ChatError> refresh_verified_membership(const Uuid& expected, AccountDirectorySnapshot snapshot);
  // Ends the peers and keeps the session and its id.
  Result<Ok, ChatError> suspend_peers(const Uuid& expected);
  // Ends the session and its peers; the epochs stay.
  void invalidate();

  // For the peer layer: a live peer of the session `expected`, under `key`.
  Result<Ok, ChatError> add_peer(const Uuid& expected, const Uuid& key, peer::PeerHandle peer);

  // Whether the scope may run now for `user`: a non-zero epoch, a version 4
  // company, a deadline after now and at most ten minutes ahead, and the
  // user active in the membership.
  Result<Ok, ChatError> validate_scope(const VerifiedScope& scope, const Uuid& user,
                                       SharedMembership& membership) const;

  const Watch<Uuid>& generation() const { return generation_; }

 private:
  Result<Uuid, ChatError> renew_verified(const Uuid& expected, const std::optional<VerifiedScope>& scope,
                                         AccountDirectorySnapshot snapshot);
  static void clear(session::State& state);
  static void end_peers(session::State& state);
  static Result<session::Active*, ChatError> current(session::State& state, const Uuid& expected);
  void publish_generation();

  ChatClocks clocks_;
  Watch<Uuid> generation_;
  Guarded<session::State> state_;
};

}  // namespace velmar::trust
