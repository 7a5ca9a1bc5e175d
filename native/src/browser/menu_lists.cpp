/*
 * Takes in the quick links and projects the page menu works with, and handles the request to add
 * the current page. The two setters check and limit their input, then replace the shared list as a
 * whole. The add command goes to the main thread when a browser host exists and otherwise runs
 * where it is.
 */
#include "browser/menu_lists.hpp"

#include "browser/cut_text.hpp"
#include "browser/on_main.hpp"
#include "browser/page_clips.hpp"
#include "browser/shared.hpp"
#include "browser/site_keys.hpp"
#include "support/white_space.hpp"

namespace velmar::browser {

namespace {

using boost::asio::awaitable;
using catalogue::Answer;
using catalogue::CommandArgs;
using catalogue::CommandContext;
using catalogue::CommandId;
using catalogue::answer_error_text;

std::string invalid_projects(const std::string& inner) {
  return "invalid args `projects` for command `browser_set_projects`: " + inner;
}

// A missing field and one of the wrong type give different messages, both with the prefix from
// `invalid_projects`.
Result<std::string, std::string> text_field(const nlohmann::json& entry, const char* name) {
  auto it = entry.find(name);
  if (it == entry.end()) return fail(invalid_projects(std::string("missing field `") + name + "`"));
  if (!it->is_string()) return fail(invalid_projects(std::string("field `") + name + "` expected a string"));
  return it->get<std::string>();
}

Answer browser_set_quick_links(CommandContext&, const CommandArgs& args) {
  store(SHARED().quick_links, quick_link_keys(args.texts("urls")));
  return Json();
}

Answer browser_set_projects(CommandContext&, const CommandArgs& args) {
  auto projects = menu_projects(args.json("projects"));
  // Returning before the store leaves the earlier projects in place when the new list is invalid.
  if (!projects) return answer_error_text(projects.error());
  store(SHARED().projects, std::move(*projects));
  return Json();
}

awaitable<Answer> browser_request_add_resource(CommandContext& ctx, CommandArgs) {
  auto host = ctx.states().try_get<BrowserHost>();
  if (!host) {
    // With no host there is no page view to refresh from, so null is passed and no switch of
    // thread is needed.
    const auto done = request_add_page(ctx, nullptr);
    co_return done ? Answer(Json()) : answer_error_text(done.error());
  }
  // The state is refreshed from the page view, on the main thread.
  auto add = [&ctx, host]() { return request_add_page(ctx, host.get()); };
  auto added = on_main(*host, add);
  const auto done = co_await std::move(added);
  co_return done ? Answer(Json()) : answer_error_text(done.error());
}

}  // namespace

std::set<std::string> quick_link_keys(const std::vector<std::string>& urls) {
  std::set<std::string> keys;
  // The limit counts addresses given, not keys kept: one that yields no key still uses up a place,
  // and duplicates merge in the set.
  for (std::size_t i = 0; i < urls.size() && i < kMaxQuickLinks; ++i)
    if (auto key = quick_link_key(urls[i])) keys.insert(std::move(*key));
  return keys;
}

Result<std::vector<MenuProject>, std::string> menu_projects(const nlohmann::json& list) {
  if (!list.is_array()) return fail(invalid_projects("expected a list"));
  std::vector<MenuProject> projects;
  for (const auto& entry : list) {
    // Entries are checked even after the project limit is reached, so one malformed entry anywhere
    // fails the whole list.
    if (!entry.is_object()) return fail(invalid_projects("expected an object"));
    VELMAR_TRY(std::string id, text_field(entry, "id"));
    VELMAR_TRY(std::string name, text_field(entry, "name"));
    auto keys = entry.find("keys");
    if (keys == entry.end()) return fail(invalid_projects("missing field `keys`"));
    if (!keys->is_array()) return fail(invalid_projects("field `keys` expected a list"));
    // The name is repaired and trimmed before the cut, so white space at the front does not use up
    // its characters.
    MenuProject p{std::move(id), cut_chars(std::string(trim_white_space(lossy_utf8(name))), kMaxProjectNameChars), {}};
    std::size_t counted = 0;
    for (const auto& key : *keys) {
      // Tested before the count, so a key that is not a string fails the list even past the limit.
      if (!key.is_string()) return fail(invalid_projects("field `keys` expected a list of strings"));
      // A key too long to keep still counts towards the first 1000.
      if (counted++ >= kMaxProjectKeys) continue;
      const auto& text = key.get_ref<const std::string&>();
      // The length is measured in bytes. A longer key is left out without an error, and the
      // project keeps its others.
      if (text.size() <= kMaxProjectKeyBytes) p.keys.insert(text);
    }
    // Projects with an empty id, or beyond the limit, are skipped without an error once their
    // fields have been checked. A project with no keys is kept.
    if (p.id.empty() || projects.size() >= kMaxMenuProjects) continue;
    projects.push_back(std::move(p));
  }
  return projects;
}

void register_menu_handlers(catalogue::HandlerTable& table) {
  table.main_thread(CommandId::browser_set_quick_links, browser_set_quick_links);
  table.main_thread(CommandId::browser_set_projects, browser_set_projects);
  // Registered as a task because its handler is a coroutine that may wait for the main thread; the
  // setters above answer directly.
  table.task(CommandId::browser_request_add_resource, browser_request_add_resource);
}

}  // namespace velmar::browser
