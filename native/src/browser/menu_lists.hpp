#pragma once
// The interface's quick links and projects, which the page menu shows its
// check marks from, and the strip's request to add the page to the
// document's resources.
#include <nlohmann/json.hpp>

#include <set>
#include <string>
#include <vector>

#include "browser/menu_project.hpp"
#include "catalogue/handler_table.hpp"
#include "support/result.hpp"

namespace velmar::browser {

inline constexpr std::size_t kMaxQuickLinks = 1000;
inline constexpr std::size_t kMaxMenuProjects = 200;
inline constexpr std::size_t kMaxProjectKeys = 1000;
inline constexpr std::size_t kMaxProjectKeyBytes = 16384;
inline constexpr std::size_t kMaxProjectNameChars = 80;

// The quick-link keys of the first 1000 addresses; those without one are
// skipped.
std::set<std::string> quick_link_keys(const std::vector<std::string>& urls);
// The argument of `browser_set_projects` as stored: the first 200 elements
// with an id, names trimmed and cut, the first 1000 keys of each less those
// too long. An element that does not decode fails the whole list with the
// shell's argument error text.
Result<std::vector<MenuProject>, std::string> menu_projects(const nlohmann::json& list);

void register_menu_handlers(catalogue::HandlerTable& table);

}  // namespace velmar::browser
