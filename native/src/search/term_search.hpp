#pragma once
// The term search of the quick-search panel: per term, the parts of each
// file that contain it, and one short snippet around an occurrence.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "search/markdown_walk.hpp"

namespace velmar::search {

struct TermSnippet {
  std::string kind;
  std::string text;
};

// The excerpt of `source` around the first occurrence of the lowered term:
// 96 characters starting 28 before it, with ellipses where cut.
std::string snippet_window(std::string_view source, std::string_view term);

// `terms` are trimmed and lowered.
FileMatch match_file_terms(const FoundFile& file, const std::vector<std::string>& terms);

// `roots` are authorised and opened beneath their grants.
Result<Json, NativeError> search_terms(const std::string& request_id, const std::vector<GrantedPath>& roots,
                                       const std::vector<std::string>& terms, const SearchBudgets& budgets = {});
// Roots named by path (see roots_by_path).
Result<Json, NativeError> search_terms(const std::string& request_id, const std::vector<std::string>& roots,
                                       const std::vector<std::string>& terms, const SearchBudgets& budgets = {});

}  // namespace velmar::search
