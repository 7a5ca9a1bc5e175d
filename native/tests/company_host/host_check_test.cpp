/*
 * Runs captured checks against a live host and watches what a failed authorization does to the
 * chat session. A test selects the team, captures a check, then switches the loader's answer,
 * moves the clock or commits again, and looks at the error, the peer and the projection. The
 * loader reads its switch at each call, so a selection made with a good credential can meet a bad
 * or stalled one later. Where a load is held, authorization runs on a second thread, as the test
 * thread must move the clock meanwhile.
 */
#include "company_host/host_check.hpp"

#include <gtest/gtest.h>

#include <future>
#include <optional>
#include <string>

#include "company_host/host_fixture.hpp"

namespace velmar::company_host::test {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

// What the selection's credential loader answers from now on.
enum class Loads { stored, other_sign_in, held };

class Checks : public HostFixture {
 protected:
  void SetUp() override {
    HostFixture::SetUp();
    ASSERT_TRUE(host->attach_verified_account(fresh_lease()).ok());
  }
  // Selects the team with a loader the test switches.
  void select_switchable(std::uint64_t ahead_ms = 60'000) {
    serve_directory(kCompany, ahead_ms);
    auto receipt = waited(host->select(id(kCompany), keys(), switchable()));
    ASSERT_TRUE(receipt.ok()) << receipt.error().text();
    auto slot = session();
    ASSERT_TRUE(slot);
    peer = peer_on(*slot);
    ASSERT_TRUE(peer);
  }
  company_directory::LoadCredential switchable() {
    // Built once, the held load shares its gate and start counter with `held`; the other two
    // answers leave that count alone.
    return [this, hold = held.load(binding_of(kUser))] {
      switch (loads.load()) {
        case Loads::other_sign_in:
          return give_credential(binding_of(kUser, "secret-two"));
        case Loads::held:
          return hold();
        case Loads::stored:
          break;
      }
      return give_credential(binding_of(kUser));
    };
  }
  std::optional<Result<Ok, NativeError>> authorize(const HostCheck& check) {
    return velmar::test::run_task<Result<Ok, NativeError>>([&] { return check.authorize(); }, seconds(20));
  }

  // Atomic because the host may call the loader on a runtime thread while the test thread switches
  // it.
  std::atomic<Loads> loads{Loads::stored};
  std::shared_ptr<trust::peer::Shared> peer;
};

TEST_F(Checks, AFailedAuthorizationSuspendsThePeersOfTheCapturedSelection) {
  struct Case {
    const char* name;
    Loads loads;
    milliseconds passing;  // of the clocks, once the check waits on its load
    std::string error;
  };
  const std::vector<Case> cases = {
      {"the stored credential belongs to another sign-in", Loads::other_sign_in, milliseconds(0), kSignIn},
      {"the check runs out of its five seconds", Loads::held, seconds(5), kUnavailable},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    loads = Loads::stored;
    select_switchable();
    auto captured = host->capture_current();
    ASSERT_TRUE(captured.ok()) << captured.error().text();
    loads = c.loads;
    std::optional<Result<Ok, NativeError>> answer;
    // Declared after `captured` and `answer`: if an assertion leaves the test early, the future's
    // destructor waits for the thread before the two objects it refers to are destroyed.
    auto running = std::async(std::launch::async, [&] { answer = authorize(captured.value()); });
    if (c.passing.count()) {
      // Waiting for the load first makes the five seconds pass while the check is stuck on it, not
      // before it begins.
      ASSERT_TRUE(held.started(1));
      clocks->waits->advance(c.passing);
    }
    ASSERT_EQ(running.wait_for(seconds(20)), std::future_status::ready);
    running.get();
    ASSERT_TRUE(answer);
    ASSERT_FALSE(answer->ok()) << "the failed authorization was accepted";
    EXPECT_EQ(answer->error().message, c.error);
    EXPECT_TRUE(peer->terminated()) << "the peers were not suspended";
    EXPECT_FALSE(captured.value().check().ok()) << "a suspended selection still passes its check";
    EXPECT_EQ(projection_error(), kSignIn);
    // The peers are gone but the slot is still known: the session accepts another suspend under
    // the same id.
    EXPECT_TRUE(host->chat()->suspend_peers(captured.value().session_id()).ok()) << "the chat session was ended";
  }
}

TEST_F(Checks, AuthorizeSucceedsForTheCurrentSelectionAndACheckOfAnEarlierCommitSuspendsNothing) {
  select_switchable();
  auto earlier = host->capture_current();
  ASSERT_TRUE(earlier.ok());
  auto fine = authorize(earlier.value());
  ASSERT_TRUE(fine && fine->ok()) << fine->error().text();
  EXPECT_FALSE(peer->terminated());

  auto first_peer = peer;
  // Commits a second selection and points `peer` at its session. `earlier` still belongs to the
  // first commit, so its failure must leave this new peer and the projection alone.
  select_switchable();
  loads = Loads::other_sign_in;
  auto stale = authorize(earlier.value());
  ASSERT_TRUE(stale);
  ASSERT_FALSE(stale->ok());
  EXPECT_EQ(stale->error().message, kSignIn);
  EXPECT_FALSE(peer->terminated()) << "a stale check suspended the newer selection";
  EXPECT_TRUE(host->projection().ok());
}

TEST_F(Checks, ADirectoryLapsingWhileAuthorizingFailsAtTheNextLookAndSuspends) {
  select_switchable(3'000);
  auto captured = host->capture_current();
  ASSERT_TRUE(captured.ok());
  loads = Loads::held;
  std::optional<Result<Ok, NativeError>> answer;
  auto running = std::async(std::launch::async, [&] { answer = authorize(captured.value()); });
  ASSERT_TRUE(held.started(1));
  // The directory ends 3,000 ms after it was served and the clock moves exactly that far, two
  // seconds short of the five-second limit. The load stays held, so the lapse is what ends the
  // authorization.
  clocks->waits->advance(seconds(3));
  ASSERT_EQ(running.wait_for(seconds(20)), std::future_status::ready);
  running.get();
  ASSERT_TRUE(answer);
  ASSERT_FALSE(answer->ok());
  EXPECT_EQ(answer->error().message, kSignIn) << "the lapse was taken for the time limit";
  EXPECT_TRUE(peer->terminated());
}

TEST_F(Checks, AThirdLiveCheckIsBusyAndAFailedCaptureReachesTheReceiptAsItIs) {
  select_switchable();
  auto one = host->capture_current();
  auto two = host->capture_current();
  ASSERT_TRUE(one.ok() && two.ok());
  // Two live checks are the limit; the one session() took during selection was released when that
  // call returned.
  auto third = host->capture_current();
  ASSERT_FALSE(third.ok());
  EXPECT_EQ(third.error().code, NativeError::Code::Busy);
  EXPECT_NE(third.error().text().find("Chat authorization"), std::string::npos) << third.error().text();

  const CompanyReceipt receipt{one.value().company(), one.value().generation()};
  auto confirmed = velmar::test::run_task<Result<Ok, NativeError>>(
      [&] { return CompanyHost::check_receipt(receipt, std::move(third)); }, seconds(20));
  ASSERT_TRUE(confirmed);
  ASSERT_FALSE(confirmed->ok());
  EXPECT_EQ(confirmed->error().code, NativeError::Code::Busy);
  EXPECT_FALSE(peer->terminated()) << "a failed capture touched the chat session";

  // Overwriting the result destroys the check inside it, and that gives its permit back.
  two = fail(company::sign_in_again());
  auto freed = host->capture_current();
  ASSERT_TRUE(freed.ok()) << "a released check kept its permit";
  // The generation matches and the company does not, so the company alone must cause the refusal.
  const CompanyReceipt foreign{id(kOtherCompany), one.value().generation()};
  auto refused = velmar::test::run_task<Result<Ok, NativeError>>(
      [&] { return CompanyHost::check_receipt(foreign, std::move(freed)); }, seconds(20));
  ASSERT_TRUE(refused);
  ASSERT_FALSE(refused->ok());
  EXPECT_EQ(refused->error().message, kSignIn);
}

TEST_F(Checks, EveryCheckFailsOnceTheHostIsGone) {
  select_switchable();
  auto captured = host->capture_current();
  ASSERT_TRUE(captured.ok());
  // The captured check outlives the host, and both check() and authorize() must then answer with
  // an error.
  host.reset();
  EXPECT_EQ(captured.value().check().error().message, kSignIn);
  auto answer = authorize(captured.value());
  ASSERT_TRUE(answer && !answer->ok());
  EXPECT_EQ(answer->error().message, kSignIn);
}

}  // namespace
}  // namespace velmar::company_host::test
