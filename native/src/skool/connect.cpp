#include "skool/connect.hpp"

#include <boost/asio/associated_executor.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "fs/pool_task.hpp"
#include "skool/menu_state.hpp"
#include "skool/site.hpp"
#include "skool/skool_state.hpp"
#include "support/http_url.hpp"
#include "support/white_space.hpp"

namespace velmar::skool {
namespace {

using catalogue::EventTarget;

class SteadyConnectClock final : public ConnectClock {
 public:
  time_point now() const override { return std::chrono::steady_clock::now(); }
  boost::asio::awaitable<void> sleep(std::chrono::milliseconds wait) override {
    boost::asio::steady_timer timer(co_await boost::asio::this_coro::executor, wait);
    co_await timer.async_wait(boost::asio::use_awaitable);
  }
};

// The listing, resumed on the watcher's own executor rather than the main thread.
boost::asio::awaitable<CookieListing> read_cookies(LoginWindow& window) {
  auto initiate = [&window](auto handler) {
    auto executor = boost::asio::get_associated_executor(handler);
    auto held = std::make_shared<decltype(handler)>(std::move(handler));
    window.list_cookies([held, executor](CookieListing listing) {
      boost::asio::post(executor, [held, listing = std::move(listing)]() mutable {
        auto resume = std::move(*held);
        std::move(resume)(std::move(listing));
      });
    });
  };
  co_return co_await boost::asio::async_initiate<decltype(boost::asio::use_awaitable), void(CookieListing)>(
      initiate, boost::asio::use_awaitable);
}

std::string name_member(const Json& reply, const char* key) {
  if (!reply.is_object()) return {};
  auto it = reply.find(key);
  return it != reply.end() && it->is_string() ? it->get<std::string>() : std::string();
}

class Watcher {
 public:
  Watcher(catalogue::CommandContext& ctx, std::shared_ptr<ConnectState> connect, std::shared_ptr<SkoolState> skool,
          std::uint64_t generation)
      : ctx_(ctx), connect_(std::move(connect)), skool_(std::move(skool)), generation_(generation) {}

  boost::asio::awaitable<void> run() {
    const auto deadline = connect_->clock().now() + kConnectWait;
    int failures = 0;
    for (;;) {
      auto tick = connect_->clock().sleep(kConnectPoll);
      co_await std::move(tick);
      if (!current()) co_return;
      if (!connect_->window().exists()) {
        finish(kConnectCancelledEvent, Json(nullptr));
        co_return;
      }
      if (connect_->clock().now() > deadline) {
        finish_failed("Timed out waiting for a Skool sign-in.");
        co_return;
      }
      if (!current()) co_return;
      // Without the lock: the listing waits for the main thread, which may
      // itself be waiting for the lock.
      auto reading = read_cookies(connect_->window());
      const CookieListing listing = co_await std::move(reading);
      Captured captured = capture_session(listing);
      if (std::holds_alternative<NothingYet>(captured)) {
        failures = 0;
        continue;
      }
      if (auto* text = std::get_if<std::string>(&captured)) {
        if (++failures <= kCookieFailuresTolerated) continue;
        finish_failed(*text);
        co_return;
      }
      auto checking = check_and_store(std::get<SkoolSession>(std::move(captured)));
      co_await std::move(checking);
      co_return;
    }
  }

 private:
  bool current() const { return connect_->generation() == generation_; }

  void finish(const char* event, Json payload) {
    connect_->with_current_connect_generation(generation_, [&] {
      connect_->window().close();
      ctx_.emit(event, std::move(payload), EventTarget::all());
    });
  }
  void finish_failed(std::string message) { finish(kConnectFailedEvent, Json{{"message", std::move(message)}}); }

  boost::asio::awaitable<void> check_and_store(SkoolSession session) {
    auto checking = account_check(std::move(session));
    auto checked = co_await std::move(checking);
    if (!checked) {
      finish_failed(checked.error().text());
      co_return;
    }
    SkoolSession verified = std::move(*checked);
    // The keyring write blocks: on the pool, still under the attempt's lock.
    auto store = [connect = connect_, sessions = skool_->sessions, generation = generation_,
                  verified]() -> Result<bool, NativeError> {
      std::optional<NativeError> refused;
      const bool ran = connect->with_current_connect_generation(generation, [&] {
        auto stored = sessions->store_session(verified);
        if (!stored) {
          refused = std::move(stored).error();
          return;
        }
        sessions->cache_session(verified);
      });
      if (refused) return fail(std::move(*refused));
      return ran;
    };
    auto storing = run_pool_task(ctx_, "Store Skool session", std::move(store));
    auto stored = co_await std::move(storing);
    if (!stored) {
      finish_failed(stored.error().text());
      co_return;
    }
    if (!*stored) co_return;
    finish(kConnectedEvent, Json{{"userName", verified.user_name}});
  }

  boost::asio::awaitable<Result<SkoolSession, NativeError>> account_check(SkoolSession session) {
    auto url = resolve_route(skool_->api.base_url, "/self", HttpMethod::GET);
    if (!url) co_return fail(std::move(url).error());
    auto call = api_call_with_session(skool_->api, HttpMethod::GET, std::move(*url), std::nullopt, session, "/self");
    auto reply = co_await std::move(call);
    if (!reply) co_return fail(std::move(reply).error());
    if (reply->status >= 400) {
      auto rejection = describe_skool_rejection(reply->status, reply->body);
      co_return fail(NativeError::invalid(
          rejection ? std::move(*rejection) : "Skool rejected the session with HTTP " + std::to_string(reply->status)));
    }
    std::optional<std::string> id;
    if (reply->body.is_object())
      if (auto it = reply->body.find("id"); it != reply->body.end()) id = value_as_id(*it);
    if (!id) co_return fail(NativeError::invalid("Skool did not return an account id"));
    session.user_id = std::move(*id);
    session.user_name = display_name(reply->body);
    co_return session;
  }

  catalogue::CommandContext& ctx_;
  std::shared_ptr<ConnectState> connect_;
  std::shared_ptr<SkoolState> skool_;
  std::uint64_t generation_;
};

}  // namespace

std::shared_ptr<ConnectClock> steady_connect_clock() {
  static auto clock = std::make_shared<SteadyConnectClock>();
  return clock;
}

bool ConnectState::with_current_connect_generation(std::uint64_t generation, const std::function<void()>& action) {
  std::lock_guard guard(lock_);
  if (generation_.load() != generation) return false;
  action();
  return true;
}

Captured capture_session(const CookieListing& listing) {
  if (!listing) return "Could not read the Skool sign-in cookies: " + listing.error();
  SkoolSession session;
  for (const auto& cookie : *listing) {
    std::string_view domain = cookie.domain ? std::string_view(*cookie.domain) : std::string_view();
    if (domain.starts_with('.')) domain.remove_prefix(1);
    if (!is_skool_cookie_domain(domain)) continue;
    if (cookie.name == "auth_token") {
      session.auth_token = cookie.value;
    } else if (cookie.name == "client_id") {
      session.client_id = cookie.value;
    } else {
      session.extra.emplace_back(cookie.name, cookie.value);
    }
  }
  if (session.auth_token.empty()) return NothingYet{};
  return session;
}

std::string display_name(const Json& reply) {
  const std::string whole = name_member(reply, "first_name") + " " + name_member(reply, "last_name");
  return std::string(trim_white_space(whole));
}

boost::asio::awaitable<Result<Json, NativeError>> skool_connect_begin(catalogue::CommandContext& ctx) {
  auto connect = ctx.states().try_get<ConnectState>();
  auto skool = ctx.states().try_get<SkoolState>();
  if (!connect || !skool) co_return fail(NativeError::unsupported("Skool posting is not available in this build"));
  std::uint64_t generation = 0;
  {
    std::lock_guard guard(connect->lock());
    auto menu = ctx.states().try_get<SkoolMenuState>();
    if (!menu || !menu->is_enabled()) co_return fail(NativeError::invalid("Skool posting is disabled."));
    if (connect->window().exists()) {
      connect->window().focus();
      co_return Json(nullptr);
    }
    if (!parse_https_url(connect->login_url())) co_return fail(NativeError::invalid("Invalid Skool login URL"));
    auto opened = connect->window().open(connect->login_url());
    if (!opened)
      co_return fail(NativeError::io_message("Open Skool login window", std::nullopt, std::move(opened).error()));
    generation = connect->raise_generation();
  }
  auto watcher = std::make_shared<Watcher>(ctx, connect, skool, generation);
  ctx.runtime().spawn([watcher]() -> boost::asio::awaitable<void> {
    auto watching = watcher->run();
    co_await std::move(watching);
  });
  co_return Json(nullptr);
}

}  // namespace velmar::skool
