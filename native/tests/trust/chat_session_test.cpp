// The native chat session on clocks the test controls (a wall clock it sets
// and a monotonic clock moved by hand), with real memberships built from
// snapshots and real peers' shared state: installs, switches, renewals,
// suspension and invalidation, the epochs that outlive invalidation, and
// the termination of peers.
#include "trust/chat_session.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <boost/asio/io_context.hpp>
#include <memory>
#include <string>

#include "trust/ceremony_fixture.hpp"

namespace velmar::trust::chat_session_test {
namespace {

using ceremony_fixture::error_of;
using ceremony_fixture::kAccountId;
using ceremony_fixture::kFirst;
using ceremony_fixture::kNow;
using ceremony_fixture::kSecond;
using ceremony_fixture::window_json;

constexpr ChatError kExpired{ChatErrorKind::Expired};
constexpr ChatError kClosed{ChatErrorKind::Closed};
constexpr ChatError kAlreadyUsed{ChatErrorKind::AlreadyUsed};
constexpr ChatError kNotMember{ChatErrorKind::NotMember};

// A well-formed version 4 UUID, so scopes and snapshots that carry it are refused for naming
// another company and not for their form.
constexpr const char* kOtherAccount = "2c5f39cb-3ab2-422e-9d6b-2c3d4e5f6071";

// The seed is filled with `n`, and the device id is made from `n` too, so the same arguments give
// the same identity on each run.
SharedIdentity identity_of(const Uuid& user, std::uint8_t n) {
  Seed seed;
  seed.fill(n);
  return std::make_shared<const DeviceIdentity>(
      DeviceIdentity::from_native_seed(user, fixture::uuid(0x70, n), seed).value());
}

// The fixture's account, or another, in either environment.
Json account_json(const char* account = snapshot_fixture::kAccount, const char* environment = "production",
                  std::uint64_t revision = 7) {
  // Open at kNow for another 60,000 ms. This is much shorter than the ten minutes a scope may
  // have, so the two limits can be told apart.
  Json json = window_json(kNow - 1'000, kNow + 60'000, revision);
  json["account_id"] = account;
  json["environment"] = environment;
  return json;
}

class ChatSession : public ::testing::Test {
 protected:
  // The time left is counted on `steady_` from its reading at this call, not from the start of the
  // test.
  SharedMembershipHandle membership(const Json& json = account_json()) {
    return ceremony_fixture::shared_membership(json, kNow, steady_);
  }
  VerifiedScope scope(std::uint64_t epoch, const Uuid& company = kAccountId,
                      Environment environment = Environment::production) const {
    // The furthest deadline that is accepted, reckoned from the wall clock at the moment of the
    // call. Moving `wall_` and calling again therefore gives a later deadline, which the switch
    // test depends on.
    return {company, epoch, wall_->load() + kMaxScopeAheadMs, environment};
  }
  Result<Uuid, ChatError> install(std::uint64_t epoch) {
    return session_->install_verified_session(scope(epoch), me_, trust_, shared_);
  }
  // A live peer of the session `id`, with a ledger holding a received text.
  std::shared_ptr<peer::Shared> add_peer(const Uuid& id, std::uint8_t key) {
    auto shared = std::make_shared<peer::Shared>(runtime_.get_executor());
    // The session gets the one handle. The pointer returned is no handle, so it does not keep the
    // peer alive but lets a test see how the peer ended after the session let go.
    EXPECT_TRUE(session_->add_peer(id, fixture::uuid(0x90, key), peer::PeerHandle(shared)).ok());
    return shared;
  }
  // The version goes up with each publication, so comparing it before and after a call shows
  // whether anything was published.
  std::uint64_t generation() const { return session_->generation().current().version; }
  static bool closed(const peer::Shared& peer) {
    // True for a peer that ended without an error. One terminated with an error ends in the failed
    // phase instead.
    return peer.state().current().value.phase == peer::PeerState::Phase::closed;
  }

  // Shared with the session's clock function, so a test that sets it changes the time the session
  // reads.
  std::shared_ptr<std::atomic<std::uint64_t>> wall_ = std::make_shared<std::atomic<std::uint64_t>>(kNow);
  std::shared_ptr<ManualClock> steady_ = std::make_shared<ManualClock>();
  // Declared before the session because members are destroyed in reverse order: the session lets
  // go of its peers while the context behind their executor still exists.
  boost::asio::io_context runtime_;
  // The function holds its own copy of the shared pointer and does not refer back to the fixture.
  // `wall_` and `steady_` have to be declared above, as this initializer uses both.
  std::unique_ptr<NativeChatSession> session_ =
      std::make_unique<NativeChatSession>(ChatClocks{[wall = wall_] { return wall->load(); }, steady_});
  SharedIdentity me_ = identity_of(kFirst, 1);
  SharedTrust trust_ = std::make_shared<SharedTrustStore>();
  // Uses `steady_`, so it must stay below it. Tests read this same object to see what the session
  // changed in it.
  SharedMembershipHandle shared_ = membership();
};

TEST_F(ChatSession, ValidateScopeHoldsTheDeadlineToTenMinutesAhead) {
  // Gives a valid scope with one change, so each case breaks a single field.
  const auto changed = [&](auto change) {
    VerifiedScope s = scope(1);
    change(s);
    return s;
  };
  // The scope's own form comes before the membership. Putting 0x10 in byte 6, whose upper four
  // bits hold the UUID version, also turns the company into a different one, yet the answer is
  // Expired and not NotMember.
  const struct {
    const char* name;
    VerifiedScope scope;
    Uuid user;
    std::optional<ChatError> expected;
  } cases[] = {
      {"exactly ten minutes ahead", scope(1), kFirst, std::nullopt},
      {"one millisecond more", changed([](VerifiedScope& s) { ++s.deadline; }), kFirst, kExpired},
      {"a deadline of now", changed([](VerifiedScope& s) { s.deadline = kNow; }), kFirst, kExpired},
      {"epoch 0", changed([](VerifiedScope& s) { s.epoch = 0; }), kFirst, kExpired},
      {"a company of version 1", changed([](VerifiedScope& s) { s.company[6] = 0x10; }), kFirst, kExpired},
      {"another company", changed([](VerifiedScope& s) { s.company = fixture::uuid(0x12); }), kFirst, kNotMember},
      {"a user outside the account", scope(1), snapshot_fixture::uuid(snapshot_fixture::member_id(9)), kNotMember},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(error_of(session_->validate_scope(c.scope, c.user, *shared_)), c.expected);
  }
  // The wall clock does not move, so the scope made below is as fresh as before and the
  // membership's end is the cause.
  steady_->advance(std::chrono::milliseconds(60'000));
  EXPECT_EQ(error_of(session_->validate_scope(scope(1), kFirst, *shared_)), kExpired)
      << "the membership ended on the monotonic clock";
  // Built after the advance, so it has its full 60,000 ms again. That leaves the poisoning as the
  // reason for Closed.
  const auto poisoned = membership();
  ceremony_fixture::poison(*poisoned);
  EXPECT_EQ(error_of(session_->validate_scope(scope(1), kFirst, *poisoned)), kClosed);
}

TEST_F(ChatSession, EachEpochInstallsOnceEvenAfterInvalidation) {
  const Uuid first = install(5).value();
  const auto peer = add_peer(first, 1);
  std::uint64_t seen = generation();
  // 5 is the epoch in use and 4 a lower one that was never installed. Both are refused: a new
  // epoch must be higher than the highest so far.
  for (std::uint64_t epoch : {5, 4}) {
    EXPECT_EQ(error_of(install(epoch)), kAlreadyUsed) << epoch;
    EXPECT_EQ(generation(), seen) << "a failed install publishes nothing";
    EXPECT_FALSE(peer->terminated());
  }
  // Installing over a live session replaces it: there is a new id, the old peers close and the old
  // id stops working.
  const Uuid second = install(6).value();
  EXPECT_NE(second, first);
  EXPECT_TRUE(closed(*peer)) << "the first session's peers end";
  EXPECT_GT(generation(), seen);
  EXPECT_EQ(error_of(session_->suspend_peers(first)), kClosed) << "the first id is retired";

  // Taken again after the second install, so the rise below is the work of invalidate alone.
  seen = generation();
  session_->invalidate();
  EXPECT_GT(generation(), seen);
  EXPECT_EQ(error_of(session_->suspend_peers(second)), kClosed);
  EXPECT_EQ(error_of(install(6)), kAlreadyUsed) << "the epochs outlive invalidation";
  EXPECT_TRUE(install(7).ok());
  // Epoch 1 is far below the 7 just used in production and is still accepted. Staging needs a
  // membership of its own, because the shared one is for production.
  EXPECT_TRUE(session_->install_verified_session(scope(1, kAccountId, Environment::staging), me_, trust_,
                                                 membership(account_json(snapshot_fixture::kAccount, "staging")))
                  .ok())
      << "each environment has its own epochs";
}

TEST_F(ChatSession, SwitchMovesToAnotherCompanyUnderTheSameCredential) {
  const Uuid id = install(5).value();
  const auto peer = add_peer(id, 1);
  const Uuid other = snapshot_fixture::uuid(kOtherAccount);
  // The snapshot differs from the first in its account id alone, so the same users are active in
  // both companies.
  const auto other_membership = membership(account_json(kOtherAccount));
  // Scopes made now end with the active session; one a millisecond later
  // is still fresh once the wall clock has moved on by one.
  VerifiedScope later = scope(5, other);
  // Ends at kNow + 600,001. Once the wall clock has moved by one this is again exactly ten minutes
  // ahead, so the refusal comes from outliving the active session.
  ++later.deadline;
  // All scopes here are made before the clock moves. Except for the later one they end at kNow +
  // 600,000, just as the active session does. The second user is active in the other company too,
  // so Unverified is about the identity and not about membership.
  const struct {
    const char* name;
    Uuid expected_id;
    VerifiedScope scope;
    SharedIdentity identity;
    SharedMembershipHandle membership;
    ChatError expected;
  } cases[] = {
      {"the active company", id, scope(5), me_, shared_, ChatError{ChatErrorKind::Busy}},
      {"a later deadline", id, later, me_, other_membership, kExpired},
      {"another epoch", id, scope(6, other), me_, other_membership, kClosed},
      {"another environment", id, scope(5, other, Environment::staging), me_,
       membership(account_json(kOtherAccount, "staging")), kClosed},
      {"another user's identity", id, scope(5, other), identity_of(kSecond, 2), other_membership,
       ChatError{ChatErrorKind::Unverified}},
      {"a retired id", fixture::uuid(0x99), scope(5, other), me_, other_membership, kClosed},
  };
  *wall_ += 1;  // scopes made from here on end a millisecond after the active one
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::uint64_t seen = generation();
    EXPECT_EQ(error_of(session_->switch_verified_company(c.expected_id, c.scope, c.identity, trust_, c.membership)),
              c.expected);
    // A refused switch leaves the old session whole: nothing is published and its peer lives on.
    EXPECT_EQ(generation(), seen);
    EXPECT_FALSE(peer->terminated());
  }
  // The deadline is written out because scope() would now return kNow + 600,001, one millisecond
  // past the active session's, and the switch would be refused.
  const Uuid switched = session_->switch_verified_company(id, VerifiedScope{other, 5, kNow + kMaxScopeAheadMs, Environment::production}, me_, trust_, other_membership).value();
  EXPECT_NE(switched, id);
  EXPECT_TRUE(closed(*peer));
  EXPECT_EQ(error_of(install(5)), kAlreadyUsed) << "a switch keeps the epoch it ran under";
}

TEST_F(ChatSession, RefreshUpdatesTheSharedMembershipOrChangesNothing) {
  const Uuid id = install(5).value();
  const auto peer = add_peer(id, 1);
  Json removed = account_json(snapshot_fixture::kAccount, "production", 8);
  // Index 1 is kFirst, the session's own user. Revision 8 would pass as an update, so the refusal
  // is due to the user no longer being active.
  removed["members"][1]["state"] = "removed";
  // A snapshot of another company or environment answers NotMember here, while the membership's
  // own update calls it MembershipChanged: the session compares the scope before it hands the
  // snapshot on.
  const struct {
    const char* name;
    Json snapshot;
    ChatError expected;
  } cases[] = {
    {"a lower revision", account_json(snapshot_fixture::kAccount, "production", 6),
     ChatError{ChatErrorKind::MembershipChanged}},
    {"the user removed", removed, kNotMember},
    {"another company", account_json(kOtherAccount), kNotMember},
    {"another environment", account_json(snapshot_fixture::kAccount, "staging"), kNotMember},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::uint64_t seen = generation();
    EXPECT_EQ(error_of(session_->refresh_verified_membership(id, snapshot_fixture::decoded(c.snapshot))), c.expected);
    EXPECT_EQ(generation(), seen);
    EXPECT_FALSE(peer->terminated());
  }
  // Also shows that the refused revision 8 above left no trace. Had it been kept, this snapshot
  // with the same revision and different members would be refused as changed.
  const Uuid refreshed =
      session_->refresh_verified_membership(id, snapshot_fixture::decoded(account_json(snapshot_fixture::kAccount,
                                                                                       "production", 8)))
          .value();
  EXPECT_NE(refreshed, id);
  EXPECT_TRUE(closed(*peer));
  // Reads through the fixture's own pointer, not through the session, so the update was made in
  // the shared object and not in a copy.
  EXPECT_EQ(*shared_->with([](AccountMembership& held) { return held.snapshot().revision; }), 8u)
      << "every holder of the membership sees the new snapshot";
  // The snapshot's revision 7 is now too low as well, but the retired id is noticed first and
  // gives Closed.
  EXPECT_EQ(error_of(session_->refresh_verified_membership(id, snapshot_fixture::decoded(account_json()))), kClosed);
}

TEST_F(ChatSession, CredentialRenewalNeedsALargerEpochOfTheSameCompany) {
  const Uuid id = install(5).value();
  // The same revision and members as those held, which an update accepts, so the refusals below
  // come from the scope.
  const auto snapshot = [] { return snapshot_fixture::decoded(account_json()); };
  EXPECT_EQ(error_of(session_->renew_verified_credential(id, scope(5), snapshot())), kAlreadyUsed);
  // The epoch is large enough here, but a renewal may not change the company; moving to another
  // one is done by a switch.
  EXPECT_EQ(error_of(session_->renew_verified_credential(id, scope(6, snapshot_fixture::uuid(kOtherAccount)),
                                                         snapshot())),
            kAlreadyUsed);
  VerifiedScope too_far = scope(6);
  // One millisecond more than ten minutes ahead. This failure does not use up epoch 6, since the
  // renewal below succeeds with it.
  ++too_far.deadline;
  EXPECT_EQ(error_of(session_->renew_verified_credential(id, too_far, snapshot())), kExpired);
  const Uuid renewed = session_->renew_verified_credential(id, scope(6), snapshot()).value();
  EXPECT_NE(renewed, id);
  EXPECT_EQ(error_of(install(6)), kAlreadyUsed) << "the renewal's epoch is recorded";
}

TEST_F(ChatSession, SuspendEndsThePeersAndKeepsTheSession) {
  const Uuid id = install(5).value();
  // Two peers, so that a suspension which ended just the first would be noticed.
  const auto peer = add_peer(id, 1);
  const auto other = add_peer(id, 2);
  const std::uint64_t seen = generation();
  ASSERT_TRUE(session_->suspend_peers(id).ok());
  EXPECT_GT(generation(), seen);
  EXPECT_TRUE(closed(*peer));
  EXPECT_TRUE(closed(*other));
  // The refresh takes the id from before the suspension and so gives the session a new one, which
  // the last check relies on.
  EXPECT_TRUE(session_->refresh_verified_membership(id, snapshot_fixture::decoded(account_json())).ok())
      << "the id is still the session's";
  *wall_ += kMaxScopeAheadMs;
  // The deadline has passed too, but the answer is Closed and not Expired: the id is compared
  // before the time.
  EXPECT_EQ(error_of(session_->suspend_peers(id)), kClosed) << "the refresh retired it";
}

TEST_F(ChatSession, APastDeadlineStopsEveryChangeButInvalidate) {
  const Uuid id = install(5).value();
  *wall_ += kMaxScopeAheadMs;
  // The wall clock now equals the deadline, and that already counts as past.
  EXPECT_EQ(error_of(session_->suspend_peers(id)), kExpired);
  EXPECT_EQ(error_of(session_->refresh_verified_membership(id, snapshot_fixture::decoded(account_json()))), kExpired);
  // Sets the wall clock back to one millisecond before the deadline, so that the peer is added to
  // a session that is still open.
  const auto peer = [&] {
    *wall_ -= 1;
    return add_peer(id, 1);
  }();
  // Destroys the session without an invalidate. Its handle to the peer goes with it, and that ends
  // the peer.
  session_.reset();
  EXPECT_TRUE(closed(*peer)) << "dropping the holder ends its peers";
}

// Counts how often it is closed, so the test can tell one close from none or two.
class Connection final : public peer::Connection {
 public:
  void close() override { ++closes; }
  std::atomic<int> closes{0};
};

TEST_F(ChatSession, APeerEndsOnceAndClosesItsConnectionInTheBackground) {
  auto peer = std::make_shared<peer::Shared>(runtime_.get_executor());
  auto connection = std::make_shared<Connection>();
  ASSERT_TRUE(peer->set_connection(connection));
  // The same connection is refused the second time too, so set once means one call and not one
  // distinct connection.
  EXPECT_FALSE(peer->set_connection(connection)) << "set once";
  *peer->delivery_ledger().with([](std::optional<peer::DeliveryLedger>& ledger) {
    // The ledger is there from the start, so it can be used without a check. The text gives the
    // termination something to drop.
    ledger->received.emplace_back("hello");
    return true;
  });
  // Read before the two calls, so that their effect on the version can be counted.
  const std::uint64_t before = peer->state().current().version;
  peer->terminate(ChatError{ChatErrorKind::VerificationChanged});
  // On its own this would end the peer as closed. Coming second it changes nothing: the phase
  // stays failed and the first error is kept.
  peer->terminate(std::nullopt);
  const auto state = peer->state().current();
  EXPECT_EQ(state.version, before + 1) << "the final state is published once";
  EXPECT_EQ(state.value, (peer::PeerState{peer::PeerState::Phase::failed, ChatError{ChatErrorKind::VerificationChanged}}));
  // Termination empties the optional itself, so the received text goes with the ledger.
  EXPECT_FALSE(*peer->delivery_ledger().with([](std::optional<peer::DeliveryLedger>& l) { return l.has_value(); }));
  EXPECT_EQ(connection->closes, 0) << "terminate never runs the close itself";
  // Runs the close that terminate left to the executor. Five seconds is the upper limit; run_for
  // returns earlier when no work is left.
  runtime_.run_for(std::chrono::seconds(5));
  EXPECT_EQ(connection->closes, 1);

  auto gone = std::make_shared<peer::Shared>(runtime_.get_executor());
  ASSERT_TRUE(gone->set_connection(std::make_shared<Connection>()));  // released at once
  {
    // Both handles go at the end of this block, the copy first. The peer must survive that release
    // and end with the second.
    peer::PeerHandle last(gone);
    peer::PeerHandle copy = last;
  }
  EXPECT_TRUE(closed(*gone)) << "the last handle's release ends the peer";
  // A context that has run out of work is stopped, and poll() would then return 0 whatever was
  // queued. After the restart the 0 below really means that nothing was posted.
  runtime_.restart();
  EXPECT_EQ(runtime_.poll(), 0u) << "no close for a connection that is gone";
}

// Every byte a string still holds, up to its capacity: what is left in
// memory once the text has moved on.
bool holds_only_zeros(const std::string& text) {
  const char* bytes = text.data();
  // Goes to the capacity and not the size, because a string that was moved from usually reports
  // size 0 while old bytes may remain in its buffer.
  for (std::size_t i = 0; i < text.capacity(); ++i)
    if (bytes[i] != 0) return false;
  return true;
}

TEST(ReceivedText, NoCopyOfTheTextStaysBehindWhenItMoves) {
  // The two lengths move differently. A short text lies inside the string object, so a move copies
  // its bytes and can leave them in the source; a long one hands over its heap buffer.
  struct Case {
    const char* name;
    std::string text;
  } cases[] = {
      {"short, kept inside the string", "short secret"},
      {"long, kept on the heap", std::string(200, 'x')},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A copy, so that `c.text` keeps the expected value after the source has been emptied.
    std::string source = c.text;
    peer::ReceivedText taken(std::move(source));
    EXPECT_EQ(taken.text(), c.text);
    // Looks at the moved-from string on purpose: the constructor has to clear what the move left
    // there.
    EXPECT_TRUE(holds_only_zeros(source)) << "the string it was made from";

    peer::ReceivedText moved(std::move(taken));
    EXPECT_EQ(moved.text(), c.text);
    // The same rule for a move from one ReceivedText to another, where the text leaves a string
    // held inside the object.
    EXPECT_TRUE(holds_only_zeros(taken.text())) << "the text it moved out of";
  }
}

}  // namespace
}  // namespace velmar::trust::chat_session_test
