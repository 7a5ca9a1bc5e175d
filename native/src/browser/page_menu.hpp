#pragma once
// The page view's right-click menu, the items of the application's own as
// data: which appear, their check marks, and what choosing one does. The
// window layer appends them after the web view's standard items and hands
// the chosen tag back to `choose_page_menu_item`. Main thread.
#include <optional>
#include <string>
#include <vector>

namespace velmar::browser {

class BrowserHost;

// Tags by item; a project's item in the submenu is kProjectTagBase + its
// position in the list.
enum MenuTag : int {
  kMenuProjectHolder = 0,
  kMenuAddToTasks = 1,
  kMenuAddToNotes = 2,
  kMenuAddToDocument = 3,
  kMenuAddPage = 4,
  kMenuAddLink = 5,
  kMenuQuickLink = 6,
  kProjectTagBase = 1000,
};

inline constexpr const char* kConnectToProjectTitle = "Connect Webpage to Project";

struct PageMenuItem {
  int tag = 0;
  std::string title;
  bool checked = false;
  // The holder's items; the holder itself does nothing when chosen.
  std::vector<PageMenuItem> submenu;
  bool operator==(const PageMenuItem&) const = default;
};

// What the web view's own menu holds: its Copy item (there is a selection)
// and its Copy Link item (the pointer is on a link).
struct MenuContext {
  bool selection = false;
  bool link = false;
};

// A stored project as the menu shows it for one page.
struct MenuProjectRow {
  std::string id;
  std::string name;
  bool connected = false;
  bool operator==(const MenuProjectRow&) const = default;
};

struct MenuFacts {
  MenuContext context;
  std::optional<std::string> page_url;  // the page's approved address
  bool in_quick_links = false;
  std::vector<MenuProjectRow> projects;
};

// The items in their order; the quick-link item and the project submenu
// only for a page with an approved address.
std::vector<PageMenuItem> page_menu_items(const MenuFacts& facts);

// Whether the page's quick-link key is among the quick links.
bool page_in_quick_links(const std::string& url);
// Every stored project, in order, and whether one of the page's match keys
// is among its keys.
std::vector<MenuProjectRow> projects_for_menu(const std::string& url);

// The items for the page view as it is now. A menu with a project submenu
// remembers its project ids, which its items' tags stand for.
std::vector<PageMenuItem> page_menu_for(const BrowserHost& host, const MenuContext& context);
// Acts on the item with `tag`; `was_on` is its check mark as shown. Does
// nothing before the first show.
void choose_page_menu_item(BrowserHost& host, int tag, bool was_on);

}  // namespace velmar::browser
