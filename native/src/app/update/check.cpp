/*
 * Derives the update status from the feed and the shared state, and repeats the check in an
 * endless coroutine. One check reads the settings, fetches the feed, folds the result into a
 * status, stores it and then emits it, so a listener that asks for the stored status finds it
 * already updated. A failed fetch ends up in the status as text and doesn't stop the loop.
 */
#include "app/update/check.hpp"

#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "app/update/install_location.hpp"
#include "app/update/replaced_trees.hpp"
#include "app/update/version.hpp"

namespace velmar::update {
namespace {

std::int64_t now_seconds() {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since).count();
  // A clock set before 1970 gives 0.
  return seconds < 0 ? 0 : seconds;
}

std::optional<Available> available_in(const Manifest& manifest) {
  auto version = parse_version(manifest.version);
  // A version that can't be parsed, isn't strictly newer or has no archive for this target counts
  // as no update; with 1.4.0 running, a feed at 1.4.0 offers nothing.
  if (!version || !(*version > running_version()) || !manifest.platforms.contains(std::string(kTarget)))
    return std::nullopt;
  return Available{manifest.version, manifest.notes, manifest.pub_date};
}

}  // namespace

std::shared_ptr<UpdateState> state_of(catalogue::CommandContext& ctx) {
  if (auto state = ctx.states().try_get<UpdateState>()) return state;
  return ctx.states().manage(std::make_shared<UpdateState>());
}

std::optional<Config> config(const UpdateState& state) {
  auto settings = config_from(state.plugin_settings());
  if (!settings || !install_location(state)) return std::nullopt;
  return settings;
}

UpdateStatus status_of(const UpdateState& state, const Manifest* manifest, std::optional<std::int64_t> checked_at,
                       std::optional<std::string> error) {
  UpdateStatus status;
  status.current = running_version().text();
  status.configured = config(state).has_value();
  if (manifest) status.available = available_in(*manifest);
  status.installed = state.installed();
  status.checked_at = checked_at;
  status.error = std::move(error);
  return status;
}

boost::asio::awaitable<UpdateStatus> check(catalogue::CommandContext& ctx) {
  auto state = state_of(ctx);
  auto settings = config(*state);
  if (!settings) co_return status_of(*state, nullptr, std::nullopt, std::nullopt);

  auto manifest = co_await fetch(*settings);
  UpdateStatus status;
  if (manifest) {
    status = status_of(*state, &*manifest, now_seconds(), std::nullopt);
  } else {
    // The last good check still describes what is on offer.
    status = state->stored().value_or(status_of(*state, nullptr, std::nullopt, std::nullopt));
    // Just the error is replaced, so `checked_at` still gives the last successful check, or
    // nothing if there was none.
    status.error = std::move(manifest).error();
  }
  state->store(status);
  ctx.emit("update-status", to_json(status), catalogue::EventTarget::all());
  co_return status;
}

void start_loop(catalogue::CommandContext& ctx, LoopTimes times) {
  // Running means the last update's relaunch worked: its old tree can go.
  boost::asio::post(ctx.runtime().blocking_pool(), [state = state_of(ctx)] { discard_replaced_trees(*state); });
  // `ctx` is captured by reference and must outlive the loop; `times` is copied.
  ctx.runtime().spawn([&ctx, times]() -> boost::asio::awaitable<void> {
    boost::asio::steady_timer timer(co_await boost::asio::this_coro::executor);
    timer.expires_after(times.first);
    co_await timer.async_wait(boost::asio::use_awaitable);
    for (;;) {
      co_await check(ctx);
      // Counted from the end of a check, so the loop never has two of its own running at once.
      timer.expires_after(times.period);
      co_await timer.async_wait(boost::asio::use_awaitable);
    }
  });
}

}  // namespace velmar::update
