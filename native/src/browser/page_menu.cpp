/*
 * Builds the application's own items for the page's right-click menu and carries out the one
 * chosen. Opening the menu gathers facts about the page, remembers the ids of the listed projects
 * and turns the facts into items; choosing later maps the tag back to an action. The page's
 * address is read again at that point, but the project comes from the remembered ids, so a project
 * list that changed in between cannot make a tag mean another project.
 */
#include "browser/page_menu.hpp"

#include "browser/browser_host.hpp"
#include "browser/page_clips.hpp"
#include "browser/shared.hpp"
#include "browser/site_keys.hpp"
#include "browser/web_address.hpp"

namespace velmar::browser {

namespace {

// The project ids of the last submenu built, by position.
Guarded<std::vector<std::string>>& menu_project_ids() {
  // Allocated once on first use and never deleted, so no destructor runs at exit while something
  // might still use it.
  static auto* ids = new Guarded<std::vector<std::string>>();
  return *ids;
}

// Returns the address as `approved_browser_url` gives it, not the raw one, and nothing if the page
// has no address or it is refused.
std::optional<std::string> approved_page_url(const BrowserHost& host) {
  auto raw = host.page_url();
  if (!raw) return std::nullopt;
  auto approved = approved_browser_url(*raw);
  if (!approved) return std::nullopt;
  return *approved;
}

std::optional<std::string> project_at(int index) {
  // The id is returned as a copy, so it stays good when the next menu replaces the list. A
  // position outside the list gives nothing.
  return *menu_project_ids().with([&](std::vector<std::string>& ids) -> std::optional<std::string> {
    if (index < 0 || static_cast<std::size_t>(index) >= ids.size()) return std::nullopt;
    return ids[static_cast<std::size_t>(index)];
  }, true);
}

}  // namespace

std::vector<PageMenuItem> page_menu_items(const MenuFacts& facts) {
  std::vector<PageMenuItem> items;
  if (facts.context.selection) {
    items.push_back({kMenuAddToTasks, "Add to Tasks"});
    items.push_back({kMenuAddToNotes, "Add to Notes"});
    items.push_back({kMenuAddToDocument, "Add to Document"});
  }
  if (facts.context.link) items.push_back({kMenuAddLink, "Add Link to Resources"});
  // Offered for every page, even one without an approved address; what follows needs that address.
  items.push_back({kMenuAddPage, "Add Page to Resources"});
  if (!facts.page_url) return items;
  items.push_back({kMenuQuickLink, "Add to Quick Links", facts.in_quick_links});
  // Returning here keeps an empty submenu out of the menu.
  if (facts.projects.empty()) return items;
  PageMenuItem holder{kMenuProjectHolder, kConnectToProjectTitle};
  for (std::size_t i = 0; i < facts.projects.size(); ++i) {
    const MenuProjectRow& p = facts.projects[i];
    // The tag encodes the position, so the third project gets 1002. The rows must therefore be in
    // the same order as the ids `page_menu_for` remembers.
    holder.submenu.push_back({kProjectTagBase + static_cast<int>(i), p.name, p.connected});
  }
  items.push_back(std::move(holder));
  return items;
}

bool page_in_quick_links(const std::string& url) {
  // An address that yields no key is reported as not among the links.
  auto key = quick_link_key(url);
  if (!key) return false;
  return *SHARED().quick_links.with([&](std::set<std::string>& links) { return links.contains(*key); }, true);
}

std::vector<MenuProjectRow> projects_for_menu(const std::string& url) {
  // Worked out once for the page, before the projects are entered. If there are no keys, every
  // project is still listed, just without a check mark.
  const std::vector<std::string> keys = page_match_keys(url);
  return *SHARED().projects.with([&](std::vector<MenuProject>& projects) {
    std::vector<MenuProjectRow> rows;
    rows.reserve(projects.size());
    for (const MenuProject& p : projects) {
      bool connected = false;
      for (const std::string& k : keys) connected = connected || p.keys.contains(k);
      rows.push_back({p.id, p.name, connected});
    }
    return rows;
  }, true);
}

std::vector<PageMenuItem> page_menu_for(const BrowserHost& host, const MenuContext& context) {
  MenuFacts facts{context, approved_page_url(host)};
  if (facts.page_url) {
    facts.in_quick_links = page_in_quick_links(*facts.page_url);
    facts.projects = projects_for_menu(*facts.page_url);
  }
  // The same condition under which `page_menu_items` adds the submenu. A menu without one leaves
  // the earlier ids in place, as none of its tags refers to them.
  if (facts.page_url && !facts.projects.empty()) {
    std::vector<std::string> ids;
    for (const MenuProjectRow& p : facts.projects) ids.push_back(p.id);
    store(menu_project_ids(), std::move(ids));
  }
  return page_menu_items(facts);
}

void choose_page_menu_item(BrowserHost& host, int tag, bool was_on) {
  catalogue::CommandContext* app = SHARED().app.load();
  if (!app) return;
  switch (tag) {
    case kMenuAddToTasks: return clip_selection(*app, host, "task");
    case kMenuAddToNotes: return clip_selection(*app, host, "note");
    case kMenuAddToDocument: return clip_selection(*app, host, "document");
    case kMenuAddPage: (void)request_add_page(*app, &host); return;
    case kMenuAddLink: return add_link_from_menu(*app, host);
    default: break;
  }
  // Drops the holder's tag 0 and the unused numbers from 7 to 999 before the page is read.
  if (tag != kMenuQuickLink && tag < kProjectTagBase) return;
  // The page may have moved on since the menu opened; the action applies to the address it has
  // now.
  auto url = approved_page_url(host);
  if (!url) return;
  const std::string title = host.read_page().title;
  // Passes the opposite of the check mark the user saw, not of what is stored now, so the request
  // follows the menu as shown.
  if (tag == kMenuQuickLink) return toggle_quick_link_from_menu(*app, host, *url, title, !was_on);
  // Tag 1002 becomes position 2, the third remembered id; a position past the list does nothing.
  if (auto id = project_at(tag - kProjectTagBase)) toggle_project_page_from_menu(*app, *id, *url, title, !was_on);
}

}  // namespace velmar::browser
