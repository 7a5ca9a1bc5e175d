/*
 * Runs one narration job as a coroutine: narrate does the work and generate turns its result into
 * the recorded outcome. File steps go through gated, which repeats the job check on the blocking
 * pool before each one, while requests to the speech service are awaited outside the gate. A
 * section's PCM comes from the segment cache or from voice_section, then joins one buffer together
 * with a cue for its byte range. The path lock is taken anew for each writing step, so grants and
 * folder are checked again every time.
 */
#include "narration_jobs/generate.hpp"

#include <exception>
#include <optional>
#include <utility>
#include <vector>

#include "automation/mcp_state.hpp"
#include "fs/authorize.hpp"
#include "fs/path_locks.hpp"
#include "fs/resource_folder.hpp"
#include "narration/asset_files.hpp"
#include "narration/saved_narration.hpp"
#include "narration/segment_cache.hpp"
#include "narration/segment_key.hpp"
#include "narration/speech_exchange.hpp"
#include "narration/voice_settings.hpp"
#include "narration/wav.hpp"
#include "narration_jobs/speech_services.hpp"

namespace velmar::narration {

namespace {

namespace asio = boost::asio;

template <class T>
using Step = Result<T, NativeError>;

// The owner's folder, ready for a write: the document still granted, its
// resource folder creatable beneath a grant, the document's path lock held
// and "Audio" there.
struct OwnerFolder {
  GrantedPath owner;
  // Held as long as the struct lives, so a caller keeps the OwnerFolder in scope until its write
  // is done.
  PathLock lock;
  NarrationFolder audio;
};

Step<OwnerFolder> prepare_folder(const StateRegistry& states, const std::string& owner_path) {
  VELMAR_TRY(GrantedPath owner, authorize_existing_for_roles(states, owner_path, kDocumentRoles));
  VELMAR_TRY(auto folder, resource_files::folder(owner_path));
  // Only a refusal matters here. The folder may not exist yet, so it is authorized for creation,
  // and the granted path itself is not used.
  VELMAR_TRY(GrantedPath covered, authorize_create_for_roles(states, folder, kDocumentRoles));
  (void)covered;
  // Taken after the grants are checked and before the directory is made, so a refused document
  // never waits for the lock. Getting no lock is reported as a cancelled job.
  auto lock = lock_path(owner_path, "Operation cancelled");
  if (!lock) return fail(NativeError::cancelled());
  VELMAR_TRY(NarrationFolder audio, directory(owner, true));
  return OwnerFolder{std::move(owner), std::move(*lock), std::move(audio)};
}

// `body` on the blocking pool, inside the automation gate, after the job
// check: the gate open in the job's own epoch, its flag clear and its owner
// still valid. A step that ends abnormally ends the job as cancelled.
template <class T, class Body>
asio::awaitable<Step<T>> gated(const JobStart& job, Body body) {
  // The step borrows the job, and a body may borrow its caller's locals. Both stay alive because
  // the caller's coroutine is suspended until the step has finished.
  auto step = [&job, body = std::move(body)]() mutable -> std::optional<Step<T>> {
    auto mcp = job.states->try_get<automation::McpState>();
    if (!mcp) return Step<T>(fail(NativeError::cancelled()));
    return mcp->with_ready_epoch([&](std::uint64_t epoch) -> Step<T> {
      // Tested inside the gate, directly before the body, so a job from an earlier epoch or with
      // its flag set does no file work.
      if (epoch != job.epoch || job.cancel->load()) return fail(NativeError::cancelled());
      VELMAR_TRY_VOID(job.owner.validate(*job.states));
      return body();
    });
  };
  std::optional<Step<T>> done;
  try {
    auto pending = Runtime::on_blocking_pool(job.runtime->blocking_pool(), std::move(step));
    done = co_await std::move(pending);
  } catch (const std::exception&) {
    // Left empty: cancelled.
  }
  if (!done) co_return fail(NativeError::cancelled());
  co_return std::move(*done);
}

// The body is empty: only the checks that gated makes before it count.
asio::awaitable<Step<Ok>> job_check(const JobStart& job) {
  auto checking = gated<Ok>(job, [] { return Step<Ok>(Ok{}); });
  co_return co_await std::move(checking);
}

// The provider's key, read on the blocking pool.
asio::awaitable<Step<age::WipedBytes>> read_key(const JobStart& job) {
  // Settings and provider are captured by value, so the settings object stays alive while the pool
  // thread uses it.
  auto read = [settings = voice_settings(*job.states), provider = job.input.provider] {
    return std::optional<Step<std::optional<age::WipedBytes>>>(settings->read_key(provider));
  };
  std::optional<Step<std::optional<age::WipedBytes>>> got;
  try {
    auto pending = Runtime::on_blocking_pool(job.runtime->blocking_pool(), std::move(read));
    got = co_await std::move(pending);
  } catch (const std::exception&) {
    // Left empty: cancelled.
  }
  // Three layers are taken apart in order: an empty outer optional means the step threw, an error
  // comes from the store and is passed on, and an empty inner optional means that no key is
  // stored.
  if (!got) co_return fail(NativeError::cancelled());
  if (!*got) co_return fail(got->error());
  if (!got->value()) {
    co_return fail(NativeError::invalid("Add a " + std::string(display_name(job.input.provider)) +
                                        " API key in Settings \u2192 Voice to generate narration."));
  }
  co_return std::move(*got->value());
}

// A section the cache does not hold, asked of the service piece by piece.
// `narrated` bytes are already in the recording.
asio::awaitable<Step<std::string>> voice_section(const JobStart& job, const SpeechCall& call, const Section& section,
                                                 std::size_t narrated) {
  const std::vector<Section> pieces = request_sections(job.input, section);
  std::string buffer;
  for (const Section& piece : pieces) {
    // Repeated before each piece, so a job cancelled during one request sends no further one.
    auto checking = job_check(job);
    Step<Ok> checked = co_await std::move(checking);
    if (!checked) co_return fail(checked.error());
    auto speaking = speak_piece(call, job.input, piece);
    Step<std::string> pcm = co_await std::move(speaking);
    if (!pcm) co_return fail(pcm.error());
    // Tested before the piece is added, so an over-long job stops without asking for the remaining
    // pieces. With 590 seconds already recorded and 8 in the buffer, a piece of 3 seconds makes
    // 601 and is refused.
    if (narrated + buffer.size() + pcm->size() > kMaxPcmBytes)
      co_return fail(NativeError::invalid("Generated narration exceeds ten minutes."));
    buffer += *pcm;
  }
  co_return buffer;
}

// The key is kept in the caller's optional, so generate can wipe it however this coroutine ends,
// by a return or an exception.
asio::awaitable<Step<AudioAsset>> narrate(const JobStart& job, std::optional<age::WipedBytes>& key) {
  const NarrationInput& input = job.input;
  const StateRegistry& states = *job.states;
  const std::string& owner_path = job.owner.owner_path;

  auto first = job_check(job);
  Step<Ok> checked = co_await std::move(first);
  if (!checked) co_return fail(checked.error());

  auto reading = read_key(job);
  Step<age::WipedBytes> read = co_await std::move(reading);
  if (!read) co_return fail(read.error());
  key.emplace(std::move(*read));

  const auto services = speech_services(states);
  auto built = services->build_client();
  if (!built) co_return fail(NativeError::invalid("Narration connection is unavailable."));
  const HttpClient client = std::move(built).value();
  // Holds pointers to the client and the hosts and a view of the key. All three must stay in place
  // until the last section is voiced, so the key may not be reset or replaced before then.
  const SpeechCall call{&client, &services->hosts, input.provider, key->view(), job.cancel};

  // The folder is made before anything is asked of a service.
  auto making = gated<Ok>(job, [&]() -> Step<Ok> {
    // The result is dropped when the step ends, which releases the path lock before the slow
    // service requests begin.
    VELMAR_TRY(OwnerFolder folder, prepare_folder(states, owner_path));
    return Ok{};
  });
  Step<Ok> made = co_await std::move(making);
  if (!made) co_return fail(made.error());

  std::string narration;
  std::vector<Cue> cues;
  for (const Section& section : input.sections) {
    // The key covers what shapes the sound. The section title is not part of it, so a section that
    // is only renamed still finds its audio in the cache.
    const std::string segment = segment_key(
        SegmentSource{input.provider, input.model, input.voice, input.language, input.style, section.text});
    auto looking = gated<std::optional<std::string>>(job, [&]() -> Step<std::optional<std::string>> {
      // Authorized again for each section, because a grant can be withdrawn while earlier sections
      // are being voiced.
      VELMAR_TRY(GrantedPath owner, authorize_existing_for_roles(states, owner_path, kDocumentRoles));
      return cached_segment(owner, segment);
    });
    Step<std::optional<std::string>> cached = co_await std::move(looking);
    if (!cached) co_return fail(cached.error());

    std::string pcm;
    if (cached->has_value()) {
      pcm = std::move(**cached);
    } else {
      auto voicing = voice_section(job, call, section, narration.size());
      Step<std::string> voiced = co_await std::move(voicing);
      if (!voiced) co_return fail(voiced.error());
      pcm = std::move(*voiced);
      // Stored as soon as the section is voiced, so that if a later section fails, a new job with
      // the same input can reuse this one instead of requesting it again.
      auto storing = gated<Ok>(job, [&]() -> Step<Ok> {
        VELMAR_TRY(OwnerFolder folder, prepare_folder(states, owner_path));
        return store_segment(folder.owner, segment, pcm);
      });
      Step<Ok> stored = co_await std::move(storing);
      if (!stored) co_return fail(stored.error());
    }

    const std::size_t start = narration.size();
    narration += pcm;
    // Cached sections never pass the length test in voice_section, so the joined length is tested
    // here for both sources.
    if (narration.size() > kMaxPcmBytes)
      co_return fail(NativeError::invalid("Combined narration exceeds ten minutes. Create separate presentations."));
    // The cue gets byte offsets into the joined PCM. A first section of 96,000 bytes spans 0 to
    // 96,000, which is two seconds, and the next one starts at 96,000.
    cues.push_back(timed_cue(section.title, section.text, start, narration.size()));
    // One cue is added per finished section, so their number is the progress.
    job.registry->record_progress(job.job_id, cues.size());
  }

  auto saving = gated<AudioAsset>(job, [&]() -> Step<AudioAsset> {
    VELMAR_TRY(OwnerFolder folder, prepare_folder(states, owner_path));
    FinishedNarration finished{job.job_id,
                               narration,
                               input.title,
                               {std::string(provider_name(input.provider)), input.model, input.voice, input.language,
                                input.style},
                               cues};
    return save_narration(folder.audio, std::move(finished));
  });
  co_return co_await std::move(saving);
}

}  // namespace

// Taking the shared pointer by value keeps the JobStart alive in this coroutine's frame. The
// helpers above only hold references to it.
asio::awaitable<void> generate(std::shared_ptr<const JobStart> job) {
  std::optional<age::WipedBytes> key;
  Step<AudioAsset> outcome = fail(NativeError::cancelled());
  try {
    auto narrating = narrate(*job, key);
    outcome = co_await std::move(narrating);
  } catch (const std::exception&) {
    // Left as cancelled: the job still ends with an outcome.
  }
  // Dropped before the outcome is recorded, so the job does not show as finished while it still
  // holds the key.
  key.reset();  // wiped on every path
  if (outcome) {
    job->registry->record_success(job->job_id, std::move(*outcome));
  } else {
    job->registry->record_failure(job->job_id, outcome.error());
  }
}

}  // namespace velmar::narration
