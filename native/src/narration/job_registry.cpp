/*
 * Keeps the narration jobs in one guarded map and decides who may start, read or cancel them.
 * `accept` adds a job, the `record_` methods update it by id, and `status` returns a copy to its
 * owner. Cancelling only raises a flag; the entry leaves `Running` when the job reports success or
 * failure. If the guard gives no access, `accept` and `status` answer `cancelled` and the other
 * methods do nothing.
 */
#include "narration/job_registry.hpp"

#include <algorithm>
#include <utility>

#include "support/uuid_text.hpp"

namespace velmar::narration {
namespace {

NativeError generation_busy() { return NativeError::busy("Narration generation"); }

}  // namespace

bool is_job_id(std::string_view id) { return is_lower_uuid_v4(id); }

Result<Ok, NativeError> JobRegistry::accept(Job job) {
  // The checks and the insertion share one guarded call, so two callers cannot both find the
  // registry idle and both start a job.
  auto done = jobs_.with([&](std::map<std::string, Job>& jobs) -> Result<Ok, NativeError> {
    if (jobs.contains(job.status.id)) return fail(generation_busy());
    const bool running = std::any_of(jobs.begin(), jobs.end(),
                                     [](const auto& entry) { return entry.second.status.state == JobState::Running; });
    if (running) return fail(generation_busy());
    // No job is running at this point, so the erase empties the map: with 16 finished jobs kept,
    // the next accepted one ends up alone.
    if (jobs.size() >= kKeptJobs) {
      std::erase_if(jobs, [](const auto& entry) { return entry.second.status.state != JobState::Running; });
    }
    std::string id = job.status.id;
    jobs.emplace(std::move(id), std::move(job));
    return Ok{};
  });
  if (!done) return fail(NativeError::cancelled());
  return std::move(*done);
}

Result<AudioJob, NativeError> JobRegistry::status(const std::string& id, const conversations::RunOwner& owner,
                                                  std::uint64_t epoch) {
  auto found = jobs_.with([&](std::map<std::string, Job>& jobs) -> Result<AudioJob, NativeError> {
    const auto entry = jobs.find(id);
    // An unknown id, another owner and an old epoch get the same answer, so the caller cannot tell
    // which of them applied.
    if (entry == jobs.end() || !(entry->second.owner == owner) || entry->second.epoch != epoch) {
      return fail(NativeError::invalid("This narration job belongs to another conversation."));
    }
    const Job& job = entry->second;
    // Covers the time between the flag being raised and the job's own report. Once
    // `record_failure` has stored `Cancelled`, the status is returned normally.
    if (job.status.state == JobState::Running && job.cancel->load()) return fail(NativeError::cancelled());
    return job.status;
  });
  if (!found) return fail(NativeError::cancelled());
  return std::move(*found);
}

// Stores the total so far, not an increment.
void JobRegistry::record_progress(const std::string& id, std::uint64_t completed_sections) {
  (void)jobs_.with([&](std::map<std::string, Job>& jobs) {
    if (const auto entry = jobs.find(id); entry != jobs.end()) entry->second.status.completed_sections = completed_sections;
    return true;
  });
}

// The cancel flag is not consulted: a job that completes after being cancelled still reads as
// `Completed`, with its asset.
void JobRegistry::record_success(const std::string& id, AudioAsset asset) {
  (void)jobs_.with([&](std::map<std::string, Job>& jobs) {
    if (const auto entry = jobs.find(id); entry != jobs.end()) {
      entry->second.status.state = JobState::Completed;
      entry->second.status.asset = std::move(asset);
    }
    return true;
  });
}

void JobRegistry::record_failure(const std::string& id, const NativeError& error) {
  (void)jobs_.with(
      [&](std::map<std::string, Job>& jobs) {
        if (const auto entry = jobs.find(id); entry != jobs.end()) {
          Job& job = entry->second;
          // The flag decides, not the error: any failure reported after a cancel counts as
          // `Cancelled`. The error text is kept either way.
          job.status.state = job.cancel->load() ? JobState::Cancelled : JobState::Failed;
          job.status.error = error.text();
        }
        return true;
      });
}

void JobRegistry::cancel_running(std::optional<Provider> provider) {
  (void)jobs_.with(
      [&](std::map<std::string, Job>& jobs) {
        for (auto& [id, job] : jobs) {
          // The state is left alone, so `accept` stays busy until the cancelled job has reported
          // its end.
          if (job.status.state == JobState::Running && (!provider || job.provider == *provider)) job.cancel->store(true);
        }
        return true;
      });
}

void cancel_all(const StateRegistry& states) {
  if (auto jobs = states.try_get<JobRegistry>()) jobs->cancel_running();
}

}  // namespace velmar::narration
