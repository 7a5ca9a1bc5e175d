#pragma once
// The bounded walk over a search's roots: hidden entries skipped, budgets of
// entries, files, time and results, and Markdown files matched in batches
// on up to four threads while results keep walk order.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fs/granted_path.hpp"
#include "support/json.hpp"
#include "support/native_error.hpp"
#include "support/result.hpp"
#include "support/unique_fd.hpp"

namespace velmar::search {

enum class StopReason { EntryLimit, FileLimit, ResultLimit, Deadline };
const char* stop_reason_name(StopReason reason);

struct SearchBudgets {
  std::size_t max_depth = 64;
  std::uint64_t entries = 100'000;
  std::uint64_t files = 50'000;
  std::size_t results = 2'000;
  std::chrono::seconds deadline{10};
  std::size_t batch = 256;
};

struct WalkOutcome {
  std::vector<Json> results;
  std::uint64_t warnings = 0;
  bool partial = false;
  std::optional<StopReason> stop_reason;
};

// A Markdown file the walk found, to be read relative to its folder (held
// open until the file is matched), never by its path.
struct FoundFile {
  std::shared_ptr<const UniqueFd> dir;
  std::string name;
  std::string path;  // for results and messages
};

// A file's outcome: a result record, no match, or an error (a warning).
using FileMatch = Result<std::optional<Json>, NativeError>;
using FileMatcher = std::function<FileMatch(const FoundFile& file)>;

// Each root is walked beneath the folder it was opened in. Fails only with
// `cancelled`.
Result<WalkOutcome, NativeError> walk_markdown(const std::vector<GrantedPath>& roots, const std::atomic<bool>& cancel,
                                               const FileMatcher& match, const SearchBudgets& budgets);

// Roots named by path, for callers without a grant (tests, benchmarks): the
// folder of each is opened by path; one that cannot be opened is walked as
// a failing root (a warning).
std::vector<GrantedPath> roots_by_path(const std::vector<std::string>& paths);

// The reply shared by both searches: requestId, results, partial,
// stopReason (left out when none) and warnings.
Json search_response(const std::string& request_id, WalkOutcome outcome);

// Checks shared by both searches before anything is walked.
Result<Ok, NativeError> check_roots_count(std::size_t count);

}  // namespace velmar::search
