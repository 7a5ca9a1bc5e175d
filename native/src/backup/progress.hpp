#pragma once
// The `backup-progress` payload and its throttle: every change of stage is
// reported, and within a stage only a rise of the whole percentage.
#include <cstdint>
#include <functional>
#include <optional>

#include "support/json.hpp"

namespace velmar::backup {

enum class BackupStage { Inspecting, Archiving, Validating, Publishing, Completed };
const char* stage_word(BackupStage stage);

struct BackupProgress {
  BackupStage stage;
  std::uint64_t files_completed = 0;
  std::uint64_t files_total = 0;
  std::uint64_t bytes_completed = 0;
  std::uint64_t bytes_total = 0;
};
Json to_json(const BackupProgress& progress);

using ProgressSink = std::function<void(const BackupProgress&)>;

class ProgressReporter {
 public:
  explicit ProgressReporter(ProgressSink sink) : sink_(std::move(sink)) {}
  void report(const BackupProgress& progress);

 private:
  ProgressSink sink_;
  std::optional<BackupStage> stage_;
  std::uint64_t percent_ = 0;
};

}  // namespace velmar::backup
