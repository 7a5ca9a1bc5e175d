// The token manager's transitions (permits, the ends of a lifetime, the
// generation), the lease and bound-credential steps, and cloud_status over
// real files with the keyring in memory.
#include "cloud_account/token_manager.hpp"

#include <gtest/gtest.h>

#include "account_fixture.hpp"
#include "catalogue/handler_table.hpp"
#include "cloud/auth_verifier.hpp"
#include "cloud/run_task.hpp"
#include "cloud_account/account_commands.hpp"
#include "cloud_account/bound_session.hpp"
#include "cloud_account/cloud_status.hpp"
#include "support/states_only_context.hpp"
#include "support/test_in_child.hpp"

namespace velmar::test {
namespace {

namespace asio = boost::asio;
using cloud::token::TokenManager;
using cloud::token::TokenState;

const auto kDeniedJson = cloud::auth_verifier::denied().to_json();

class Counting final : public cloud::AuthRevocationTarget {
 public:
  void revoke() noexcept override { ++revoked; }
  std::atomic<int> revoked{0};
};

TEST(TokenManagerStates, EndsOfTheLifetime) {
  asio::io_context io;
  TokenManager tokens(io.get_executor());
  auto before = tokens.permit();
  ASSERT_TRUE(before.ok());
  auto target = std::make_shared<Counting>();
  ASSERT_TRUE(before->attach_revocation_target(target).ok());

  auto first = tokens.lock_auth();
  EXPECT_EQ(first.generation, 1u);
  EXPECT_EQ(before->check().error().to_json(), kDeniedJson);
  EXPECT_EQ(tokens.permit().error().to_json(), kDeniedJson);
  // Already ended: the generation stays, nothing is revoked again.
  EXPECT_EQ(tokens.lock_auth().generation, 1u);
  tokens.state([](TokenState& s) {
    TokenManager::lock_state(s);
    return true;
  });
  EXPECT_EQ(tokens.state([](TokenState& s) { return s.generation; }), 2u);
  EXPECT_EQ(target->revoked.load(), 1);

  // A permit of the ended lifetime leaves a newer one alone.
  tokens.state([](TokenState& s) {
    s.lifetime = std::make_shared<cloud::AuthLifetime>();
    return true;
  });
  auto fresh = tokens.permit();
  ASSERT_TRUE(fresh.ok());
  tokens.lock_if_lifetime(*before);
  EXPECT_TRUE(fresh->check().ok());
  EXPECT_EQ(tokens.state([](TokenState& s) { return s.generation; }), 2u);
  tokens.lock_if_lifetime(*fresh);
  EXPECT_FALSE(fresh->check().ok());
  EXPECT_EQ(tokens.state([](TokenState& s) { return s.generation; }), 3u);
  // Even the old permit stays refused after the manager moved on.
  EXPECT_FALSE(before->check().ok());
}

TEST(TokenManagerStates, GenerationWrapsToOneAndBlockedRefusesPermits) {
  asio::io_context io;
  TokenManager tokens(io.get_executor());
  tokens.state([](TokenState& s) {
    s.generation = UINT64_MAX;
    s.blocked = true;
    s.email = "x@example.com";
    return true;
  });
  EXPECT_EQ(tokens.permit().error().to_json(), kDeniedJson);
  EXPECT_EQ(tokens.lock_auth().generation, 1u);
  EXPECT_FALSE(tokens.state([](TokenState& s) { return s.blocked || s.email.has_value(); }));
}

// The clear after a double refusal runs only for the cached lease, and only
// while no newer end (or sign-in) moved the generation on.
TEST(TokenManagerStates, ClearAfterRefusalFollowsSerialAndGeneration) {
  auto got = run_task<bool>([]() -> asio::awaitable<bool> {
    TokenManager tokens(co_await asio::this_coro::executor);
    int clears = 0;
    const cloud::token::ClearAction clear = [&clears]() -> asio::awaitable<Result<Ok, NativeError>> {
      ++clears;
      co_return Ok{};
    };
    auto lifetime = tokens.state([](TokenState& s) { return s.lifetime; });
    cloud::TokenLease::Fields fields;
    fields.lifetime = lifetime;
    fields.serial = 7;
    fields.expires_at = std::chrono::system_clock::now() + std::chrono::hours(1);
    auto lease = cloud::TokenLease::issue(std::move(fields));
    tokens.state([&](TokenState& s) {
      s.lease = lease;
      return true;
    });
    // Another serial: nothing ends, nothing is cleared.
    EXPECT_TRUE((co_await tokens.clear_session_if_generation_with(6, clear)).ok());
    EXPECT_FALSE(lifetime->invalidated());
    EXPECT_EQ(clears, 0);
    // The cached one: the lifetime ends and the clear runs once.
    EXPECT_TRUE((co_await tokens.clear_session_if_generation_with(7, clear)).ok());
    EXPECT_TRUE(lifetime->invalidated());
    EXPECT_EQ(clears, 1);
    // A generation that has moved on since keeps what is stored now.
    const auto old = tokens.state([](TokenState& s) {
      const auto was = s.generation;
      TokenManager::lock_state(s);
      return was;
    });
    EXPECT_TRUE((co_await tokens.clear_locked_session_with(old, clear)).ok());
    EXPECT_EQ(clears, 1);
    // A failing clear is the caller's answer.
    const cloud::token::ClearAction failing = []() -> asio::awaitable<Result<Ok, NativeError>> {
      co_return fail(NativeError::busy("Cloud credentials"));
    };
    const auto now = tokens.state([](TokenState& s) { return s.generation; });
    auto failed = co_await tokens.clear_locked_session_with(now, failing);
    EXPECT_FALSE(failed.ok());
    co_return true;
  }, std::chrono::seconds(20));
  EXPECT_TRUE(got);
}

class BoundSessionTest : public AccountFixture {
 protected:
  cloud::token::LeaseHandle cached_lease() {
    return cloud_->tokens().state([](TokenState& s) { return s.lease; });
  }
  std::string load(cloud::token::LeaseHandle lease) {
    auto got = run_task<std::string>([&]() -> asio::awaitable<std::string> {
      auto r = co_await cloud::load_bound_session(*cloud_, lease);
      co_return r ? "subject " + r->subject : r.error().to_json().dump();
    });
    return got.value_or("did not end");
  }
  std::string status() {
    auto got = run_task<std::string>([&]() -> asio::awaitable<std::string> {
      auto r = co_await cloud::cloud_status(*cloud_);
      co_return r ? r->dump() : r.error().to_json().dump();
    });
    return got.value_or("did not end");
  }
};

TEST_F(BoundSessionTest, AccessTokenIsUnavailableWithoutAnIssuerWhateverThePermit) {
  auto plain = make_state(nullptr);
  auto permit = plain->tokens().permit();
  ASSERT_TRUE(permit.ok());
  auto got = run_task<std::string>([&]() -> asio::awaitable<std::string> {
    auto r = co_await cloud::access_token(std::nullopt, *plain, *permit);
    co_return r ? "lease" : r.error().to_json().dump();
  });
  EXPECT_EQ(got, cloud::auth_verifier::unavailable().to_json().dump());
}

TEST_F(BoundSessionTest, LoadedCredentialMustBeTheLeasesOwn) {
  const std::string sign_in_again =
      (nlohmann::json{{"code", "cloud_unauthenticated"}, {"message", "Sign in to Velmar Cloud again."}}).dump();
  installer_->install(cloud_->tokens(), 3);
  EXPECT_EQ(load(cached_lease()), "subject user-42");

  // Another epoch stored since: nothing for this lease.
  cloud_session::SessionState later;
  later.production.epoch = 4;
  write_file(config() / "cloud-session-state.json", cloud_session::encode_session_state(later));
  EXPECT_EQ(load(cached_lease()), sign_in_again);

  // A different account's record at the right epoch.
  installer_->install(cloud_->tokens(), 5);
  auto other = credential_record();
  other["userId"] = "2d8b4e3a-5f6c-4d7e-8f80-91a2b3c4d5e6";
  secrets_->items[std::string(cloud_session::kCredentialAccount)] = other.dump();
  EXPECT_EQ(load(cached_lease()), kDeniedJson.dump());

  // Expired lease: refused before anything is read.
  installer_->install(cloud_->tokens(), 6, std::chrono::seconds(-5));
  const int finds = secrets_->finds;
  EXPECT_EQ(load(cached_lease()), sign_in_again);
  EXPECT_EQ(secrets_->finds, finds);
}

TEST_F(BoundSessionTest, StatusKeysInOrderAndSignedInOnlyWhenUsable) {
  const std::string signed_out = R"({"signedIn":false,"email":null,"expiresAt":null,"storage":"none"})";
  EXPECT_EQ(status(), signed_out);

  installer_->install(cloud_->tokens(), 3);
  const auto expires = cached_lease()->expires_at();
  EXPECT_EQ(status(), R"({"signedIn":true,"email":"ada@example.com","expiresAt":")" + cloud::rfc3339_utc(expires) +
                          R"(","storage":"keychain"})");

  // A stored record that does not decode.
  secrets_->items[std::string(cloud_session::kCredentialAccount)] = R"({"version":1})";
  cloud_->credential_cache().unload();
  EXPECT_EQ(status(), signed_out);

  // A valid record after the lifetime ended.
  installer_->install(cloud_->tokens(), 4);
  cloud_->credential_cache().unload();
  cloud_->tokens().lock_auth();
  EXPECT_EQ(status(), signed_out);
}

// The keyring throws, so the load's blocking task ends without an answer:
// the status names the load and carries the failure's text. The throw
// leaves the store's process-wide lock poisoned, hence a child of its own.
TEST_F(BoundSessionTest, AStatusLoadWhoseTaskFailsNamesTheLoad) {
  if (!in_own_child()) return;
  installer_->install(cloud_->tokens(), 3);
  secrets_->throw_on_find = "the keyring went away";
  EXPECT_EQ(nlohmann::json::parse(status()),
            (nlohmann::json{{"code", "io_error"}, {"operation", "Load cloud credentials"}, {"path", nullptr}, {"message", "the keyring went away"}}));
}

TEST(CloudStatusTime, Rfc3339InUtcWholeSeconds) {
  struct Row {
    std::int64_t millis;
    const char* text;
  };
  const Row rows[] = {{0, "1970-01-01T00:00:00Z"}, {1738314300999, "2025-01-31T09:05:00Z"}, {951782400000, "2000-02-29T00:00:00Z"}};
  for (const auto& row : rows)
    EXPECT_EQ(cloud::rfc3339_utc(cloud::WallTime(std::chrono::milliseconds(row.millis))), row.text);
}

TEST(AccountStart, WindowIsCheckedBeforeTheConfiguration) {
  catalogue::HandlerTable table;
  cloud::register_cloud_account_handlers(table);
  StatesOnlyContext ctx;
  const auto& start = table.main_thread_handler(catalogue::CommandId::cloud_account_start);
  auto other = start(ctx, catalogue::CommandArgs(nlohmann::json::object(), "settings"));
  ASSERT_FALSE(other.ok());
  EXPECT_EQ(other.error(), NativeError::invalid("Account controls belong to the main app.").to_json());
  auto main = start(ctx, catalogue::CommandArgs(nlohmann::json::object(), "main"));
  ASSERT_FALSE(main.ok());
  EXPECT_EQ(main.error(), cloud::auth_verifier::unavailable().to_json());
}

}  // namespace
}  // namespace velmar::test
