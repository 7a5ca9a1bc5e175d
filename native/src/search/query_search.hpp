#pragma once
// The query search: which Markdown files mention one query, and where
// (name, body, or the notes, tasks and resources lists).
#include <string>
#include <vector>

#include "search/markdown_walk.hpp"

namespace velmar::search {

// `q` is the lowered query.
FileMatch match_file(const FoundFile& file, const std::string& q);

// `roots` are authorised and opened beneath their grants. The
// SearchResponse, or the error.
Result<Json, NativeError> search_paths(const std::string& request_id, const std::vector<GrantedPath>& roots,
                                       const std::string& query, const SearchBudgets& budgets = {});
// Roots named by path (see roots_by_path).
Result<Json, NativeError> search_paths(const std::string& request_id, const std::vector<std::string>& roots,
                                       const std::string& query, const SearchBudgets& budgets = {});

}  // namespace velmar::search
