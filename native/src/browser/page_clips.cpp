/*
 * Turns choices from the page menu into events for the `main` webview. Selection, link and icon
 * are read by evaluating a script in the page and handling its answer in a callback, so the event
 * may go out after the function has returned. These callbacks hold the command context by
 * reference, so it must outlive them. The two toggles also update the shared quick links or
 * projects, and do so before they emit.
 */
#include "browser/page_clips.hpp"

#include "browser/context_link.hpp"
#include "browser/cut_text.hpp"
#include "browser/page_refresh.hpp"
#include "browser/shared.hpp"
#include "browser/site_keys.hpp"
#include "browser/web_address.hpp"
#include "support/json_bounded.hpp"
#include "support/white_space.hpp"

namespace velmar::browser {

namespace {

using catalogue::CommandContext;
using catalogue::EventTarget;

const EventTarget kMain = EventTarget::webview("main");

// A selection of more than a million UTF-16 units never reaches a clip of
// 20,000 characters; the page cuts it so that little crosses over.
constexpr const char* kSelectionScript = R"js((() => {
  const s = String(window.getSelection ? (window.getSelection() || '') : '');
  return JSON.stringify(s.replace(/^\s+/, '').slice(0, 1000000));
})())js";

// The first link of the highest score: apple-touch icons 0, "any" sizes
// 1024, else the leading number of `sizes` (16 without one, or for 0).
constexpr const char* kIconScript = R"js((() => {
  let best = null, bestScore = -1;
  for (const link of document.querySelectorAll('link[rel~="icon" i],link[rel~="apple-touch-icon" i]')) {
    if (!link.getAttribute('href')) continue;
    const rel = (link.getAttribute('rel') || '').toLowerCase();
    const sizes = link.getAttribute('sizes') || '';
    let score;
    if (rel.includes('apple')) score = 0;
    else if (sizes.toLowerCase().includes('any')) score = 1024;
    else { const n = parseInt(sizes, 10); score = Number.isFinite(n) && n > 0 ? n : 16; }
    if (score > bestScore) { best = link; bestScore = score; }
  }
  return JSON.stringify(best ? best.href : '');
})())js";

// The link text is cut in the page too, far past the 200 characters kept.
constexpr const char* kContextLinkScript = R"js((() => {
  const l = window.__velmarContextLink;
  if (!l || typeof l !== 'object') return JSON.stringify(null);
  return JSON.stringify({ href: l.href, text: typeof l.text === 'string' ? l.text.slice(0, 4096) : l.text });
})())js";

// A JSON text small enough to read; icon addresses past 2048 bytes are
// refused anyway.
std::optional<std::string> decoded_string(const std::string& result, std::size_t max_bytes) {
  // The length is tested before parsing, so an oversized result costs no parse. JSON that is not a
  // string, such as null or 42, also gives none.
  if (result.size() > max_bytes) return std::nullopt;
  nlohmann::json v = parse_bounded(result);
  if (!v.is_string()) return std::nullopt;
  return v.get<std::string>();
}

std::string toggle_title(const std::string& title) {
  // White space is trimmed before the cut, so leading blanks don't use up the 200 characters.
  return cut_chars(std::string(trim_white_space(lossy_utf8(title))), kMaxToggleTitleChars);
}

Json quick_link_json(const std::string& url, const std::string& title, const std::optional<std::string>& icon,
                     bool keep) {
  Json j = Json::object();
  j["url"] = url;
  j["title"] = title;
  j["icon"] = icon ? Json(*icon) : Json();
  j["keep"] = keep;
  return j;
}

}  // namespace

// Passing the result's own size as the limit keeps the length test from refusing it. A quoted "
// hi " becomes hi, while a bare 42 is not a JSON string and stays 42.
std::string clip_text(const std::string& result) {
  // Whatever the page gave counts, even when it is not a JSON string.
  const std::string text = decoded_string(result, result.size()).value_or(result);
  return cut_chars(std::string(trim_white_space(lossy_utf8(text))), kMaxClipChars);
}

std::optional<std::string> icon_from_result(const std::string& result) {
  auto href = decoded_string(result, 6 * kMaxIconBytes + 2);
  if (!href || href->size() > kMaxIconBytes) return std::nullopt;
  auto url = approved_browser_url(*href);
  if (!url) return std::nullopt;
  return *url;
}

std::string selection_script() { return kSelectionScript; }
std::string icon_script() { return kIconScript; }
std::string context_link_script() { return kContextLinkScript; }

void clip_selection(CommandContext& app, BrowserHost& host, const std::string& target) {
  if (!host.has_page()) return;
  // Done before the script is evaluated, because the clip's address and title come from the shared
  // state, which the callback reads when the answer arrives.
  refresh_state(app, host);
  (void)host.evaluate_in_page(kSelectionScript, [&app, target](std::optional<std::string> result) {
    if (!result) return;
    std::string text = clip_text(*result);
    // A selection of white space alone is empty after trimming and sends no clip.
    if (text.empty()) return;
    const BrowserState s = copy_of(SHARED().state);
    Json clip = Json::object();
    clip["target"] = target;
    clip["text"] = std::move(text);
    clip["url"] = s.url;
    clip["title"] = s.title;
    app.emit("browser://clip", std::move(clip), kMain);
  });
}

void add_link_from_menu(CommandContext& app, BrowserHost& host) {
  if (!host.has_page()) return;
  (void)host.evaluate_in_page(kContextLinkScript, [&app](std::optional<std::string> result) {
    // A failed evaluation and an answer without a usable link end the same way, in the notice.
    auto link = result ? context_link(*result) : std::nullopt;
    if (!link) {
      // Said on the strip without revealing it.
      app.emit("browser://notice", Json(kUnreadableLink), EventTarget::webview("browser-controls"));
      return;
    }
    // Only address and title are filled in and the rest keeps its defaults, so a link travels in
    // the same form as a page from request_add_page.
    BrowserState s;
    s.url = link->url;
    s.title = link->text;
    app.emit("browser://add-resource", state_json(s), kMain);
  });
}

Result<Ok, std::string> request_add_page(CommandContext& app, BrowserHost* host) {
  // Without a host the last stored state is used as it stands.
  if (host) refresh_state(app, *host);
  const BrowserState s = copy_of(SHARED().state);
  VELMAR_TRY_VOID(approved_browser_url(s.url));
  app.emit("browser://add-resource", state_json(s), kMain);
  return Ok{};
}

void toggle_quick_link_from_menu(CommandContext& app, BrowserHost& host, const std::string& url,
                                 const std::string& title, bool keep) {
  auto approved = approved_browser_url(url);
  if (!approved) return;
  if (auto key = quick_link_key(*approved)) {
    (void)SHARED().quick_links.with([&](std::set<std::string>& links) {
      if (keep)
        links.insert(*key);
      else
        links.erase(*key);
      return true;
    }, true);
  }
  const std::string shown = toggle_title(title);
  // Removal needs nothing from the page, so it is sent at once with a null icon.
  if (!keep) {
    app.emit("browser://quick-link", quick_link_json(*approved, shown, std::nullopt, false), kMain);
    return;
  }
  if (!host.has_page()) return;
  // Copied because the callback can run after the locals here are gone.
  const std::string page = *approved;
  (void)host.evaluate_in_page(kIconScript, [&app, page, shown](std::optional<std::string> result) {
    // A missing or refused icon doesn't hold back the quick link; it goes out with null instead.
    const auto icon = result ? icon_from_result(*result) : std::nullopt;
    app.emit("browser://quick-link", quick_link_json(page, shown, icon, true), kMain);
  });
}

void toggle_project_page_from_menu(CommandContext& app, const std::string& project_id, const std::string& url,
                                   const std::string& title, bool keep) {
  auto approved = approved_browser_url(url);
  if (!approved) return;
  if (auto key = quick_link_key(*approved)) {
    // Connecting stores one key, but disconnecting erases every match key of the address, so a
    // page kept under another of them is removed too.
    const std::vector<std::string> matches = keep ? std::vector<std::string>{} : page_match_keys(*approved);
    (void)SHARED().projects.with([&](std::vector<MenuProject>& projects) {
      for (MenuProject& p : projects) {
        // An id that matches no project changes nothing here, and the event below is still sent.
        if (p.id != project_id) continue;
        if (keep)
          p.keys.insert(*key);
        else
          for (const std::string& m : matches) p.keys.erase(m);
        break;
      }
      return true;
    }, true);
  }
  Json toggle = Json::object();
  toggle["projectId"] = project_id;
  toggle["url"] = *approved;
  toggle["title"] = toggle_title(title);
  toggle["keep"] = keep;
  app.emit("browser://project-page", std::move(toggle), kMain);
}

}  // namespace velmar::browser
