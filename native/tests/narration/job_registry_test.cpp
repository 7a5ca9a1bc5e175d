// The narration job registry: who may start and read a job, the one-at-a-
// time and pruning rules, the outcomes a job records, and the cancels that
// reach running jobs from outside (a deleted key, stopping all AI work).
#include <gtest/gtest.h>

#include "narration/job_registry.hpp"
#include "narration/stored_voice_settings.hpp"

namespace velmar {
namespace {

using namespace narration;

// Both have the version 4 shape: lower-case hex, a third group starting with 4 and a fourth
// starting with 9 or a.
const std::string kFirst = "0f8fad5b-d9cb-469f-a165-70867728950e";
const std::string kSecond = "7c9e6679-7425-40de-944b-e07fc1f90ae7";

conversations::RunOwner owner_a() {
  return {"doc-1", "doc-1", "1b4e28ba-2fa1-41d2-883f-0016d3cca427", "/home/u/notes.md",
          "/home/u/notes.resources/Conversations/1b4e28ba-2fa1-41d2-883f-0016d3cca427.md"};
}

// Makes distinct version 4 ids from a counter: n = 10 gives 0000000a-0000-4000-8000-000000000000.
// The 36 characters and the terminator fit the buffer while n needs at most eight hex digits.
std::string id_of(std::size_t n) {
  char buffer[40];
  std::snprintf(buffer, sizeof buffer, "%08zx-0000-4000-8000-000000000000", n);
  return buffer;
}

// The default epoch, 7, is the one the tests pass to status together with owner_a(), so a job
// built here can be read back unless a test changes one of the two.
Job job(const std::string& id, Provider provider = Provider::Gemini, std::uint64_t epoch = 7) {
  Job out;
  out.status.id = id;
  out.status.total_sections = 3;
  out.owner = owner_a();
  out.epoch = epoch;
  // Each job gets its own flag. The pointer is shared, so a test that copies it before moving the
  // job into accept can still raise or watch the registered job's flag.
  out.cancel = std::make_shared<std::atomic<bool>>(false);
  out.provider = provider;
  return out;
}

// A refusal's text: the busy operation, or the message.
std::string message(const Result<Ok, NativeError>& got) {
  // Handled before error() is read, so an unexpected acceptance shows up as "<ok>" in the failed
  // comparison.
  if (got.ok()) return "<ok>";
  return got.error().code == NativeError::Code::Busy ? got.error().operation : got.error().message;
}

// Keys in memory; a scripted removal fault.
class MemoryItems final : public secret_items::SecretItems {
 public:
  std::map<std::string, std::string> items;
  std::optional<secret_items::SecretItemFault> remove_fault;

  Result<std::optional<age::WipedBytes>, secret_items::SecretItemFault> find(std::string_view account) override {
    auto it = items.find(std::string(account));
    // A missing key is a successful answer holding no value, which keeps it apart from a lookup
    // that failed.
    if (it == items.end()) return std::optional<age::WipedBytes>();
    return std::optional<age::WipedBytes>(age::wiped_copy(it->second));
  }
  Result<Ok, secret_items::SecretItemFault> store(std::string_view account, std::string_view,
                                                  std::span<const unsigned char> data,
                                                  std::shared_ptr<const void>) override {
    items[std::string(account)] = std::string(reinterpret_cast<const char*>(data.data()), data.size());
    return Ok{};
  }
  Result<Ok, secret_items::SecretItemFault> remove(std::string_view account, std::shared_ptr<const void>) override {
    // Checked before the erase, so a failed removal keeps the key. Without a fault, removing an
    // account that has no item also succeeds.
    if (remove_fault) return fail(*remove_fault);
    items.erase(std::string(account));
    return Ok{};
  }
};

TEST(NarrationJobId, OnlyLowerCaseVersionFourIdsPass) {
  // The fifth id moves the first hyphen one place but stays 36 characters long, so a length check
  // alone would let it pass; the sixth is valid except for a 37th character.
  const std::vector<std::pair<std::string, bool>> cases = {
      {kFirst, true},
      {"0F8FAD5B-D9CB-469F-A165-70867728950E", false},
      {"0f8fad5b-d9cb-469f-c165-70867728950e", false},  // variant "c"
      {"0f8fad5b-d9cb-369f-a165-70867728950e", false},  // version 3
      {"0f8fad5bd-9cb-469f-a165-70867728950e", false},
      {kFirst + "0", false},
      {"", false},
  };
  for (const auto& [id, valid] : cases) EXPECT_EQ(is_job_id(id), valid) << id;
}

TEST(NarrationJobs, OneJobRunsAtATimeAndAKnownIdIsNeverReused) {
  JobRegistry jobs;
  ASSERT_TRUE(jobs.accept(job(kFirst)).ok());
  // A different id and provider are still refused: the limit covers the whole registry, not one
  // provider.
  EXPECT_EQ(message(jobs.accept(job(kSecond, Provider::OpenAI))), "Narration generation");
  jobs.record_failure(kFirst, NativeError::invalid("Narration response is too large."));
  // Finished, but still kept: its id stays taken.
  EXPECT_EQ(message(jobs.accept(job(kFirst))), "Narration generation");
  // kSecond was refused while kFirst ran. Accepting it now shows that the refusal left no entry
  // behind and that a failed job no longer blocks others.
  EXPECT_TRUE(jobs.accept(job(kSecond)).ok());
}

TEST(NarrationJobs, SixteenFinishedJobsArePrunedByTheNextAccepted) {
  JobRegistry jobs;
  for (std::size_t n = 0; n < kKeptJobs; ++n) {
    ASSERT_TRUE(jobs.accept(job(id_of(n))).ok());
    // Each job has to end before the next accept, which would otherwise be refused as busy.
    jobs.record_success(id_of(n), AudioAsset{});
  }
  // The oldest job is still readable with kKeptJobs finished entries, so finishing alone prunes
  // nothing; the accept that follows does.
  ASSERT_TRUE(jobs.status(id_of(0), owner_a(), 7).ok());
  ASSERT_TRUE(jobs.accept(job(kFirst)).ok());
  EXPECT_EQ(jobs.status(id_of(0), owner_a(), 7).error().message, "This narration job belongs to another conversation.");
  // Without this the last accept would be refused because kFirst is running, whatever became of
  // the old id.
  jobs.record_success(kFirst, AudioAsset{});
  // Pruned away, so the old id is free again.
  EXPECT_TRUE(jobs.accept(job(id_of(0))).ok());
}

TEST(NarrationJobs, AJobIsReadOnlyByItsOwnerInItsEpoch) {
  JobRegistry jobs;
  ASSERT_TRUE(jobs.accept(job(kFirst)).ok());
  auto other = owner_a();
  other.conversation_path += "x";
  const std::string refused = "This narration job belongs to another conversation.";
  EXPECT_EQ(jobs.status(kFirst, other, 7).error().message, refused);
  EXPECT_EQ(jobs.status(kFirst, owner_a(), 8).error().message, refused);
  // An unknown id gets the same text as another owner's job, so the answer does not tell which ids
  // exist.
  EXPECT_EQ(jobs.status(kSecond, owner_a(), 7).error().message, refused);
  const auto running = jobs.status(kFirst, owner_a(), 7);
  ASSERT_TRUE(running.ok());
  EXPECT_EQ(running.value().state, JobState::Running);
  EXPECT_EQ(running.value().completed_sections, 0u);
  EXPECT_EQ(running.value().total_sections, 3u);
}

TEST(NarrationJobs, ProgressAndOutcomesAreRecordedOnTheEntry) {
  JobRegistry jobs;
  ASSERT_TRUE(jobs.accept(job(kFirst)).ok());
  jobs.record_progress(kFirst, 2);
  jobs.record_failure(kFirst, NativeError::invalid("Generated narration exceeds ten minutes."));
  const auto failed = jobs.status(kFirst, owner_a(), 7).value();
  EXPECT_EQ(failed.state, JobState::Failed);
  // Failing keeps the last reported count, 2 of 3, instead of resetting it.
  EXPECT_EQ(failed.completed_sections, 2u);
  EXPECT_EQ(failed.error, NativeError::invalid("Generated narration exceeds ten minutes.").text());
  EXPECT_FALSE(failed.asset);

  ASSERT_TRUE(jobs.accept(job(kSecond)).ok());
  AudioAsset asset;
  asset.id = kSecond;
  asset.duration_seconds = 3.5;
  jobs.record_success(kSecond, asset);
  const auto done = jobs.status(kSecond, owner_a(), 7).value();
  EXPECT_EQ(done.state, JobState::Completed);
  ASSERT_TRUE(done.asset);
  EXPECT_EQ(done.asset->duration_seconds, 3.5);
  EXPECT_FALSE(done.error);
  // Reports for an id that is not there change nothing.
  jobs.record_progress("missing", 5);
  jobs.record_failure("missing", NativeError::cancelled());
}

TEST(NarrationJobs, ACancelledJobReadsCancelledUntilItEndsThenCancelled) {
  JobRegistry jobs;
  auto started = job(kFirst);
  const auto flag = started.cancel;
  ASSERT_TRUE(jobs.accept(std::move(started)).ok());
  flag->store(true);
  // Raising the flag records no outcome by itself. Until the job ends, status answers with the
  // cancelled error instead of a Running state; once record_failure has been called, status
  // succeeds again.
  EXPECT_EQ(jobs.status(kFirst, owner_a(), 7).error().code, NativeError::cancelled().code);
  // The error picks the end state: an invalid-argument error gives Failed, this one gives
  // Cancelled.
  jobs.record_failure(kFirst, NativeError::cancelled());
  const auto ended = jobs.status(kFirst, owner_a(), 7).value();
  EXPECT_EQ(ended.state, JobState::Cancelled);
  EXPECT_EQ(ended.error, NativeError::cancelled().text());
}

TEST(NarrationJobs, StoppingAllAiWorkCancelsTheRunningJobOnly) {
  StateRegistry states;
  narration::cancel_all(states);  // nothing registered: nothing to do
  // manage hands back the registered object, so the test and cancel_all work on the same registry.
  auto jobs = states.manage(std::make_shared<JobRegistry>());
  auto finished = job(kFirst);
  const auto finished_flag = finished.cancel;
  ASSERT_TRUE(jobs->accept(std::move(finished)).ok());
  // Ends the first job, both to make room for the second and to leave a finished entry whose flag
  // must stay down.
  jobs->record_success(kFirst, AudioAsset{});
  auto running = job(kSecond, Provider::Grok);
  const auto running_flag = running.cancel;
  ASSERT_TRUE(jobs->accept(std::move(running)).ok());
  narration::cancel_all(states);
  EXPECT_TRUE(running_flag->load());
  EXPECT_FALSE(finished_flag->load());
}

TEST(NarrationJobs, DeletingAProvidersKeyCancelsThatProvidersRunningJob) {
  auto items = std::make_shared<MemoryItems>();
  items->items["grok"] = std::string(24, 'k');
  auto jobs = std::make_shared<JobRegistry>();
  // Keys never touch the settings file.
  const auto nowhere = []() -> Result<std::filesystem::path, std::string> { return fail(std::string("none")); };
  SettingsFolder folder{nowhere, nowhere};
  // The settings share this registry, which is how deleting a key reaches the running job.
  StoredVoiceSettings settings(items, std::move(folder), jobs);

  auto running = job(kFirst, Provider::Grok);
  const auto flag = running.cancel;
  ASSERT_TRUE(jobs->accept(std::move(running)).ok());

  // No "openai" item is stored, yet the deletion succeeds. All three deletions meet the same
  // running Grok job, so the flag must stay down until the last one.
  ASSERT_TRUE(settings.delete_key(Provider::OpenAI).ok());
  EXPECT_FALSE(flag->load()) << "another provider's key was deleted";

  items->remove_fault = secret_items::SecretItemFault{};
  EXPECT_FALSE(settings.delete_key(Provider::Grok).ok());
  EXPECT_FALSE(flag->load()) << "a deletion that failed cancels nothing";

  items->remove_fault.reset();
  ASSERT_TRUE(settings.delete_key(Provider::Grok).ok());
  EXPECT_TRUE(flag->load());
  EXPECT_FALSE(items->items.contains("grok"));
}

}  // namespace
}  // namespace velmar
