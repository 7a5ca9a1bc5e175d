/*
 * Follows selection jobs from select() through the wait to the committed projection and chat
 * session. Tests hold the credential load to freeze a job midway, then replace it, drop it, attach
 * another lease or advance the clock. A waiter sees kSignIn for a job that was replaced, outdated
 * or failed, and kUnavailable for one that crashed or ran out of time. Loads from `held` share one
 * counter and one release, and that release stays in force for the rest of the test.
 */
#include "company_host/company_job.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "company_host/host_fixture.hpp"

namespace velmar::company_host::test {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

class Selection : public HostFixture {
 protected:
  void SetUp() override {
    HostFixture::SetUp();
    under = fresh_lease();
    ASSERT_TRUE(host->attach_verified_account(under).ok());
  }
  // A job whose first credential load waits for `held`.
  Result<CompanyJob, NativeError> held_select(const char* company = kCompany) {
    return host->select(id(company), keys(company), held.load(binding_of(kUser)));
  }

  // Kept so that a test can attach the very same lease a second time.
  std::shared_ptr<const cloud::TokenLease> under;
};

TEST_F(Selection, SelectBeforeAnyAttachmentIsRefusedAndTakesNoSlot) {
  // Undoes the attachment made in SetUp. Two jobs may be in flight at once, so if refusals kept
  // their permits the third round would answer Busy instead of kSignIn.
  host->invalidate();
  for (int i = 0; i < 3; ++i) {
    auto job = host->select(id(kCompany), keys(), stored());
    ASSERT_FALSE(job.ok());
    EXPECT_EQ(job.error().message, kSignIn) << "a refused select kept its gate permit";
  }
}

TEST_F(Selection, ANewerSelectCancelsTheRunningOneAndAThirdIsBusy) {
  auto first = held_select();
  ASSERT_TRUE(first.ok());
  auto second = held_select();
  ASSERT_TRUE(second.ok());
  EXPECT_TRUE(first.value().flag()->cancelled) << "the replaced job was not cancelled";
  EXPECT_FALSE(second.value().flag()->cancelled);
  // Both loads have begun and neither can finish, so both places are taken when the third select
  // comes; cancelling the first job has not freed its place.
  ASSERT_TRUE(held.started(2));

  auto third = held_select();
  ASSERT_FALSE(third.ok()) << "a third job ran beside two";
  EXPECT_EQ(third.error().code, NativeError::Code::Busy);
  EXPECT_NE(third.error().text().find("Company selection"), std::string::npos) << third.error().text();

  // The loads are still held here: cancellation alone must end this wait.
  auto replaced = waited(std::move(first));
  ASSERT_FALSE(replaced.ok());
  EXPECT_EQ(replaced.error().message, kSignIn);
  // The replaced job may fetch first; it gets a directory too.
  server().script({directory_reply(), directory_reply()});
  held.release();
  auto latest = waited(std::move(second));
  ASSERT_TRUE(latest.ok()) << latest.error().text();
  EXPECT_EQ(latest.value().company, id(kCompany));
}

// Every account request clears the host and attaches its lease again, often
// the same cached lease: each attachment must be able to install anew.
TEST_F(Selection, TheSameLeaseAttachedAgainAfterAClearSelectsAgain) {
  for (int round = 0; round < 3; ++round) {
    auto got = select();
    ASSERT_TRUE(got.ok()) << "round " << round << ": " << got.error().message;
    EXPECT_EQ(got->company, id(kCompany));
    ASSERT_TRUE(session().has_value()) << "round " << round;
    host->invalidate();
    EXPECT_FALSE(session().has_value());
    ASSERT_TRUE(host->attach_verified_account(under).ok()) << "round " << round;
  }
  // While attached, the same lease is still no newer one.
  ASSERT_TRUE(select().ok());
  // `under` carries the serial already attached; in the rounds above it was accepted again only
  // because invalidate() came first.
  EXPECT_EQ(host->attach_verified_account(under).error().message, kSignIn);
  EXPECT_TRUE(session().has_value()) << "a refused attachment cleared the selection";
}

TEST_F(Selection, AJobFromBeforeANewerAttachmentFails) {
  auto job = held_select();
  ASSERT_TRUE(job.ok());
  ASSERT_TRUE(held.started(1));
  ASSERT_TRUE(host->attach_verified_account(fresh_lease()).ok());
  // With a directory ready and the load released, the job lacks nothing but a current attachment.
  serve_directory();
  held.release();
  auto stale = waited(std::move(job));
  ASSERT_FALSE(stale.ok());
  EXPECT_EQ(stale.error().message, kSignIn);
  EXPECT_FALSE(session()) << "the stale job's selection was committed";
}

TEST_F(Selection, CommitsInstallSwitchAndRefreshAndRefuseOtherKeysForTheSameCompany) {
  // The ledger approves the device in the other company too.
  approve_in(*ledger, *identity, kOtherCompany, clocks->wall_ms() - 1'000, clocks->wall_ms() + kDay);
  // A second identity of the same user with its own approving ledger: these keys are approved in
  // their own right and are refused only because they differ from those already selected.
  auto other_device = device_of(kUser);
  auto other_keys = CompanyKeys::verified_native(
      Environment::production, id(kCompany), other_device,
      approving_ledger(*other_device, clocks->wall_ms() - 1'000, clocks->wall_ms() + kDay));
  struct Case {
    const char* name;
    const char* company;
    std::optional<CompanyKeys> keys;
    bool commits;
  };
  // Order matters, as each case starts from the selection the one before left. The last needs
  // kCompany to be current, since it offers other keys for the same company.
  const std::vector<Case> cases = {
      {"the first selection installs", kCompany, std::nullopt, true},
      {"the same company and keys refresh", kCompany, std::nullopt, true},
      {"another company switches", kOtherCompany, std::nullopt, true},
      {"back to the first company", kCompany, std::nullopt, true},
      {"the same company with other keys", kCompany, other_keys, false},
  };
  std::optional<CompanyReceipt> last;
  std::optional<Uuid> slot;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Joined to the earlier slot before the new select, so its fate shows whether that slot's
    // peers were ended. The first case has no slot and so no peer.
    auto peer = slot ? peer_on(*slot) : nullptr;
    auto receipt = select(c.company, 60'000, c.keys);
    if (c.commits) {
      ASSERT_TRUE(receipt.ok()) << receipt.error().text();
      EXPECT_EQ(receipt.value().company, id(c.company));
      if (last) {
        EXPECT_NE(receipt.value().generation, last->generation) << "a commit kept the generation";
      }
      auto now = session();
      ASSERT_TRUE(now);
      if (slot) {
        EXPECT_NE(*now, *slot) << "the chat session kept its slot";
      }
      if (peer) {
        EXPECT_TRUE(peer->terminated()) << "the earlier slot's peers outlived it";
      }
      auto p = host->projection();
      ASSERT_TRUE(p.ok());
      EXPECT_EQ(p.value().company, id(c.company));
      EXPECT_EQ(p.value().generation, receipt.value().generation);
      // Updated only by commits, so the refused case is compared with the last commit.
      last = receipt.value();
      slot = now;
    } else {
      ASSERT_FALSE(receipt.ok());
      EXPECT_EQ(receipt.error().message, kSignIn);
      EXPECT_EQ(session(), slot) << "a refused commit changed the chat session";
      auto p = host->projection();
      ASSERT_TRUE(p.ok()) << "a refused commit lost the selection";
      EXPECT_EQ(p.value().generation, last->generation);
      EXPECT_FALSE(peer->terminated());
    }
  }
}

TEST_F(Selection, AJobStillRunningAfterFiveSecondsIsUnavailable) {
  struct Case {
    const char* name;
    milliseconds ran;
    bool commits;
  };
  // 4,999 ms must still commit and 5,000 ms must not: the limit itself counts as too late.
  for (const auto& c : {Case{"just inside", seconds(5) - milliseconds(1), true}, Case{"at five seconds", seconds(5), false}}) {
    SCOPED_TRACE(c.name);
    // Each case needs its own gate, closed and with its count at zero; `held` would stay open once
    // released.
    HeldLoads gate;
    auto job = host->select(id(kCompany), keys(), gate.load(binding_of(kUser)));
    ASSERT_TRUE(job.ok());
    ASSERT_TRUE(gate.started(1));
    clocks->waits->advance(c.ran);
    serve_directory();
    if (c.commits) gate.release();
    auto outcome = waited(std::move(job));
    // Lets the load left parked in the timed-out case run to its end.
    gate.release();
    if (c.commits) {
      EXPECT_TRUE(outcome.ok()) << outcome.error().text();
    } else {
      ASSERT_FALSE(outcome.ok());
      EXPECT_EQ(outcome.error().message, kUnavailable);
    }
  }
}

TEST_F(Selection, AFailingJobGivesItsWaiterSignInAgain) {
  // The server fails; the client's own unavailable error is not passed on.
  server().script({velmar::test::http_reply(503)});
  auto failed = waited(host->select(id(kCompany), keys(), stored()));
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error().message, kSignIn);
  EXPECT_FALSE(session());
}

TEST_F(Selection, AJobThatCrashesIsUnavailable) {
  // With no co_await or co_return in its body this lambda is a plain function, so the exception
  // leaves the call itself rather than the awaiting of its result.
  company_directory::LoadCredential throwing = []() -> boost::asio::awaitable<Result<NativeSessionCredential, NativeError>> {
    throw std::runtime_error("the credential store fell over");
  };
  serve_directory();
  auto crashed = waited(host->select(id(kCompany), keys(), throwing));
  ASSERT_FALSE(crashed.ok());
  EXPECT_EQ(crashed.error().message, kUnavailable);
  EXPECT_FALSE(session());
}

TEST_F(Selection, DroppingAnUnfinishedJobCancelsItAndADoneOneChangesNothing) {
  {
    std::optional<Result<CompanyJob, NativeError>> dropped(held_select());
    ASSERT_TRUE(dropped->ok());
    // Taken out first, because it is read after the handle is gone.
    auto flag = dropped->value().flag();
    dropped.reset();
    EXPECT_TRUE(flag->cancelled) << "dropping the handle left the job running";
  }
  // The dropped job may fetch first; it gets a directory too.
  server().script({directory_reply(), directory_reply()});
  held.release();
  // waited() consumes the handle, so it is already destroyed when the projection is read; that
  // must not undo a finished job's commit.
  auto done = waited(host->select(id(kCompany), keys(), stored()));
  ASSERT_TRUE(done.ok()) << done.error().text();
  auto p = host->projection();
  ASSERT_TRUE(p.ok()) << "dropping the waited handle undid the selection";
  EXPECT_EQ(p.value().generation, done.value().generation);
}

}  // namespace
}  // namespace velmar::company_host::test
