/*
 * Runs the query search: search_paths checks the root count and the query, takes a search slot,
 * then has walk_markdown call match_file on the files it finds and turns the outcome into the
 * reply. The lowered query is shared by reference with the matcher, which keeps no state of its
 * own between files. Text that starts with "---" or is not plain ASCII passes a prefilter before
 * it reaches the shared document cache.
 */
#include "search/query_search.hpp"

#include "fs/conversation_file.hpp"
#include "search/search_cache.hpp"
#include "search/search_guard.hpp"
#include "search/search_text.hpp"
#include "search/unicode_text.hpp"
#include "support/utf8.hpp"

namespace velmar::search {

namespace {
}  // namespace

FileMatch match_file(const FoundFile& file, const std::string& q) {
  const std::string& path = file.path;
  // A name that is not valid UTF-8 becomes empty, so it cannot match a non-empty query and the
  // result carries no name.
  const std::string name = is_valid_utf8(file.name) ? file.name : std::string();
  Json matches = Json::array();
  if (contains(lower_unicode(name), q)) matches.push_back("name");

  // A read error is returned even when the name already matched, while a file over the size limit
  // gives no text and can still match by name.
  VELMAR_TRY(auto text, read_search_text(file.dir->get(), file.name, path));
  // A conversation moved out of its folder is still private.
  if (text && has_conversation_marker_in_utf8(*text)) return std::optional<Json>();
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

Result<Json, NativeError> search_paths(const std::string& request_id, const std::vector<GrantedPath>& roots,
                                       const std::string& query, const SearchBudgets& budgets) {
  VELMAR_TRY_VOID(check_roots_count(roots.size()));
  const auto trimmed = trim_white_space(query);
  if (trimmed.empty() || char_count(trimmed) > 256)
    return fail(NativeError::invalid("Search query must contain between 1 and 256 characters"));
  // Taken after the checks, so a refused query uses no slot. The guard has to outlive the walk,
  // which reads its cancel flag.
  VELMAR_TRY(auto guard, SearchGuard::begin(request_id));
  const auto q = lower_unicode(trimmed);
  VELMAR_TRY(auto outcome, walk_markdown(roots, *guard.flag(), [&q](const FoundFile& f) { return match_file(f, q); },
                                         budgets));
  return search_response(request_id, std::move(outcome));
}

Result<Json, NativeError> search_paths(const std::string& request_id, const std::vector<std::string>& roots,
                                       const std::string& query, const SearchBudgets& budgets) {
  return search_paths(request_id, roots_by_path(roots), query, budgets);
}

}  // namespace velmar::search
