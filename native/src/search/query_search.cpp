#include "search/query_search.hpp"

#include "fs/utf8.hpp"
#include "search/search_cache.hpp"
#include "search/search_guard.hpp"
#include "search/search_text.hpp"
#include "search/unicode_text.hpp"

namespace velmar::search {

namespace {
bool contains(const std::string& haystack, const std::string& needle) { return haystack.find(needle) != std::string::npos; }
}  // namespace

FileMatch match_file(const std::string& path, const std::string& q) {
  const std::string_view last = std::string_view(path).substr(path.find_last_of('/') + 1);
  const std::string name = is_valid_utf8(last) ? std::string(last) : std::string();
  Json matches = Json::array();
  if (contains(lower_unicode(name), q)) matches.push_back("name");

  VELMAR_TRY(auto text, read_search_text(path));
  if (text) {
    if (!text->starts_with("---") && is_ascii(*text)) {
      // No front matter, so no list can match; the text is not needed
      // afterwards, so it is lowered where it lies.
      lower_ascii_in_place(*text);
      if (contains(*text, q)) matches.push_back("content");
    } else if (ContentPrefilter(*text).may_contain(q)) {
      const auto doc = prepared_document(*text);
      if (contains(doc->content, q)) matches.push_back("content");
      if (contains(doc->notes, q)) matches.push_back("notes");
      if (contains(doc->tasks, q)) matches.push_back("tasks");
      if (contains(doc->resources, q)) matches.push_back("resources");
    }
  }
  if (matches.empty()) return std::optional<Json>();
  Json result = Json::object();
  result["path"] = lossy_utf8(path);
  result["name"] = name;
  result["matches"] = std::move(matches);
  return std::optional<Json>(std::move(result));
}

Result<Json, NativeError> search_paths(const std::string& request_id, const std::vector<std::string>& roots,
                                       const std::string& query, const SearchBudgets& budgets) {
  VELMAR_TRY_VOID(check_roots_count(roots.size()));
  const auto trimmed = trim_white_space(query);
  if (trimmed.empty() || char_count(trimmed) > 256)
    return fail(NativeError::invalid("Search query must contain between 1 and 256 characters"));
  VELMAR_TRY(auto guard, SearchGuard::begin(request_id));
  const auto q = lower_unicode(trimmed);
  VELMAR_TRY(auto outcome, walk_markdown(roots, *guard.flag(), [&q](const std::string& p) { return match_file(p, q); },
                                         budgets));
  return search_response(request_id, std::move(outcome));
}

}  // namespace velmar::search
