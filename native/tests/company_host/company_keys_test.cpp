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

// A ledger of verified pairs with the store's eight admissions, answering
// Busy at once when they are taken.
class PairLedger final : public SharedTrustLedger, public TrustLedger, public std::enable_shared_from_this<PairLedger> {
 public:
  struct Pair {
    Uuid company{};
    Uuid user{};
    Uuid device{};
    trust::PublicKey key{};
    std::uint64_t expires_at = 0;
  };

  class Read final : public TrustRead {
   public:
    // Holds the ledger: a read given up on may end after the test.
    explicit Read(std::shared_ptr<PairLedger> ledger) : ledger_(std::move(ledger)) {}
    ~Read() override { ledger_->give(); }
    Result<Ok, ChatError> check() const override {
      if (ledger_->changed) return fail(ChatError{trust::ChatErrorKind::VerificationChanged});
      return Ok{};
    }

   private:
    std::shared_ptr<PairLedger> ledger_;
  };

  Result<std::shared_ptr<const TrustRead>, ChatError> read_owned(
      TrustReadFn read, std::chrono::steady_clock::time_point until) override {
    deadline = until;
    {
      std::lock_guard guard(lock_);
      if (free_ == 0) return fail(ChatError{trust::ChatErrorKind::Busy});
      --free_;
    }
    ++reads;
    if (during_read) {
      try {
        during_read();
      } catch (...) {
        give();
        throw;
      }
    }
    auto answer = read(*this);
    if (!answer.ok()) {
      give();
      return fail(answer.error());
    }
    return std::shared_ptr<const TrustRead>(std::make_shared<Read>(shared_from_this()));
  }

  Result<Ok, ChatError> authorize_local_identity(Environment environment, const Uuid& company,
                                                 const DeviceIdentity& identity, std::uint64_t now_ms) override {
    seen_now_ms = now_ms;
    for (const auto& p : pairs) {
      if (environment == Environment::production && p.company == company && p.user == identity.user() &&
          p.device == identity.device() && p.key == identity.public_key() && p.expires_at > now_ms)
        return Ok{};
    }
    return fail(ChatError{trust::ChatErrorKind::Unverified});
  }

  std::vector<Pair> pairs;
  std::atomic<int> reads{0};
  std::atomic<bool> changed{false};
  std::atomic<std::uint64_t> seen_now_ms{0};
  std::function<void()> during_read;
  std::atomic<std::chrono::steady_clock::time_point> deadline{};

 private:
  void give() {
    std::lock_guard guard(lock_);
    ++free_;
  }
  std::mutex lock_;
  int free_ = 8;
};

class Keys : public ::testing::Test {
 protected:
  void SetUp() override {
    auto made = DeviceIdentity::ephemeral(id(kUser));
    ASSERT_TRUE(made.ok());
    identity = std::make_shared<const DeviceIdentity>(std::move(made).value());
    approve(clocks->wall_ms() + 60'000);
  }
  void approve(std::uint64_t until) {
    ledger->pairs = {{id(kCompany), id(kUser), identity->device(), identity->public_key(), until}};
  }
  CompanyKeys keys() const {
    return CompanyKeys::verified_native(Environment::production, id(kCompany), identity, ledger);
  }
  std::optional<Result<std::shared_ptr<const TrustRead>, NativeError>> authorize(
      const CompanyKeys& k, const char* user = kUser, const char* company = kCompany,
      Environment environment = Environment::production, PermitHolder permit = nullptr) {
    return velmar::test::run_task<Result<std::shared_ptr<const TrustRead>, NativeError>>(
        [&] { return k.authorize(id(user), id(company), environment, permit, {pool, host_clocks(clocks)}); },
        seconds(10));
  }

  asio::thread_pool pool{2};
  std::shared_ptr<TestClocks> clocks = std::make_shared<TestClocks>();
  std::shared_ptr<PairLedger> ledger = std::make_shared<PairLedger>();
  std::shared_ptr<const DeviceIdentity> identity;
};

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
  const std::vector<Case> cases = {
      {"approved", kUser, kCompany, Environment::production, now + 1, true, 1},
      {"another company", kUser, company_directory::test::kOtherCompany, Environment::production, now + 60'000,
       false, 0},
      {"another environment", kUser, kCompany, Environment::staging, now + 60'000, false, 0},
      {"another user", kPeer, kCompany, Environment::production, now + 60'000, false, 0},
      {"the pair expires at this very millisecond", kUser, kCompany, Environment::production, now, false, 1},
      {"the pair expired", kUser, kCompany, Environment::production, now - 1, false, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    approve(c.approved_until);
    const int before = ledger->reads;
    auto answer = authorize(keys(), c.user, c.company, c.environment);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->ok(), c.ok);
    if (!answer->ok()) {
      EXPECT_EQ(answer->error().message, kSignIn);
    }
    EXPECT_EQ(ledger->reads - before, c.reads);
    if (c.reads) {
      EXPECT_EQ(ledger->seen_now_ms, now) << "the read saw another time";
    }
  }
}

TEST_F(Keys, AuthorizeRefusesALedgerThatChangedOrHasNoAdmissionLeft) {
  std::vector<std::shared_ptr<const TrustRead>> held;
  for (int i = 0; i < 8; ++i) {
    auto answer = authorize(keys());
    ASSERT_TRUE(answer && answer->ok());
    held.push_back(answer->value());
  }
  auto ninth = authorize(keys());
  ASSERT_TRUE(ninth);
  ASSERT_FALSE(ninth->ok()) << "a ninth read was admitted";
  EXPECT_EQ(ninth->error().message, kSignIn);

  held.clear();
  ledger->changed = true;
  auto stale = authorize(keys());
  ASSERT_TRUE(stale);
  ASSERT_FALSE(stale->ok()) << "an answer the ledger no longer stands behind was given";
  EXPECT_EQ(stale->error().message, kSignIn);
}

TEST_F(Keys, AuthorizeKeepsItsHoldersAliveForTheRead) {
  auto keys_permit = std::make_shared<int>(1);
  auto keys_slot = std::make_shared<int>(2);
  auto permit = std::make_shared<int>(3);
  std::weak_ptr<int> watched[] = {keys_permit, keys_slot, permit};
  auto k = keys();
  k.permit = std::move(keys_permit);
  k.slot = std::move(keys_slot);
  int alive = -1;
  ledger->during_read = [&] {
    // The caller's copies are gone by now: only the read holds them.
    alive = 0;
    for (const auto& w : watched) alive += !w.expired();
  };
  auto answer = velmar::test::run_task<Result<std::shared_ptr<const TrustRead>, NativeError>>(
      [&]() -> asio::awaitable<Result<std::shared_ptr<const TrustRead>, NativeError>> {
        auto moved = std::move(k);
        co_return co_await moved.authorize(id(kUser), id(kCompany), Environment::production, std::move(permit),
                                           {pool, host_clocks(clocks)});
      },
      seconds(10));
  ASSERT_TRUE(answer && answer->ok());
  EXPECT_EQ(alive, 3);
}

TEST_F(Keys, AuthorizeBoundsTheReadByFiveSecondsAndRefusesOneThatFails) {
  clocks->waits->advance(seconds(42));
  const auto start = clocks->waits->now();
  auto answer = authorize(keys());
  ASSERT_TRUE(answer && answer->ok());
  EXPECT_EQ(ledger->deadline.load(), start + seconds(5));

  ledger->during_read = [] { throw std::runtime_error("the ledger's read broke"); };
  auto broken = authorize(keys());
  ASSERT_TRUE(broken);
  ASSERT_FALSE(broken->ok());
  EXPECT_EQ(broken->error().message, kSignIn);
}

TEST_F(Keys, ThePairCheckHoldsOnlyForTheLeasesOwnStoredCredential) {
  auto ended = std::make_shared<cloud::AuthLifetime>();
  ended->invalidate();
  const auto binding = binding_of(kUser);
  const auto stored = credential_of(*binding);
  const auto other_sign_in = credential_of(*binding_of(kUser, "secret-two"));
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

TEST_F(Keys, ThePairCheckRefusesALeaseThatExpiredDuringTheLoadOrALifetimeEndingMeanwhile) {
  const auto binding = binding_of(kUser);
  auto under = lease(*clocks, {.left = seconds(1), .binding = binding});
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
  std::promise<void> loading;
  auto started = loading.get_future();
  auto never_answers = [&]() -> asio::awaitable<Result<NativeSessionCredential, NativeError>> {
    loading.set_value();
    asio::steady_timer forever(co_await asio::this_coro::executor, hours(1));
    co_await forever.async_wait(asio::use_awaitable);
    co_return credential_of(*binding);
  };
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
