#pragma once
// The page's feed to the bubble: the Inbox and Next files, the Projects
// with their folders, the folders outside any Project and the page's
// accent. The bubble keeps the last feed that reads as an object; anything
// else leaves it as it was. Every value is tested for its type where it is
// read, so a wrong one only falls back to its default.
#include <optional>
#include <string>
#include <vector>

#include "panels/colour.hpp"
#include "support/json.hpp"

namespace velmar::panels {

// The accent while the feed names none that reads.
inline constexpr Colour kDefaultAccent{0, 0.52, 1.0, 1};

class BubbleFeed {
 public:
  // Takes `text` as the new feed, whole, when it parses to an object;
  // false (the previous feed kept) otherwise.
  bool accept(const std::string& text);

  bool has_feed() const { return feed_.is_object(); }
  const Json& feed() const { return feed_; }
  // Whether the page has finished loading; false before any feed.
  bool ready() const;
  // The objects among the elements of `key`'s array, in order; none when
  // the key is absent or not an array.
  std::vector<Json> array(const char* key) const;
  Colour accent() const;
  std::vector<Json> inbox_files() const { return array("inbox"); }

 private:
  Json feed_;
};

// The project filter in effect: the stored ids (an array, else no filter)
// of the Projects still in the feed, in the feed's order.
std::vector<std::string> next_project_filter(const BubbleFeed& feed, const Json& stored);
// The Next entries belonging to at least one filtered Project; all of them
// without a filter.
std::vector<Json> filtered_next_files(const BubbleFeed& feed, const std::vector<std::string>& filter);
// "All Projects", the one filtered Project's name, or "%lu Projects".
std::string filter_label(const BubbleFeed& feed, const std::vector<std::string>& filter);

struct FilterMenuItem {
  std::string title;
  // The Project's id; none for "All Projects" and the separator.
  std::optional<std::string> id;
  bool checked = false;
  bool separator = false;
  // Whether choosing it does anything: not for a separator, nor for a
  // Project without a text id, which no filter can hold.
  bool enabled = true;
};
// The "Projects" menu of the Next list's chip: "All Projects", then a
// separator and every Project with a text name.
std::vector<FilterMenuItem> filter_menu(const BubbleFeed& feed, const std::vector<std::string>& filter);
// The filter to store after toggling `id`: an array, or null (no filter)
// when it ends empty. Ids of vanished Projects are dropped.
Json toggled_filter(std::vector<std::string> filter, const std::string& id);

}  // namespace velmar::panels
