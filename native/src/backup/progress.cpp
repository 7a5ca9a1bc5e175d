/*
 * Turns backup progress into a whole percentage, passes on only the reports worth sending, and
 * builds their JSON form. ProgressReporter remembers the last stage and percentage sent, and the
 * percent_of overloads choose what to measure for the current stage.
 */
#include "backup/progress.hpp"

#include <limits>
#include <string>

namespace velmar::backup {

namespace {

std::uint64_t percent_of(std::uint64_t done, std::uint64_t total) {
  if (total == 0) return 100;
  std::uint64_t scaled;
  if (__builtin_mul_overflow(done, std::uint64_t{100}, &scaled)) scaled = std::numeric_limits<std::uint64_t>::max();
  // Division rounds down and the cap handles `done` above `total`: 3 of 8 gives 37, and 9 of 8
  // gives 100.
  return std::min<std::uint64_t>(scaled / total, 100);
}

std::uint64_t percent_of(const BackupProgress& p) {
  switch (p.stage) {
    case BackupStage::Inspecting:
      return percent_of(p.files_completed, p.files_total);
    case BackupStage::Archiving:
      // Empty files have no bytes to measure by, so the file count stands in.
      return p.bytes_total > 0 ? percent_of(p.bytes_completed, p.bytes_total)
                               : percent_of(p.files_completed, p.files_total);
    // These stages have no percentage of their own; a constant 100 means one report on entry and
    // none after it.
    default:
      return 100;
  }
}

}  // namespace

const char* stage_word(BackupStage stage) {
  switch (stage) {
    case BackupStage::Inspecting: return "inspecting";
    case BackupStage::Archiving: return "archiving";
    case BackupStage::Validating: return "validating";
    case BackupStage::Publishing: return "publishing";
    case BackupStage::Completed: return "completed";
  }
  return "completed";
}

Json to_json(const BackupProgress& p) {
  Json out = Json::object();
  out["stage"] = stage_word(p.stage);
  out["filesCompleted"] = p.files_completed;
  out["filesTotal"] = p.files_total;
  // Decimal text keeps large byte counts exact for readers that hold JSON numbers as doubles.
  out["bytesCompleted"] = std::to_string(p.bytes_completed);
  out["bytesTotal"] = std::to_string(p.bytes_total);
  return out;
}

void ProgressReporter::report(const BackupProgress& progress) {
  const bool changed = stage_ != progress.stage;
  if (changed) {
    stage_ = progress.stage;
    // A new stage may start below the percentage the last one reached, so the old mark must not
    // silence it.
    percent_ = 0;
  }
  const std::uint64_t percent = percent_of(progress);
  if (!changed && percent <= percent_) return;
  percent_ = percent;
  if (sink_) sink_(progress);
}

}  // namespace velmar::backup
