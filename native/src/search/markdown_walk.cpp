#include "search/markdown_walk.hpp"

#include <fcntl.h>

#include <utility>

#include "fs/conversation_directory.hpp"
#include "fs/path_extension.hpp"
#include "search/batch_pool.hpp"
#include "search/tree_walk.hpp"
#include "support/utf8.hpp"

namespace velmar::search {

namespace {

// A batch is matched early once its files span this many folders, each
// held open until then.
constexpr std::size_t kMaxHeldFolders = 64;

// The walk fills one batch while the pool matches the one before; a batch's
// outcomes are taken in walk order before the next is started. Warnings of
// the walk are kept apart until the batches before them are taken, so a
// search that reaches the result budget counts none from beyond its last
// batch, as if the walk had stopped there.
class MarkdownWalk {
 public:
  MarkdownWalk(const std::atomic<bool>& cancel, const FileMatcher& match, const SearchBudgets& budgets)
      : cancel_(cancel), budgets_(budgets), start_(std::chrono::steady_clock::now()), pool_(cancel, match) {
    batch_.reserve(budgets.batch);
    flight_.reserve(budgets.batch);
  }

  Result<WalkOutcome, NativeError> run(const std::vector<GrantedPath>& roots) {
    for (const auto& root : roots) {
      walk_tree_at(root.dir.get(), root.name, root.path.string(), WalkOptions{budgets_.max_depth, true},
                   [this](const WalkEntry& e) { return visit(e); });
      if (failure_ || walk_stop_ || result_budget_) break;
    }
    // The files still in the batch are matched even when a budget stopped
    // the walk.
    if (!failure_ && !result_budget_ && dispatch()) settle();
    if (failure_) return fail(std::move(*failure_));
    if (!result_budget_) {
      outcome_.warnings += walk_warnings_;
      if (walk_stop_) {
        outcome_.partial = true;
        outcome_.stop_reason = walk_stop_;
      }
    }
    return std::move(outcome_);
  }

 private:
  WalkStep visit(const WalkEntry& e) {
    const bool utf8_name = e.error || is_valid_utf8(e.name);
    if (!e.error && !e.name.empty() && e.name.front() == '.' && utf8_name) return WalkStep::SkipChildren;
    // Saved AI conversations are private to their document: never results.
    if (!e.error && e.kind == EntryKind::Directory && is_conversation_directory_at(e.dir, std::string(e.name)))
      return WalkStep::SkipChildren;
    if (cancel_.load()) {
      failure_ = NativeError::cancelled();
      return WalkStep::Stop;
    }
    if (std::chrono::steady_clock::now() - start_ >= budgets_.deadline) return stop(StopReason::Deadline);
    if (entries_ >= budgets_.entries) return stop(StopReason::EntryLimit);
    ++entries_;
    if (e.error) {
      ++walk_warnings_;
      return WalkStep::Continue;
    }
    // A name that is not UTF-8 has no path a result could carry without
    // naming another entry (its lossy form may exist too): left out.
    if (!utf8_name) return WalkStep::SkipChildren;
    if (e.kind != EntryKind::File || !is_markdown_name(e.name)) return WalkStep::Continue;
    if (files_ >= budgets_.files) return stop(StopReason::FileLimit);
    auto dir = hold_folder(e.dir, e.folder);
    if (!dir) {
      ++walk_warnings_;
      return WalkStep::Continue;
    }
    batch_.push_back(FoundFile{std::move(*dir), std::string(e.name), std::string(e.path)});
    if (batch_.size() >= budgets_.batch || held_folders_ >= kMaxHeldFolders) {
      if (!dispatch()) return WalkStep::Stop;
    }
    ++files_;
    return WalkStep::Continue;
  }

  // The walk's folder `dir`, kept open for the files of the batch; one
  // descriptor per folder, shared by its files.
  std::optional<std::shared_ptr<const UniqueFd>> hold_folder(int dir, const EntryIdentity& folder) {
    if (held_ && held_id_ == folder) return held_;
    UniqueFd copy(::fcntl(dir, F_DUPFD_CLOEXEC, 0));
    if (!copy) return std::nullopt;
    held_ = std::make_shared<const UniqueFd>(std::move(copy));
    held_id_ = folder;
    ++held_folders_;
    return held_;
  }

  WalkStep stop(StopReason reason) {
    walk_stop_ = reason;
    return WalkStep::Stop;
  }

  // Takes the batch being matched, then starts the one just filled; false
  // when the search ends here.
  bool dispatch() {
    if (!settle()) return false;
    if (batch_.empty()) return true;
    std::swap(flight_, batch_);
    flight_warnings_ = std::exchange(walk_warnings_, 0);
    held_.reset();
    held_folders_ = 0;
    pool_.start(flight_);
    in_flight_ = true;
    return true;
  }

  // Waits for the batch being matched and takes its outcomes in order;
  // false when the search ends here (cancelled or the result budget).
  bool settle() {
    if (!in_flight_) return true;
    in_flight_ = false;
    outcome_.warnings += flight_warnings_;
    auto matched = pool_.collect();
    flight_.clear();
    if (!matched) {
      failure_ = std::move(matched.error());
      return false;
    }
    for (auto& m : *matched) {
      if (!m) ++outcome_.warnings;
      else if (*m) outcome_.results.push_back(std::move(**m));
      if (outcome_.results.size() >= budgets_.results) {
        outcome_.partial = true;
        outcome_.stop_reason = StopReason::ResultLimit;
        result_budget_ = true;
        return false;
      }
    }
    return true;
  }

  const std::atomic<bool>& cancel_;
  const SearchBudgets& budgets_;
  const std::chrono::steady_clock::time_point start_;
  std::vector<FoundFile> batch_;   // being filled by the walk
  std::vector<FoundFile> flight_;  // being matched
  std::uint64_t walk_warnings_ = 0;    // since the batch being filled began
  std::uint64_t flight_warnings_ = 0;  // of the walk before the batch being matched
  bool in_flight_ = false;
  std::shared_ptr<const UniqueFd> held_;
  EntryIdentity held_id_;
  std::size_t held_folders_ = 0;
  WalkOutcome outcome_;
  std::uint64_t entries_ = 0;
  std::uint64_t files_ = 0;
  std::optional<StopReason> walk_stop_;
  bool result_budget_ = false;
  std::optional<NativeError> failure_;
  // Last: ended first, after the batch it may still be matching.
  BatchPool pool_;
};

}  // namespace

const char* stop_reason_name(StopReason reason) {
  switch (reason) {
    case StopReason::EntryLimit: return "entry_limit";
    case StopReason::FileLimit: return "file_limit";
    case StopReason::ResultLimit: return "result_limit";
    case StopReason::Deadline: return "deadline";
  }
  return "";
}

Result<WalkOutcome, NativeError> walk_markdown(const std::vector<GrantedPath>& roots, const std::atomic<bool>& cancel,
                                               const FileMatcher& match, const SearchBudgets& budgets) {
  return MarkdownWalk(cancel, match, budgets).run(roots);
}

std::vector<GrantedPath> roots_by_path(const std::vector<std::string>& paths) {
  std::vector<GrantedPath> roots;
  for (const auto& path : paths) {
    auto opened = open_parent_by_path(path);
    if (opened) roots.push_back(std::move(*opened));
    else roots.push_back(GrantedPath{UniqueFd(), std::filesystem::path(path).filename().native(), path});
  }
  return roots;
}

Json search_response(const std::string& request_id, WalkOutcome outcome) {
  Json reply = Json::object();
  reply["requestId"] = request_id;
  reply["results"] = Json::array();
  for (auto& r : outcome.results) reply["results"].push_back(std::move(r));
  reply["partial"] = outcome.partial;
  if (outcome.stop_reason) reply["stopReason"] = stop_reason_name(*outcome.stop_reason);
  reply["warnings"] = outcome.warnings;
  return reply;
}

Result<Ok, NativeError> check_roots_count(std::size_t count) {
  if (count < 1 || count > 32) return fail(NativeError::invalid("Search requires between 1 and 32 roots"));
  return Ok{};
}

}  // namespace velmar::search
