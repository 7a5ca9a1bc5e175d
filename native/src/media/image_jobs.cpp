/*
 * Keeps the image jobs in one guarded map, keyed by job id. A job enters as running through
 * `admit`, gets its final state from `record`, and can be read by `status` before and after that.
 * `with` wraps a step's own result in a second one that fails when the map is poisoned, so `admit`
 * and `status` check the outer result before passing on the inner.
 */
#include "media/image_jobs.hpp"

#include "support/utf8.hpp"

namespace velmar::media {

namespace {

constexpr const char* kOperation = "Canvas image generation";

bool running(const Job& job) { return job.record.state == "running"; }

}  // namespace

Json to_json(const ImageJob& job) {
  Json out = Json::object();
  out["id"] = job.id;
  out["state"] = job.state;
  out["asset"] = job.asset ? to_json(*job.asset) : Json(nullptr);
  out["error"] = job.error ? Json(*job.error) : Json(nullptr);
  return out;
}

std::string first_chars(std::string_view text, std::size_t limit) {
  std::size_t at = 0;
  // Stepping by whole scalars means the cut never splits one: "aéb" with a limit of 2 gives the
  // three bytes of "aé".
  for (std::size_t n = 0; n < limit && at < text.size(); ++n) (void)next_scalar(text, at);
  return std::string(text.substr(0, at));
}

Result<Ok, NativeError> ImageState::admit(Job job) {
  auto admitted = jobs_->with([&](std::map<std::string, Job>& jobs) -> Result<Ok, NativeError> {
    if (jobs.contains(job.record.id)) return fail(NativeError::busy(kOperation));
    std::size_t active = 0;
    for (const auto& [id, entry] : jobs) active += running(entry);
    if (active >= kMaxRunningJobs) return fail(NativeError::busy(kOperation));
    // Running jobs are counted before this, so a refused job removes nothing. All finished jobs go
    // at once: with 16 entries, one of them running, 15 are erased and the new job makes two.
    if (jobs.size() >= kPruneAt) std::erase_if(jobs, [](const auto& entry) { return !running(entry.second); });
    std::string id = job.record.id;
    jobs.emplace(std::move(id), std::move(job));
    return Ok{};
  });
  if (!admitted) return fail(NativeError::cancelled());
  return std::move(*admitted);
}

void ImageState::record(const std::string& id, Result<ImageAsset, NativeError> outcome) {
  (void)jobs_->with([&](std::map<std::string, Job>& jobs) {
    auto found = jobs.find(id);
    if (found == jobs.end()) return false;
    ImageJob& job = found->second.record;
    if (outcome) {
      job.state = "completed";
      job.asset = std::move(*outcome);
    } else {
      // The flag decides only how an error is named; a job that delivered its image is completed
      // even if the flag was set meanwhile.
      job.state = found->second.cancel->load() ? "cancelled" : "failed";
      job.error = first_chars(lossy_utf8(outcome.error().text()), kMaxErrorChars);
    }
    return true;
  });
}

Result<ImageJob, NativeError> ImageState::status(const std::string& id, const conversations::RunOwner& owner,
                                                 std::uint64_t epoch) {
  auto read = jobs_->with([&](std::map<std::string, Job>& jobs) -> Result<ImageJob, NativeError> {
    auto found = jobs.find(id);
    // An unknown id, another owner and a different epoch give the same error, so the answer does
    // not tell which it was.
    if (found == jobs.end() || !(found->second.owner == owner) || found->second.epoch != epoch)
      return fail(NativeError::invalid("This image job does not belong to the conversation"));
    if (running(found->second) && found->second.cancel->load()) return fail(NativeError::cancelled());
    return found->second.record;
  });
  if (!read) return fail(NativeError::cancelled());
  return std::move(*read);
}

void ImageState::cancel_all() {
  (void)jobs_->with([](std::map<std::string, Job>& jobs) {
    // This only asks: a job keeps its running place until `record` ends it.
    for (auto& [id, job] : jobs)
      if (running(job)) job.cancel->store(true);
    return true;
  });
}

void cancel_all(const StateRegistry& states) {
  if (auto images = states.try_get<ImageState>()) images->cancel_all();
}

}  // namespace velmar::media
