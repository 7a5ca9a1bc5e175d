/*
 * Drives a company host through attaching a lease, selecting a company and the ways an attachment
 * ends: replacement, deadline, end of the signed-in lifetime and destruction of the host. Order
 * matters: a lease is attached first, then a company is selected, and only then is there a chat
 * session to put a peer on. The peer serves as the witness, since its termination shows that the
 * session was suspended or cleared. Time is moved by hand, and the helpers wait for the background
 * expiry task to park, so no test depends on real delays.
 */
#include "company_host/company_host.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include "company_host/host_fixture.hpp"

namespace velmar::company_host::test {
namespace {

using std::chrono::hours;
using std::chrono::milliseconds;
using std::chrono::seconds;

// Adds the handshake with the expiry task. An assertion that fails inside `settled` or a lambda
// leaves only that function, so tests check the peer they got again themselves.
class Host : public HostFixture {
 protected:
  // Runs `step`, which changes what the expiry task must wait for, and waits
  // until the task has looked at the outcome and parked again.
  void settled(const std::function<void()>& step) {
    // The task has to be parked before the count is read. Otherwise the end of an earlier round
    // could be taken for its answer to this step.
    ASSERT_TRUE(clocks->waits->wait_parked());
    const auto parked = clocks->waits->parked();
    step();
    ASSERT_TRUE(clocks->waits->wait_parked(parked + 1)) << "the expiry task did not look again";
  }
  // Moves the clocks on; when that ends the expiry task's wait, waits until
  // the task has acted and parked again. Answers whether it woke.
  bool pass(milliseconds by) {
    EXPECT_TRUE(clocks->waits->wait_parked());
    const auto parked = clocks->waits->parked();
    // A wait that ended means the task is now running, so the new count is awaited only in that
    // case. With no wait ended the task stays parked and the count would not rise.
    const bool woke = clocks->waits->advance(by).ended > 0;
    if (woke) {
      EXPECT_TRUE(clocks->waits->wait_parked(parked + 1)) << "the expiry task did not act";
    }
    return woke;
  }
  // Selects the team and puts a live peer on its chat session.
  std::shared_ptr<trust::peer::Shared> selected_with_peer(std::uint64_t ahead_ms = 60'000) {
    // Uses EXPECT because the fatal assertions cannot be used in a function that returns a value.
    // Callers assert on the returned pointer.
    auto receipt = select(kCompany, ahead_ms);
    EXPECT_TRUE(receipt.ok()) << receipt.error().text();
    auto slot = session();
    EXPECT_TRUE(slot);
    return slot ? peer_on(*slot) : nullptr;
  }
  // Asks by trying to select, so a true answer would also leave a selection behind. The tests use
  // it where they expect false.
  bool attached() { return host->select(id(kCompany), keys(), stored()).ok(); }
};

// A refused lease must leave the peer, the selection and its generation untouched, while an
// accepted one ends the session and requires a new selection. An equal serial is refused just as a
// lower one is.
TEST_F(Host, AttachmentIsReplacedOnlyByAStrictlyNewerLease) {
  struct Case {
    const char* name;
    int serial_step;  // from the attached lease's serial
    bool replaces;
  };
  for (const auto& c : {Case{"the same serial", 0, false}, Case{"an older one", -1, false}, Case{"a newer one", 1, true}}) {
    SCOPED_TRACE(c.name);
    auto first = fresh_lease();
    serial += 5;
    ASSERT_TRUE(host->attach_verified_account(first).ok());
    auto peer = selected_with_peer();
    ASSERT_TRUE(peer);
    const auto before = host->projection();
    ASSERT_TRUE(before.ok());

    // The step is added in signed arithmetic because it may be negative: from serial 20 the three
    // cases would offer 20, 19 and 21.
    auto second = host->attach_verified_account(
        lease(*clocks, {.serial = static_cast<std::uint64_t>(static_cast<std::int64_t>(first->serial()) + c.serial_step)}));
    if (c.replaces) {
      ASSERT_TRUE(second.ok()) << second.error().text();
      EXPECT_TRUE(peer->terminated()) << "the chat session was not ended";
      EXPECT_FALSE(session()) << "the selection survived";
      EXPECT_EQ(projection_error(), kSignIn);
      auto again = select();
      ASSERT_TRUE(again.ok()) << again.error().text();
      EXPECT_NE(again.value().generation, before.value().generation) << "the new attachment kept the generation";
    } else {
      ASSERT_FALSE(second.ok());
      EXPECT_EQ(second.error().message, kSignIn);
      EXPECT_FALSE(peer->terminated()) << "a refused lease ended the chat session";
      auto after = host->projection();
      ASSERT_TRUE(after.ok()) << "a refused lease disturbed the selection";
      EXPECT_EQ(after.value().generation, before.value().generation);
    }
    // Lets the next case start with nothing attached instead of replacing this attachment.
    host->invalidate();
  }
}

TEST_F(Host, RefusesLeasesThatCannotBeAttached) {
  auto ended = std::make_shared<cloud::AuthLifetime>();
  ended->invalidate();
  auto crowded = std::make_shared<cloud::AuthLifetime>();
  // Keeps the targets alive, since a lifetime holds them weakly.
  std::vector<std::shared_ptr<cloud::AuthRevocationTarget>> others;
  struct Other final : cloud::AuthRevocationTarget {
    void revoke() noexcept override {}
  };
  // Uses up every place, so the host's own revoker cannot be added and the attachment has to fail
  // as a whole.
  for (std::size_t i = 0; i < cloud::kMaxRevocationTargets; ++i) {
    others.push_back(std::make_shared<Other>());
    ASSERT_TRUE(crowded->attach(others.back()).ok());
  }
  struct Case {
    const char* name;
    LeaseOf spec;
    // Looked for as part of the text. The crowded lifetime has its own message because that
    // refusal is not about the sign-in.
    std::string error;
  };
  const std::vector<Case> cases = {
      {"no binding", {.binding = nullptr}, kSignIn},
      {"expired at this very instant", {.left = milliseconds(0)}, kSignIn},
      {"its lifetime ended", {.lifetime = ended}, kSignIn},
      {"its lifetime holds eight targets", {.lifetime = crowded}, "Native account lifetimes"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto attached = host->attach_verified_account(lease(*clocks, c.spec));
    ASSERT_FALSE(attached.ok());
    EXPECT_NE(attached.error().text().find(c.error), std::string::npos) << attached.error().text();
    // The local variable `attached` hides the method of that name, hence `this->`.
    EXPECT_FALSE(this->attached()) << "something was attached";
  }
}

// An attachment lasts until its lease ends or for 600 s, whichever is sooner: two hours are cut to
// 600 s, and 90 s stay 90 s.
TEST_F(Host, EndsAnAttachmentAtItsDeadlineOfAtMostTenMinutes) {
  struct Case {
    const char* name;
    milliseconds lease_left;
    milliseconds lasts;
  };
  for (const auto& c : {Case{"a long lease", hours(2), seconds(600)}, Case{"a short lease", seconds(90), seconds(90)}}) {
    SCOPED_TRACE(c.name);
    auto under = fresh_lease({.left = c.lease_left});
    // Attaching changes the task's next wake. Moving the clocks before it has parked on the new
    // one could pass the deadline unseen.
    settled([&] { ASSERT_TRUE(host->attach_verified_account(under).ok()); });
    // The directory's own end comes first for the long lease: the peers are
    // suspended then and nothing is cleared.
    std::shared_ptr<trust::peer::Shared> peer;
    settled([&] { peer = selected_with_peer(119'000); });
    ASSERT_TRUE(peer);
    const auto slot = session();
    ASSERT_TRUE(slot);
    milliseconds left = c.lasts;
    // Only the long lease outlives the 119 s directory, and it then has 481 s left. The short one
    // ends first, so its task wakes once.
    if (c.lasts > seconds(119)) {
      EXPECT_TRUE(pass(seconds(119)));
      EXPECT_TRUE(peer->terminated()) << "the peers of a lapsed directory were not suspended";
      // The first peer is gone, so a second one on the same slot shows that the session itself is
      // still there and can witness the real end.
      peer = peer_on(*slot);
      ASSERT_TRUE(peer) << "a lapsed directory ended the chat session";
      left -= seconds(119);
    }
    // One millisecond short of the deadline nothing may wake; the next millisecond must end both
    // the peer and the session.
    EXPECT_FALSE(pass(left - milliseconds(1))) << "woke before the deadline";
    EXPECT_FALSE(peer->terminated()) << "cleared before the deadline";
    EXPECT_TRUE(pass(milliseconds(1)));
    EXPECT_TRUE(peer->terminated()) << "not cleared at the deadline";
    EXPECT_FALSE(peer_on(*slot)) << "the chat session outlived the attachment";
    EXPECT_FALSE(attached());
  }
}

// The chat session keeps an end of its own in wall time, which must be the capped one and not the
// lease's.
TEST_F(Host, TheChatSessionIsToldTheCappedEndOfTheAttachment) {
  struct Case {
    const char* name;
    milliseconds lease_left;
    std::int64_t lasts_ms;
  };
  for (const auto& c : {Case{"a long lease", hours(2), 600'000}, Case{"a short lease", seconds(90), 90'000}}) {
    SCOPED_TRACE(c.name);
    clocks->shift_ms = 0;
    auto under = fresh_lease({.left = c.lease_left});
    ASSERT_TRUE(host->attach_verified_account(under).ok());
    // Later wall readings do not move the end the attachment was given.
    clocks->waits->advance(seconds(5));
    ASSERT_TRUE(select().ok());
    const auto slot = session();
    ASSERT_TRUE(slot);
    // Only the wall clock moves: the chat session's own end is what ends it.
    clocks->shift_ms = c.lasts_ms - 5'000 - 1;
    // Used as a probe: it succeeds only while the session is live.
    EXPECT_TRUE(host->chat()->suspend_peers(*slot).ok()) << "the chat session ended early";
    clocks->shift_ms = c.lasts_ms - 5'000;
    EXPECT_FALSE(host->chat()->suspend_peers(*slot).ok()) << "the chat session ran past the attachment";
    clocks->shift_ms = 0;
    host->invalidate();
  }
}

// The checks follow directly with no handshake, because this path does not go through the expiry
// task.
TEST_F(Host, TheEndOfTheSignedInLifetimeClearsAtOnce) {
  auto lifetime = std::make_shared<cloud::AuthLifetime>();
  auto under = fresh_lease({.lifetime = lifetime});
  ASSERT_TRUE(host->attach_verified_account(under).ok());
  auto peer = selected_with_peer();
  ASSERT_TRUE(peer);

  // No clock moves: the revoker runs on the thread that ends the lifetime.
  lifetime->invalidate();
  EXPECT_TRUE(peer->terminated());
  EXPECT_FALSE(session());
  EXPECT_EQ(projection_error(), kSignIn);
  EXPECT_FALSE(attached());
}

TEST_F(Host, AnEarlierLifetimeEndingLeavesALaterAttachmentAlone) {
  auto earlier = std::make_shared<cloud::AuthLifetime>();
  ASSERT_TRUE(host->attach_verified_account(fresh_lease({.lifetime = earlier})).ok());
  // This replaces the first attachment, so the first lifetime's end no longer concerns what is
  // attached.
  ASSERT_TRUE(host->attach_verified_account(fresh_lease()).ok());
  auto peer = selected_with_peer();
  ASSERT_TRUE(peer);
  earlier->invalidate();
  EXPECT_FALSE(peer->terminated());
  EXPECT_TRUE(host->projection().ok());
}

// The attachment outlasts the 60 s directory here. Its lapse ends the peers and the projection but
// keeps the session, until another selection brings a directory that holds.
TEST_F(Host, ALapsedDirectorySuspendsThePeersOnceUntilTheNextCommit) {
  auto under = fresh_lease();
  settled([&] { ASSERT_TRUE(host->attach_verified_account(under).ok()); });
  std::shared_ptr<trust::peer::Shared> peer;
  settled([&] { peer = selected_with_peer(60'000); });
  ASSERT_TRUE(peer);
  const auto slot = session();
  ASSERT_TRUE(slot);
  EXPECT_FALSE(pass(milliseconds(59'999)));
  EXPECT_FALSE(peer->terminated()) << "suspended while the directory held";
  EXPECT_TRUE(pass(milliseconds(1)));
  EXPECT_TRUE(peer->terminated()) << "the peers were not suspended";
  EXPECT_EQ(projection_error(), kSignIn);
  // Joins after the suspension, so it would be ended if the same lapse were acted on twice.
  auto later = peer_on(*slot);
  ASSERT_TRUE(later) << "a lapsed directory alone must not clear";

  // A later wake, as the task's own: nothing more.
  host->expire_membership();
  EXPECT_FALSE(later->terminated()) << "suspended twice";

  // The new directory has a new end, so the task has to look again before the test goes on.
  settled([&] { ASSERT_TRUE(select().ok()); });
  EXPECT_TRUE(host->projection().ok()) << "the next commit left the selection suspended";
}

// With no deadline to wait for, the wait is still limited to 600 s. The second round shows that
// the task parks again after an idle wake.
TEST_F(Host, WithNothingAttachedTheExpiryTaskWakesEveryTenMinutesAndChangesNothing) {
  EXPECT_FALSE(pass(seconds(600) - milliseconds(1)));
  EXPECT_TRUE(pass(milliseconds(1)));
  EXPECT_TRUE(pass(seconds(600)));
  EXPECT_FALSE(attached());
}

TEST_F(Host, ProjectionListsTheActiveMembersInDirectoryOrder) {
  auto under = fresh_lease();
  EXPECT_EQ(projection_error(), kSignIn) << "nothing attached";
  ASSERT_TRUE(host->attach_verified_account(under).ok());
  // An attachment alone gives no projection; a company must be selected too.
  EXPECT_EQ(projection_error(), kSignIn) << "nothing selected";
  auto receipt = select();
  ASSERT_TRUE(receipt.ok()) << receipt.error().text();

  auto p = host->projection();
  ASSERT_TRUE(p.ok()) << p.error().text();
  std::vector<std::pair<std::string, trust::MemberRole>> people;
  for (const auto& person : p.value().people) people.emplace_back(person.name, person.role);
  const std::vector<std::pair<std::string, trust::MemberRole>> expected = {
      {"Olu", trust::MemberRole::owner}, {"Ada", trust::MemberRole::admin}, {"Bo", trust::MemberRole::member}};
  EXPECT_EQ(people, expected);
  // The signed-in user is listed among the people like any other member.
  EXPECT_EQ(p.value().people[1].user, id(kUser));
  // No peer was put on the session.
  EXPECT_TRUE(p.value().peers.empty());
  EXPECT_EQ(p.value().company, id(kCompany));
  EXPECT_EQ(p.value().user, id(kUser));
  EXPECT_EQ(p.value().generation, receipt.value().generation);
}

TEST_F(Host, DroppingTheLastReferenceClearsEverything) {
  auto under = fresh_lease();
  // Parked, the expiry task holds no reference of its own.
  settled([&] { ASSERT_TRUE(host->attach_verified_account(under).ok()); });
  std::shared_ptr<trust::peer::Shared> peer;
  settled([&] { peer = selected_with_peer(); });
  ASSERT_TRUE(peer);
  // The chat is still referenced here after the host has gone, so the peer's end comes from the
  // host's destruction and not from the chat's.
  auto chat = host->chat();
  std::weak_ptr<CompanyHost> weak = host;
  host.reset();
  EXPECT_TRUE(weak.expired()) << "something outside the owner kept the host alive";
  EXPECT_TRUE(peer->terminated()) << "the chat session outlived the host";
  // The lifetime held the revoker weakly: ending it now reaches nothing.
  under->lifetime()->invalidate();
}

}  // namespace
}  // namespace velmar::company_host::test
