#pragma once
// The process's image generation jobs: each job's record as the page reads
// it, the turn that owns it, the cancel flag it shares with its agent run and
// the automation epoch it was accepted in. At most two run at once; finished
// jobs stay readable until sixteen entries make room for new ones.
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "conversations/run_owner.hpp"
#include "media/canvas_images.hpp"
#include "support/guarded.hpp"
#include "support/state_registry.hpp"

namespace velmar::media {

using CancelFlag = std::shared_ptr<std::atomic<bool>>;

struct ImageJob {
  std::string id;
  std::string state = "running";  // "running", "completed", "failed" or "cancelled"
  std::optional<ImageAsset> asset;
  std::optional<std::string> error;
};
Json to_json(const ImageJob& job);

struct Job {
  ImageJob record;
  conversations::RunOwner owner;
  CancelFlag cancel;
  std::uint64_t epoch = 0;
};

inline constexpr std::size_t kMaxRunningJobs = 2;
inline constexpr std::size_t kPruneAt = 16;
inline constexpr std::size_t kMaxErrorChars = 512;

// The first `limit` Unicode scalar values of valid UTF-8 text.
std::string first_chars(std::string_view text, std::size_t limit);

class ImageState {
 public:
  // Refuses a known id or a third running job with `busy`; makes room first
  // when the map is full. A poisoned map answers `cancelled`.
  Result<Ok, NativeError> admit(Job job);
  // The outcome of the job `id`: its asset, or the error that ended it.
  // Dropped when the job is gone or the map is poisoned.
  void record(const std::string& id, Result<ImageAsset, NativeError> outcome);
  // The record of the job `id`, for its owner in its own epoch.
  Result<ImageJob, NativeError> status(const std::string& id, const conversations::RunOwner& owner,
                                       std::uint64_t epoch);
  // Sets the flag of every running job.
  void cancel_all();

 private:
  std::shared_ptr<Guarded<std::map<std::string, Job>>> jobs_ = std::make_shared<Guarded<std::map<std::string, Job>>>();
};

// Stopping all AI work: every running generation is asked to stop.
void cancel_all(const StateRegistry& states);

}  // namespace velmar::media
