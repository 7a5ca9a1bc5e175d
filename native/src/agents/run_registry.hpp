#pragma once
// The process-wide registry of agent runs: at most two at once and one per
// document or conversation; each run's cancellation flag; cancellations
// that arrive before their run started (kept 60 s); and the sign-in folders
// that outlive their command. A Lease ties a run's entry to its worker.
#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "conversations/run_owner.hpp"
#include "support/guarded.hpp"
#include "support/wait_clock.hpp"

namespace velmar::agents {

using conversations::RunOwner;
using CancelFlag = std::shared_ptr<std::atomic<bool>>;

// A folder kept past its command, removed at exit only while it is still
// the same directory.
struct KeptFolder {
  std::string path;
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
};

struct ActiveRun {
  std::string request_id;
  RunOwner owner;
  CancelFlag flag;
  std::uint64_t epoch = 0;
};

using RunTable = std::map<std::string, ActiveRun>;

class Lease {
 public:
  Lease(std::string request_id, std::shared_ptr<Guarded<RunTable>> table, CancelFlag flag)
      : request_id_(std::move(request_id)), table_(std::move(table)), flag_(std::move(flag)) {}
  Lease(Lease&&) = default;
  Lease& operator=(Lease&&) = delete;
  ~Lease();
  const CancelFlag& flag() const { return flag_; }
  const std::string& request_id() const { return request_id_; }

 private:
  std::string request_id_;
  std::shared_ptr<Guarded<RunTable>> table_;
  CancelFlag flag_;
};

// The live events one run may send: 16,384 events, 1 MiB of reply text,
// 64 KiB of activity text.
class EventBudget {
 public:
  // The new event count, or none when refused (nothing changes then).
  std::optional<std::uint64_t> accept(std::string_view kind, std::uint64_t length);

 private:
  std::uint64_t events_ = 0;
  std::uint64_t delta_bytes_ = 0;
  std::uint64_t activity_bytes_ = 0;
};

bool valid_request_id(std::string_view id);

class AiState {
 public:
  explicit AiState(std::shared_ptr<WaitClock> clock = steady_wait_clock()) : clock_(std::move(clock)) {}

  Result<Lease, NativeError> reserve(const std::string& request_id, const RunOwner& owner, std::uint64_t epoch);
  // One run, or every run when none is given. True when a flag went from
  // clear to set.
  bool cancel(const std::optional<std::string>& request_id);
  bool owns(const std::string& request_id, const RunOwner& owner, std::uint64_t epoch, const CancelFlag& flag);
  Result<CancelFlag, NativeError> image_cancellation(const std::string& request_id, const RunOwner& owner,
                                                     std::uint64_t epoch);
  // Request ids of the active runs; empty when the table is unusable.
  std::vector<std::string> active_ids();
  std::optional<std::size_t> active_count();

  Result<Ok, NativeError> keep_folder(KeptFolder folder);
  // Takes every kept folder out; none when the list is unusable.
  std::optional<std::vector<KeptFolder>> take_kept_folders();

 private:
  using Marks = std::map<std::string, WaitClock::time_point>;
  void forget_old(Marks& marks);

  std::shared_ptr<WaitClock> clock_;
  std::shared_ptr<Guarded<RunTable>> table_ = std::make_shared<Guarded<RunTable>>();
  Guarded<Marks> cancelled_;
  Guarded<std::vector<KeptFolder>> kept_;
};

}  // namespace velmar::agents
