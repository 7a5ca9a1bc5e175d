/*
 * Answers the interface's commands about addresses that enter or leave the app. The three setters
 * filter their argument and replace a shared value whole, so a call must carry the complete
 * setting, not a change to it. Two commands are coroutines: one announces the current address to
 * the `main` webview, the other lists browsers by way of the blocking pool.
 */
#include "browser/outside_commands.hpp"

#include <set>

#include "browser/app_links.hpp"
#include "browser/shared.hpp"
#include "browser/url_opening.hpp"
#include "browser/web_address.hpp"
#include "support/runtime.hpp"

namespace velmar::browser {

namespace {

using boost::asio::awaitable;
using catalogue::Answer;
using catalogue::CommandArgs;
using catalogue::CommandContext;
using catalogue::CommandId;
using catalogue::answer_error_text;

Answer browser_set_trusted_apps(CommandContext&, const CommandArgs& args) {
  const auto kept = kept_trusted_apps(args.texts("bundleIds"));
  // Going through a set drops repeated ids and the order they came in.
  store(SHARED().trusted_apps, std::set<std::string>(kept.begin(), kept.end()));
  return Json();
}

Answer browser_set_external_sites(CommandContext&, const CommandArgs& args) {
  store(SHARED().external_sites, kept_external_sites(args.texts("sites")));
  return Json();
}

Answer browser_set_external(CommandContext&, const CommandArgs& args) {
  store(SHARED().external_browser, kept_external_browser(args.text("id")));
  return Json();
}

Answer browser_take_incoming_urls(CommandContext&, const CommandArgs&) {
  Json out = Json::array();
  for (auto& url : take_incoming_urls()) out.push_back(std::move(url));
  return out;
}

awaitable<Answer> browser_open_external(CommandContext& ctx, CommandArgs) {
  const std::string url = copy_of(SHARED().state).url;
  // Checked before the event goes out, so an address that isn't approved is answered with its
  // refusal and nothing is emitted.
  if (auto approved = approved_browser_url(url); !approved) co_return answer_error_text(approved.error());
  // The interface decides how it leaves (normally through `open_url`).
  ctx.emit("browser://open-external", Json(url), catalogue::EventTarget::webview("main"));
  co_return Json();
}

awaitable<Answer> browser_list_external(CommandContext& ctx, CommandArgs) {
  auto apps = ctx.states().try_get<OutsideApps>();
  // Without the desktop's applications the answer is an empty list, not an error, just as for a
  // listing that throws.
  if (!apps) co_return Json::array();
  auto list = [apps] { return external_browsers_json(external_browsers(web_handlers(*apps))); };
  try {
    // The application queries block, so they run on the pool while this coroutine is suspended.
    auto listed = Runtime::on_blocking_pool(ctx.runtime().blocking_pool(), std::move(list));
    Json browsers = co_await std::move(listed);
    co_return browsers;
  } catch (...) {
    // A listing that fails lists nothing.
    co_return Json::array();
  }
}

}  // namespace

void register_outside_handlers(catalogue::HandlerTable& table) {
  table.main_thread(CommandId::browser_set_trusted_apps, browser_set_trusted_apps);
  table.main_thread(CommandId::browser_set_external_sites, browser_set_external_sites);
  table.main_thread(CommandId::browser_set_external, browser_set_external);
  table.main_thread(CommandId::browser_take_incoming_urls, browser_take_incoming_urls);
  table.task(CommandId::browser_open_external, browser_open_external);
  table.task(CommandId::browser_list_external, browser_list_external);
}

}  // namespace velmar::browser
