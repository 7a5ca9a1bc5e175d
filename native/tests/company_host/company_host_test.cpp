#include "company_host/company_host.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>

#include "company_host/host_kit.hpp"

namespace velmar::company_host::test {
namespace {

using std::chrono::hours;
using std::chrono::milliseconds;
using std::chrono::seconds;

const ChatSessionId kSession = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
const std::vector<MemberText> kTeam = {{kOwner, "owner", "active", "Olu"},
                                       {kUser, "admin", "active", "Ada"},
                                       {kPeer, "member", "active", "Bo"}};

class Host : public ::testing::Test {
 protected:
  void SetUp() override {
    host = CompanyHost::create(nullptr, chat, host_clocks(clocks));
    ASSERT_TRUE(clocks->waits->wait_parked(1)) << "the expiry task never started waiting";
  }

  // Runs `step`, which changes what the expiry task must wait for, and waits
  // until the task has looked at the outcome and parked again.
  void settled(const std::function<void()>& step) {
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
    const bool woke = clocks->waits->advance(by).ended > 0;
    if (woke) {
      EXPECT_TRUE(clocks->waits->wait_parked(parked + 1)) << "the expiry task did not act";
    }
    return woke;
  }

  // Attaches `under` and commits a selection of the team's directory.
  JobTicket select(const std::shared_ptr<const cloud::TokenLease>& under, std::uint64_t ahead_ms = 60'000) {
    auto job = host->open_job();
    EXPECT_TRUE(job.ok());
    auto committed = host->commit(job.value(), directory(clocks, under, kTeam, ahead_ms), CompanyKeys{}, nullptr,
                                  [](ChatSessionControl&, std::uint64_t) -> Result<ChatSessionId, NativeError> { return kSession; });
    EXPECT_TRUE(committed.ok()) << committed.error().text();
    return job.value();
  }
  Uuid generation() {
    auto job = host->open_job();
    return job.ok() ? job.value().generation : Uuid{};
  }
  std::optional<std::string> projection_error() {
    auto p = host->projection();
    if (p.ok()) return std::nullopt;
    return p.error().message;
  }

  std::shared_ptr<TestClocks> clocks = std::make_shared<TestClocks>();
  std::shared_ptr<CountingChat> chat = std::make_shared<CountingChat>();
  std::shared_ptr<CompanyHost> host;
};

TEST_F(Host, AttachmentIsReplacedOnlyByAStrictlyNewerLease) {
  struct Case {
    const char* name;
    std::uint64_t serial;
    bool replaces;
  };
  for (const auto& c : {Case{"the same serial", 7, false}, Case{"an older one", 6, false}, Case{"a newer one", 8, true}}) {
    SCOPED_TRACE(c.name);
    auto first = lease(*clocks, {.serial = 7});
    ASSERT_TRUE(host->attach_verified_account(first).ok());
    select(first);
    auto running = host->open_job();
    ASSERT_TRUE(running.ok());
    const auto before = running.value().generation;
    const int invalidated = chat->invalidated;

    auto second = host->attach_verified_account(lease(*clocks, {.serial = c.serial}));
    if (c.replaces) {
      ASSERT_TRUE(second.ok()) << second.error().text();
      EXPECT_TRUE(running.value().flag->cancelled) << "the running job was not cancelled";
      EXPECT_EQ(chat->invalidated, invalidated + 1) << "the chat session was not ended";
      EXPECT_EQ(projection_error(), kSignIn) << "the selection survived";
      EXPECT_NE(generation(), before);
    } else {
      ASSERT_FALSE(second.ok());
      EXPECT_EQ(second.error().message, kSignIn);
      EXPECT_FALSE(running.value().flag->cancelled);
      EXPECT_EQ(chat->invalidated, invalidated);
      EXPECT_TRUE(host->projection().ok()) << "a refused lease disturbed the selection";
      EXPECT_EQ(generation(), before);
    }
    host->invalidate();
  }
}

TEST_F(Host, RefusesLeasesThatCannotBeAttached) {
  auto ended = std::make_shared<cloud::AuthLifetime>();
  ended->invalidate();
  auto crowded = std::make_shared<cloud::AuthLifetime>();
  std::vector<std::shared_ptr<cloud::AuthRevocationTarget>> others;
  struct Other final : cloud::AuthRevocationTarget {
    void revoke() noexcept override {}
  };
  for (std::size_t i = 0; i < cloud::kMaxRevocationTargets; ++i) {
    others.push_back(std::make_shared<Other>());
    ASSERT_TRUE(crowded->attach(others.back()).ok());
  }
  struct Case {
    const char* name;
    LeaseOf spec;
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
    EXPECT_FALSE(host->open_job().ok()) << "something was attached";
  }
}

TEST_F(Host, EndsAnAttachmentAtItsDeadlineOfAtMostTenMinutes) {
  struct Case {
    const char* name;
    milliseconds lease_left;
    milliseconds lasts;
  };
  for (const auto& c : {Case{"a long lease", hours(2), seconds(600)}, Case{"a short lease", seconds(90), seconds(90)}}) {
    SCOPED_TRACE(c.name);
    auto under = lease(*clocks, {.left = c.lease_left});
    settled([&] { ASSERT_TRUE(host->attach_verified_account(under).ok()); });
    // The directory's own end comes first for the long lease: the peers are
    // suspended then and nothing is cleared.
    settled([&] { select(under, 119'000); });
    const int invalidated = chat->invalidated;
    milliseconds left = c.lasts;
    if (c.lasts > seconds(119)) {
      EXPECT_TRUE(pass(seconds(119)));
      EXPECT_EQ(chat->suspensions().size(), 1u);
      left -= seconds(119);
    }
    EXPECT_FALSE(pass(left - milliseconds(1))) << "woke before the deadline";
    EXPECT_EQ(chat->invalidated, invalidated) << "cleared before the deadline";
    EXPECT_TRUE(host->open_job().ok());
    EXPECT_TRUE(pass(milliseconds(1)));
    EXPECT_EQ(chat->invalidated, invalidated + 1) << "not cleared at the deadline";
    EXPECT_FALSE(host->open_job().ok());
    chat->suspended.clear();
  }
}

TEST_F(Host, TheChatSessionIsToldTheCappedEndOfTheAttachment) {
  struct Case {
    const char* name;
    milliseconds lease_left;
    std::uint64_t lasts_ms;
  };
  for (const auto& c : {Case{"a long lease", hours(2), 600'000}, Case{"a short lease", seconds(90), 90'000}}) {
    SCOPED_TRACE(c.name);
    const auto attached_at = clocks->wall_ms();
    auto under = lease(*clocks, {.left = c.lease_left});
    ASSERT_TRUE(host->attach_verified_account(under).ok());
    // Later wall readings do not move the end the attachment was given.
    clocks->waits->advance(seconds(5));
    auto job = host->open_job();
    ASSERT_TRUE(job.ok());
    std::uint64_t told = 0;
    ASSERT_TRUE(host->commit(job.value(), directory(clocks, under, kTeam), CompanyKeys{}, nullptr,
                             [&](ChatSessionControl&, std::uint64_t expires_at_ms) -> Result<ChatSessionId, NativeError> {
                               told = expires_at_ms;
                               return kSession;
                             })
                    .ok());
    EXPECT_EQ(told, attached_at + c.lasts_ms);
    host->invalidate();
  }
}

TEST_F(Host, TheEndOfTheSignedInLifetimeClearsAtOnce) {
  auto lifetime = std::make_shared<cloud::AuthLifetime>();
  auto under = lease(*clocks, {.lifetime = lifetime});
  ASSERT_TRUE(host->attach_verified_account(under).ok());
  select(under);
  auto running = host->open_job();
  ASSERT_TRUE(running.ok());
  const int invalidated = chat->invalidated;

  // No clock moves: the revoker runs on the thread that ends the lifetime.
  lifetime->invalidate();
  EXPECT_EQ(chat->invalidated, invalidated + 1);
  EXPECT_TRUE(running.value().flag->cancelled);
  EXPECT_EQ(projection_error(), kSignIn);
  EXPECT_FALSE(host->open_job().ok());
}

TEST_F(Host, AnEarlierLifetimeEndingLeavesALaterAttachmentAlone) {
  auto earlier = std::make_shared<cloud::AuthLifetime>();
  ASSERT_TRUE(host->attach_verified_account(lease(*clocks, {.serial = 1, .lifetime = earlier})).ok());
  auto later = lease(*clocks, {.serial = 2});
  ASSERT_TRUE(host->attach_verified_account(later).ok());
  select(later);
  const int invalidated = chat->invalidated;
  earlier->invalidate();
  EXPECT_EQ(chat->invalidated, invalidated);
  EXPECT_TRUE(host->projection().ok());
}

TEST_F(Host, ALapsedDirectorySuspendsThePeersOnceUntilTheNextCommit) {
  auto under = lease(*clocks);
  settled([&] { ASSERT_TRUE(host->attach_verified_account(under).ok()); });
  settled([&] { select(under, 60'000); });
  EXPECT_FALSE(pass(milliseconds(59'999)));
  EXPECT_TRUE(chat->suspensions().empty()) << "suspended while the directory held";
  EXPECT_TRUE(pass(milliseconds(1)));
  ASSERT_EQ(chat->suspensions(), std::vector<ChatSessionId>{kSession});
  EXPECT_EQ(projection_error(), kSignIn);
  EXPECT_EQ(chat->invalidated, 1) << "a lapsed directory alone must not clear";

  // A later wake, as the task's own: nothing more.
  host->expire_membership();
  EXPECT_EQ(chat->suspensions().size(), 1u) << "suspended twice";

  settled([&] { select(under, 60'000); });
  EXPECT_TRUE(host->projection().ok()) << "the next commit left the selection suspended";
}

TEST_F(Host, WithNothingAttachedTheExpiryTaskWakesEveryTenMinutesAndChangesNothing) {
  EXPECT_FALSE(pass(seconds(600) - milliseconds(1)));
  EXPECT_TRUE(pass(milliseconds(1)));
  EXPECT_TRUE(pass(seconds(600)));
  EXPECT_EQ(chat->invalidated, 0);
  EXPECT_TRUE(chat->suspensions().empty());
}

TEST_F(Host, ProjectionListsTheActiveMembersInDirectoryOrder) {
  auto under = lease(*clocks);
  EXPECT_EQ(projection_error(), kSignIn) << "nothing attached";
  ASSERT_TRUE(host->attach_verified_account(under).ok());
  EXPECT_EQ(projection_error(), kSignIn) << "nothing selected";
  select(under);

  auto p = host->projection();
  ASSERT_TRUE(p.ok()) << p.error().text();
  std::vector<std::pair<std::string, trust::MemberRole>> people;
  for (const auto& person : p.value().people) people.emplace_back(person.name, person.role);
  const std::vector<std::pair<std::string, trust::MemberRole>> expected = {
      {"Olu", trust::MemberRole::owner}, {"Ada", trust::MemberRole::admin}, {"Bo", trust::MemberRole::member}};
  EXPECT_EQ(people, expected);
  EXPECT_EQ(p.value().people[1].user, id(kUser));
  EXPECT_TRUE(p.value().peers.empty());
  EXPECT_EQ(p.value().company, id(kCompany));
  EXPECT_EQ(p.value().user, id(kUser));
  EXPECT_EQ(p.value().generation, generation());
}

TEST_F(Host, OnlyTheLatestJobOfTheCurrentAttachmentCommits) {
  auto under = lease(*clocks, {.serial = 1});
  ASSERT_TRUE(host->attach_verified_account(under).ok());
  auto install = [](ChatSessionControl&, std::uint64_t) -> Result<ChatSessionId, NativeError> { return kSession; };
  auto commit = [&](const JobTicket& job) {
    return host->commit(job, directory(clocks, under, kTeam), CompanyKeys{}, nullptr, install);
  };
  auto replaced = host->open_job();
  auto latest = host->open_job();
  ASSERT_TRUE(replaced.ok() && latest.ok());
  EXPECT_TRUE(replaced.value().flag->cancelled);
  EXPECT_FALSE(commit(replaced.value()).ok());

  auto before_reattach = host->open_job();
  ASSERT_TRUE(before_reattach.ok());
  ASSERT_TRUE(host->attach_verified_account(lease(*clocks, {.serial = 2})).ok());
  EXPECT_FALSE(commit(before_reattach.value()).ok()) << "a job of an earlier attachment committed";

  auto current = host->open_job();
  ASSERT_TRUE(current.ok());
  auto refused = host->commit(current.value(), directory(clocks, under, kTeam), CompanyKeys{}, nullptr,
                              [](ChatSessionControl&, std::uint64_t) -> Result<ChatSessionId, NativeError> {
                                return fail(NativeError::busy("Chat session"));
                              });
  EXPECT_FALSE(refused.ok());
  EXPECT_FALSE(current.value().flag->finished) << "a failed install counted as committed";
  ASSERT_TRUE(commit(current.value()).ok());
  EXPECT_TRUE(current.value().flag->finished);
  EXPECT_FALSE(commit(current.value()).ok()) << "one job committed twice";
  EXPECT_NE(generation(), current.value().generation) << "a commit keeps the attachment's generation";
}

TEST_F(Host, AStateLeftHalfChangedIsRefusedButStillCleared) {
  auto under = lease(*clocks, {.serial = 1});
  ASSERT_TRUE(host->attach_verified_account(under).ok());
  auto job = host->open_job();
  ASSERT_TRUE(job.ok());
  EXPECT_THROW(static_cast<void>(host->commit(job.value(), directory(clocks, under, kTeam), CompanyKeys{}, nullptr,
                                              [](ChatSessionControl&, std::uint64_t) -> Result<ChatSessionId, NativeError> {
                                                throw std::runtime_error("the chat session broke");
                                              })),
               std::runtime_error);
  struct Case {
    const char* name;
    std::function<Result<Ok, NativeError>()> call;
  };
  const std::vector<Case> refused = {
      {"attach", [&] { return host->attach_verified_account(lease(*clocks, {.serial = 2})); }},
      {"projection", [&]() -> Result<Ok, NativeError> {
         auto p = host->projection();
         if (!p.ok()) return fail(p.error());
         return Ok{};
       }},
      {"a new job", [&]() -> Result<Ok, NativeError> {
         auto j = host->open_job();
         if (!j.ok()) return fail(j.error());
         return Ok{};
       }},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.name);
    auto answer = c.call();
    ASSERT_FALSE(answer.ok());
    EXPECT_EQ(answer.error().message, kSignIn);
  }
  const int invalidated = chat->invalidated;
  host->invalidate();
  EXPECT_EQ(chat->invalidated, invalidated + 1) << "the clearing refused a poisoned state";
  EXPECT_TRUE(job.value().flag->cancelled);
}

TEST_F(Host, GatesGiveTwoPermitsEachThenBusy) {
  struct Case {
    const char* operation;
    std::function<Result<TryGate::Permit, NativeError>()> take;
  };
  const std::vector<Case> cases = {{"Company selection", [&] { return host->try_selection_permit(); }},
                                   {"Chat authorization", [&] { return host->try_authorization_permit(); }}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.operation);
    std::optional<TryGate::Permit> first;
    {
      auto one = c.take();
      auto two = c.take();
      ASSERT_TRUE(one.ok() && two.ok());
      first.emplace(std::move(one).value());
      auto third = c.take();
      ASSERT_FALSE(third.ok());
      EXPECT_EQ(third.error().code, NativeError::Code::Busy);
      EXPECT_NE(third.error().text().find(c.operation), std::string::npos) << third.error().text();
    }
    // The second permit went with its holder.
    EXPECT_TRUE(c.take().ok());
    first.reset();
    auto again = c.take();
    auto more = c.take();
    EXPECT_TRUE(again.ok() && more.ok());
  }
}

TEST_F(Host, DroppingTheLastReferenceClearsEverything) {
  auto under = lease(*clocks);
  // Parked, the expiry task holds no reference of its own.
  settled([&] { ASSERT_TRUE(host->attach_verified_account(under).ok()); });
  settled([&] { select(under); });
  auto running = host->open_job();
  ASSERT_TRUE(running.ok());
  const int invalidated = chat->invalidated;
  std::weak_ptr<CompanyHost> weak = host;
  host.reset();
  EXPECT_TRUE(weak.expired()) << "something outside the owner kept the host alive";
  EXPECT_EQ(chat->invalidated, invalidated + 1);
  EXPECT_TRUE(running.value().flag->cancelled);
  // The lifetime held the revoker weakly: ending it now reaches nothing.
  under->lifetime()->invalidate();
}

}  // namespace
}  // namespace velmar::company_host::test
