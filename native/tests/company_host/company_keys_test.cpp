/*
 * Checks the two gates for a company's keys: authorize, which reads the trust ledger for one user,
 * company and environment, and check_current_pair, which compares a lease with the stored
 * credential. The fixture wraps the real ledger authorisation to count reads, note the time they
 * were given and run code in their midst. Some refusals must come before the ledger or the loader
 * is touched, others after, so many tests check the number of calls as well as the answer.
 * Deadlines run on hand-moved clocks, while real timeouts only keep a failing test from hanging.
 */
#include "company_host/company_keys.hpp"

#include <gtest/gtest.h>

#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <future>
#include <stdexcept>
#include <optional>
#include <string>

#include "cloud/run_task.hpp"
#include "company_host/host_kit.hpp"

namespace velmar::company_host::test {
namespace {

namespace asio = boost::asio;
using cloud_session::NativeSessionCredential;
using company_directory::test::binding_of;
using company_directory::test::credential_of;
using std::chrono::hours;
using std::chrono::milliseconds;
using std::chrono::seconds;

class Keys : public ::testing::Test {
 protected:
  // The identity comes first, because `approve` dereferences it.
  void SetUp() override {
    identity = device_of(kUser);
    approve(clocks->wall_ms() + 60'000);
  }
  // Puts a new ledger in place. Keys built earlier were given the previous one, so call this
  // before `keys()`.
  void approve(std::uint64_t until) { ledger = approving_ledger(*identity, clocks->wall_ms() - 1'000, until); }
  // The ledger's own authorisation, counted, with `during` run inside the read.
  CompanyKeys keys(std::function<void()> during = nullptr) {
    auto k = CompanyKeys::verified_native(Environment::production, id(kCompany), identity, ledger);
    // The capture takes the original authoriser before the assignment replaces it, so the wrapper
    // calls the ledger's own check and not itself. The read is counted before `during` runs, so
    // one that blocks or throws counts too.
    k.authoriser = [this, during, inner = k.authoriser](trust::TrustStore& store, Environment environment,
                                                         const Uuid& company, const DeviceIdentity& device,
                                                         std::uint64_t now_ms) {
      ++reads;
      seen_now_ms = now_ms;
      if (during) during();
      return inner(store, environment, company, device, now_ms);
    };
    return k;
  }
  // There are two layers to check: first that the task produced an answer at all, then whether
  // that answer is a grant or a refusal.
  std::optional<Result<SharedTrustRead, NativeError>> authorize(const CompanyKeys& k, const char* user = kUser,
                                                                const char* company = kCompany,
                                                                Environment environment = Environment::production) {
    return velmar::test::run_task<Result<SharedTrustRead, NativeError>>(
        [&] { return k.authorize(id(user), id(company), environment, nullptr, {pool, host_clocks(clocks)}); },
        seconds(10));
  }

  asio::thread_pool pool{2};
  std::shared_ptr<TestClocks> clocks = std::make_shared<TestClocks>();
  std::shared_ptr<trust::SharedTrustStore> ledger;
  std::shared_ptr<const DeviceIdentity> identity;
  // Atomic because the reads run on pool threads while the test's thread looks at the values.
  std::atomic<int> reads{0};
  std::atomic<std::uint64_t> seen_now_ms{0};
};

// The read count tells the refusals apart. A wrong company, environment or user is turned away
// with no read, and a lapsed approval only after one.
TEST_F(Keys, AuthorizeAnswersOnlyForTheirOwnCompanyEnvironmentAndUser) {
  const auto now = clocks->wall_ms();
  struct Case {
    const char* name;
    const char* user;
    const char* company;
    Environment environment;
    std::uint64_t approved_until;
    bool ok;
    int reads;  // of the ledger
  };
  // The end of an approval is exclusive: one until `now + 1` is still good at `now`, and one until
  // `now` is not.
  const std::vector<Case> cases = {
      {"approved", kUser, kCompany, Environment::production, now + 1, true, 1},
      {"another company", kUser, company_directory::test::kOtherCompany, Environment::production, now + 60'000,
       false, 0},
      {"another environment", kUser, kCompany, Environment::staging, now + 60'000, false, 0},
      {"another user", kPeer, kCompany, Environment::production, now + 60'000, false, 0},
      {"the pair expires at this very millisecond", kUser, kCompany, Environment::production, now, false, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    approve(c.approved_until);
    const int before = reads;
    auto answer = authorize(keys(), c.user, c.company, c.environment);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->ok(), c.ok);
    if (!answer->ok()) {
      EXPECT_EQ(answer->error().message, kSignIn);
    }
    EXPECT_EQ(reads - before, c.reads);
    if (c.reads) {
      EXPECT_EQ(seen_now_ms, now) << "the read saw another time";
    }
  }
}

// An answer keeps its admission for as long as it exists, so holding them all uses up the permits.
// The next call must be refused at once instead of queueing, and dropping one answer must make
// room again.
TEST_F(Keys, AuthorizeNeverWaitsForAnAdmission) {
  std::vector<SharedTrustRead> held;
  for (int i = 0; i < trust::Admission::kRequestPermits; ++i) {
    auto answer = authorize(keys());
    ASSERT_TRUE(answer && answer->ok());
    held.push_back(answer->value());
  }
  auto ninth = authorize(keys());
  ASSERT_TRUE(ninth);
  ASSERT_FALSE(ninth->ok()) << "a ninth read was admitted";
  EXPECT_EQ(ninth->error().message, kSignIn);
  held.pop_back();
  auto answer = authorize(keys());
  EXPECT_TRUE(answer && answer->ok()) << "a freed admission was not used";
}

TEST_F(Keys, AuthorizeKeepsItsHoldersAliveForTheRead) {
  auto keys_permit = std::make_shared<int>(1);
  auto keys_slot = std::make_shared<int>(2);
  auto permit = std::make_shared<int>(3);
  std::weak_ptr<int> watched[] = {keys_permit, keys_slot, permit};
  // Stays at -1 if the read never runs, which is then distinct from a read that found none of the
  // three alive.
  int alive = -1;
  auto k = keys([&] {
    // The caller's copies are gone by now: only the read holds them.
    alive = 0;
    for (const auto& w : watched) alive += !w.expired();
  });
  // Moved, so that the test keeps only weak pointers and cannot itself hold the objects alive.
  k.permit = std::move(keys_permit);
  k.slot = std::move(keys_slot);
  auto answer = velmar::test::run_task<Result<SharedTrustRead, NativeError>>(
      [&]() -> asio::awaitable<Result<SharedTrustRead, NativeError>> {
        auto moved = std::move(k);
        // Named first: the compiler may destroy temporaries of an awaited
        // expression twice.
        auto authorizing =
            moved.authorize(id(kUser), id(kCompany), Environment::production, std::move(permit), {pool, host_clocks(clocks)});
        co_return co_await std::move(authorizing);
      },
      seconds(10));
  ASSERT_TRUE(answer && answer->ok());
  EXPECT_EQ(alive, 3);
}

// A read that takes too long and one that throws must both end as an ordinary refusal with the
// sign-in message.
TEST_F(Keys, AuthorizeEndsAReadStillRunningAfterFiveSecondsAndRefusesOneThatFails) {
  // Makes the ledger's admission wait on the test's clock, so that the five seconds pass by hand.
  ledger->store.adopt_admission(std::make_shared<trust::Admission>(clocks->waits));
  std::promise<void> release;
  // Shared, because the callback is stored in a std::function, which must be copyable, and a plain
  // future is not.
  auto released = release.get_future().share();
  auto stuck = keys([released] { released.wait_for(seconds(10)); });
  // `authorize` blocks until there is an answer, so it runs on another thread while this one moves
  // the clock.
  auto running = std::async(std::launch::async, [&] { return authorize(stuck); });
  ASSERT_TRUE(clocks->waits->wait_parked(1)) << "the read never started waiting";
  // At 4,999 ms nothing may end; the millisecond after that ends exactly one wait.
  EXPECT_EQ(clocks->waits->advance(seconds(5) - milliseconds(1)).ended, 0u) << "ended before its five seconds";
  EXPECT_EQ(clocks->waits->advance(milliseconds(1)).ended, 1u);
  ASSERT_EQ(running.wait_for(seconds(10)), std::future_status::ready) << "the read outlived its deadline";
  auto answer = running.get();
  // The answer came while the read was still blocked. Releasing it now frees the pool thread.
  release.set_value();
  ASSERT_TRUE(answer);
  ASSERT_FALSE(answer->ok());
  EXPECT_EQ(answer->error().message, kSignIn);

  auto broken = authorize(keys([] { throw std::runtime_error("the ledger's read broke"); }));
  ASSERT_TRUE(broken);
  ASSERT_FALSE(broken->ok());
  EXPECT_EQ(broken->error().message, kSignIn);
}

// The load counts fix the order of the checks: an ended lifetime is refused without loading, while
// a lease without a binding is refused after one load.
TEST_F(Keys, ThePairCheckHoldsOnlyForTheLeasesOwnStoredCredential) {
  auto ended = std::make_shared<cloud::AuthLifetime>();
  ended->invalidate();
  const auto binding = binding_of(kUser);
  const auto stored = credential_of(*binding);
  // The same user, installation, issuer and subject as `stored`; only the binding secret differs,
  // so that alone has to cause the refusal.
  const auto other_sign_in = credential_of(*binding_of(kUser, "secret-two"));
  // Must reach the caller with its own message, not as a sign-in refusal.
  NativeError loader_error{NativeError::Code::IoError};
  loader_error.message = "The keyring could not be read.";
  struct Case {
    const char* name;
    LeaseOf lease;
    company_directory::LoadCredential load;
    std::optional<std::string> error;
    int loads;
  };
  std::atomic<int> loads{0};
  auto loading = [&](std::optional<NativeSessionCredential> credential) -> company_directory::LoadCredential {
    // The captures live in the closure and not in the coroutine, so the closure has to outlive the
    // task it starts.
    return [&loads, credential, loader_error]() -> asio::awaitable<Result<NativeSessionCredential, NativeError>> {
      ++loads;
      if (!credential) co_return fail(loader_error);
      co_return *credential;
    };
  };
  const std::vector<Case> cases = {
      {"the same session", {.binding = binding}, loading(stored), std::nullopt, 1},
      {"replaced by another sign-in", {.binding = binding}, loading(other_sign_in), kSignIn, 1},
      {"the loader fails", {.binding = binding}, loading(std::nullopt), "The keyring could not be read.", 1},
      {"the lifetime ended", {.lifetime = ended, .binding = binding}, loading(stored), kSignIn, 0},
      {"no binding", {.binding = nullptr}, loading(stored), kSignIn, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    loads = 0;
    auto under = lease(*clocks, c.lease);
    auto checked = velmar::test::run_task<Result<Ok, NativeError>>(
        [&] { return check_current_pair(under, c.load, clocks); }, seconds(10));
    ASSERT_TRUE(checked);
    EXPECT_EQ(checked->ok(), !c.error);
    if (c.error) {
      EXPECT_EQ(checked->error().message, *c.error);
    }
    EXPECT_EQ(loads, c.loads);
  }
}

// The state can change while the credential is being loaded, so being good at the start is not
// enough.
TEST_F(Keys, ThePairCheckRefusesALeaseThatExpiredDuringTheLoadOrALifetimeEndingMeanwhile) {
  const auto binding = binding_of(kUser);
  auto under = lease(*clocks, {.left = seconds(1), .binding = binding});
  // The loaded credential matches, but loading it takes the lease's whole second. Only a look at
  // the clock after the load can refuse it.
  auto expire_while_loading = [&]() -> asio::awaitable<Result<NativeSessionCredential, NativeError>> {
    clocks->waits->advance(seconds(1));
    co_return credential_of(*binding);
  };
  auto expired = velmar::test::run_task<Result<Ok, NativeError>>(
      [&] { return check_current_pair(under, expire_while_loading, clocks); }, seconds(10));
  ASSERT_TRUE(expired);
  ASSERT_FALSE(expired->ok());
  EXPECT_EQ(expired->error().message, kSignIn);

  auto lifetime = std::make_shared<cloud::AuthLifetime>();
  auto signed_out = lease(*clocks, {.lifetime = lifetime, .binding = binding});
  // Set once the load has begun, so the lifetime ends in the middle of it. Ended any earlier, it
  // would be refused without loading, which the previous test covers.
  std::promise<void> loading;
  auto started = loading.get_future();
  auto never_answers = [&]() -> asio::awaitable<Result<NativeSessionCredential, NativeError>> {
    loading.set_value();
    // An hour is far beyond the ten seconds the task is given, so an answer in time means that the
    // sign-out broke off the load.
    asio::steady_timer forever(co_await asio::this_coro::executor, hours(1));
    co_await forever.async_wait(asio::use_awaitable);
    co_return credential_of(*binding);
  };
  // On its own thread, because run_task keeps this one busy until the check has answered.
  auto ender = std::async(std::launch::async, [&] {
    if (started.wait_for(seconds(10)) == std::future_status::ready) lifetime->invalidate();
  });
  auto ended = velmar::test::run_task<Result<Ok, NativeError>>(
      [&] { return check_current_pair(signed_out, never_answers, clocks); }, seconds(10));
  ender.get();
  ASSERT_TRUE(ended) << "the load outlived the sign-out";
  ASSERT_FALSE(ended->ok());
  EXPECT_EQ(ended->error().message, kSignIn);
}

}  // namespace
}  // namespace velmar::company_host::test
