// Token leases: expiry against a wall-clock reading the test chooses, the end
// of the lifetime, the binding, and leases shared and let go across threads.
#include "cloud/token_lease.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "cloud/auth_verifier.hpp"
#include "racing_threads.hpp"

namespace velmar::cloud {
namespace {

using std::chrono::nanoseconds;
using std::chrono::seconds;

const WallTime kExpiry = WallTime(seconds(1'735'689'600)) + nanoseconds(250);

std::shared_ptr<const TokenLease> lease_under(std::shared_ptr<AuthLifetime> lifetime,
                                              std::shared_ptr<const VerifiedBinding> binding = nullptr) {
  return TokenLease::issue({WipedText("bearer-token-text"), kExpiry, std::move(lifetime), 7, 4, std::move(binding)});
}

// The binding's type belongs to the session credential's code; a lease only
// carries it, so any object stands in for it here and is never read.
std::shared_ptr<const VerifiedBinding> stand_in_binding() {
  auto owner = std::make_shared<int>(0);
  return std::shared_ptr<const VerifiedBinding>(owner, reinterpret_cast<const VerifiedBinding*>(owner.get()));
}

struct ExpiryCase {
  std::string name;
  nanoseconds now_from_expiry;
  bool ended;
  bool expired;
  std::optional<nanoseconds> remaining;  // none: denied
};

TEST(TokenLease, ExpiryTransitions) {
  const std::vector<ExpiryCase> cases = {
      {"well before the expiry", -seconds(90), false, false, seconds(90)},
      {"one nanosecond before", -nanoseconds(1), false, false, nanoseconds(1)},
      {"at the very instant", nanoseconds(0), false, true, nanoseconds(0)},
      {"one nanosecond past", nanoseconds(1), false, true, std::nullopt},
      {"long past", seconds(3600), false, true, std::nullopt},
      {"lifetime ended before the expiry", -seconds(90), true, true, std::nullopt},
      {"lifetime ended at the instant", nanoseconds(0), true, true, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto lifetime = std::make_shared<AuthLifetime>();
    const auto lease = lease_under(lifetime);
    if (c.ended) lifetime->invalidate();
    const WallTime now = kExpiry + c.now_from_expiry;

    EXPECT_EQ(lease->is_expired_at(now), c.expired);
    const auto remaining = lease->remaining_lifetime_at(now);
    if (c.remaining) {
      ASSERT_TRUE(remaining.ok());
      EXPECT_EQ(remaining.value(), *c.remaining);
    } else {
      ASSERT_FALSE(remaining.ok());
      EXPECT_EQ(remaining.error().to_json(), auth_verifier::denied().to_json());
    }
  }
}

TEST(TokenLease, ReadsTheSystemClockWhenNoReadingIsGiven) {
  auto lifetime = std::make_shared<AuthLifetime>();
  const auto past = TokenLease::issue({WipedText("t"), WallTime(seconds(1)), lifetime, 1, 1, nullptr});
  const auto future =
      TokenLease::issue({WipedText("t"), std::chrono::system_clock::now() + std::chrono::hours(24), lifetime, 2, 1,
                         nullptr});
  EXPECT_TRUE(past->is_expired());
  EXPECT_FALSE(past->remaining_lifetime().ok());
  EXPECT_FALSE(future->is_expired());
  ASSERT_TRUE(future->remaining_lifetime().ok());
  EXPECT_GT(future->remaining_lifetime().value(), std::chrono::hours(23));
}

TEST(TokenLease, CarriesItsFieldsAndBinding) {
  auto lifetime = std::make_shared<AuthLifetime>();
  const auto binding = stand_in_binding();
  const auto bound = lease_under(lifetime, binding);
  const auto unbound = lease_under(lifetime);

  EXPECT_EQ(bound->bearer_token(), "bearer-token-text");
  EXPECT_EQ(bound->expires_at(), kExpiry);
  EXPECT_EQ(bound->serial(), 7u);
  EXPECT_EQ(bound->epoch(), 4u);
  EXPECT_EQ(bound->lifetime(), lifetime);
  ASSERT_TRUE(bound->verified_binding().ok());
  EXPECT_EQ(bound->verified_binding().value(), binding);

  const auto missing = unbound->verified_binding();
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().to_json(), auth_verifier::denied().to_json());
}

// Sixteen leases of one lifetime, each shared by several threads that let go
// in a shuffled order: every holder reads its token intact until it lets go,
// the lifetime's end reaches every copy, and once the last copy is gone
// nothing keeps the lifetime or a lease alive.
TEST(TokenLeaseRace, LeasesReleasedOutOfOrder) {
  constexpr std::size_t kLeases = 16;
  constexpr std::size_t kThreads = 8;
  auto lifetime = std::make_shared<AuthLifetime>();
  const std::weak_ptr<AuthLifetime> lifetime_watch = lifetime;

  std::vector<std::weak_ptr<const TokenLease>> lease_watch;
  std::vector<std::vector<std::shared_ptr<const TokenLease>>> held(kThreads);
  for (std::size_t n = 0; n < kLeases; ++n) {
    auto lease = TokenLease::issue(
        {WipedText("token-" + std::to_string(n)), kExpiry, lifetime, n + 1, 1, nullptr});
    lease_watch.push_back(lease);
    for (auto& copies : held) copies.push_back(lease);
  }
  std::mt19937 shuffle(49);
  for (auto& copies : held) std::shuffle(copies.begin(), copies.end(), shuffle);

  std::vector<int> intact(kThreads, 0);
  std::vector<int> saw_end(kThreads, 0);
  test::RacingThreads threads;
  for (std::size_t t = 0; t < kThreads; ++t) {
    threads.spawn([&, t] {
      auto& copies = held[t];
      // Let go of half before the end and half after it.
      for (std::size_t k = 0; k < copies.size(); ++k) {
        if (k == copies.size() / 2) {
          threads.arrive();
          const auto limit = std::chrono::steady_clock::now() + seconds(30);
          while (!copies.back()->lifetime()->invalidated() && std::chrono::steady_clock::now() < limit) {
            std::this_thread::yield();
          }
        }
        const auto& lease = copies[k];
        if (lease->bearer_token() == "token-" + std::to_string(lease->serial() - 1)) ++intact[t];
        if (k >= copies.size() / 2 && lease->is_expired_at(kExpiry - seconds(60))) ++saw_end[t];
        copies[k].reset();
      }
    });
  }
  threads.release();
  ASSERT_TRUE(threads.wait_arrivals(kThreads));
  lifetime->invalidate();
  lifetime.reset();
  threads.join_within(std::chrono::seconds(30));

  for (std::size_t t = 0; t < kThreads; ++t) {
    EXPECT_EQ(intact[t], static_cast<int>(kLeases));
    EXPECT_EQ(saw_end[t], static_cast<int>(kLeases / 2));
  }
  for (const auto& watch : lease_watch) EXPECT_TRUE(watch.expired());
  EXPECT_TRUE(lifetime_watch.expired());
}

}  // namespace
}  // namespace velmar::cloud
