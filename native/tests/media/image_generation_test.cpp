// Canvas image generation jobs through the dispatcher: a real document with
// its resource folder, the automation bridge's real gate, and a stand-in for
// the agent that the test releases, fails or cancels.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <condition_variable>
#include <cstdio>
#include <mutex>

#include "automation/fake_page.hpp"
#include "automation/mcp_state.hpp"
#include "conversations/conversation_world.hpp"
#include "media/image_generation.hpp"
#include "media/image_jobs.hpp"
#include "media/media_commands.hpp"
#include "support/base64.hpp"

namespace velmar {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using conversations::RunOwner;
using test::error_of;
using test::invalid;

// Runs the image start and status commands through the dispatcher while a scripted agent holds
// each job at the point a test needs. The fixture supplies the bridge, the job registry and two
// callbacks, one that checks the run and one that calls the agent. A test starts a job, waits
// until the agent has received it, then queues an answer or raises the run's flag, and polls the
// status until the job leaves "running". One run flag is shared by the fixture, the callbacks and
// the jobs, so raising it affects later starts as well.
constexpr const char* kJob = "1c2d3e4f-5a6b-4c7d-8e9f-0a1b2c3d4e5f";
// The reference image that the set-up imports, so a start that names this id finds a stored PNG.
constexpr const char* kRef = "5a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d";
// A complete 1 × 1 PNG, with its data and end chunks.
constexpr const char* kPngBase64 =
    "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNkYPhfDwAChwGA60e6kgAAAABJRU5ErkJggg==";

// The id of the n-th job of a test.
std::string job_id(int n) {
  // The id takes 36 characters and a terminator, so 40 bytes hold it. The number is written in
  // hex: job 16 becomes 00000010-0000-4000-8000-000000000000. The letters stay lower case because
  // the start command refuses upper-case ids.
  char text[40];
  std::snprintf(text, sizeof text, "%08x-0000-4000-8000-000000000000", n);
  return text;
}

// The agent's part: each call waits for the test's answer, or ends at once
// when the run's flag is raised, the way the agent runner stops.
class ScriptedAgent {
 public:
  // One generation as the agent received it; the references are image bytes, no longer ids.
  struct Call {
    std::string brief;
    std::vector<std::string> references;
  };
  using Answer = std::function<Result<std::string, NativeError>()>;

  Result<std::string, NativeError> generate(const std::string& brief, const media::CancelFlag& cancel,
                                            const std::vector<std::string>& references) {
    std::unique_lock lock(mutex_);
    // The call is recorded before the wait, so `started` can return while the job is still held
    // here.
    calls_.push_back({brief, references});
    changed_.notify_all();
    // Raising the flag does not wake this wait by itself, which is why tests call `poke` after it.
    // The limit of 10 s turns a forgotten answer into a failed job instead of a hang.
    const bool answered = changed_.wait_for(lock, 10s, [&] { return !answers_.empty() || cancel->load(); });
    // The flag is looked at before the queue, so a cancelled call leaves a queued answer for the
    // next one.
    if (cancel->load()) return fail(NativeError::cancelled());
    if (!answered) return fail(NativeError::invalid("the test gave no answer"));
    // Answers go out in the order they were queued, but to whichever waiting call wakes first;
    // they are not tied to a job id.
    Answer answer = std::move(answers_.front());
    answers_.pop_front();
    // The answer runs without the lock because it may throw or build a very large string, and
    // other calls and the test must be able to go on meanwhile.
    lock.unlock();
    return answer();
  }
  void answer(Answer next) {
    std::lock_guard lock(mutex_);
    answers_.push_back(std::move(next));
    changed_.notify_all();
  }
  // Every job answered at once from here on.
  void answer_all(const Answer& answer) {
    // `this->` is needed because the parameter hides the method of the same name. The 32 copies
    // are a finite stock, enough for the 17 starts of the test that uses them.
    for (int i = 0; i < 32; ++i) this->answer(answer);
  }
  // Waits until `count` generations have started.
  std::vector<Call> started(std::size_t count) {
    std::unique_lock lock(mutex_);
    // A plain expectation, since a function that returns a value cannot use a fatal assertion.
    // After a timeout the caller gets the calls seen so far, which may be fewer than it asked for.
    EXPECT_TRUE(changed_.wait_for(lock, 10s, [&] { return calls_.size() >= count; })) << "generation never started";
    // Copied while the lock is held, so the test can read the list as further calls arrive.
    return calls_;
  }
  // Wakes waiting generations so that they see a raised flag.
  void poke() { changed_.notify_all(); }

 private:
  // Guards both queues. The one condition variable serves tests waiting for calls and calls
  // waiting for answers, so wake-ups go to all waiters; waking a single one could pick the wrong
  // side.
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Call> calls_;
  std::deque<Answer> answers_;
};

// The agent's success value is Base64 text, which the job itself has to decode and check.
Result<std::string, NativeError> png_answer() { return std::string(kPngBase64); }

class ImageGeneration : public test::ConversationWorld {
 protected:
  void SetUp() override {
    ConversationWorld::SetUp();
    media::register_media_handlers(handlers);
    // `mkdtemp` writes the chosen name over the X's, so this must be a writable array and not a
    // pointer to the literal.
    char pattern[] = "/tmp/velmar-imagejobs-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    bridge_dir = pattern;
    automation::McpState::Options options{bridge_dir / "desktop.json", bridge_dir / "bridge.sock", {}, [] {}};
    mcp = ctx.states().manage(std::make_shared<automation::McpState>(page, options));
    ASSERT_TRUE(mcp->enable(true));
    auto ready = mcp->ready(true);
    ASSERT_TRUE(ready);
    // The epoch in which the test's run is valid. The fixture never updates it, so after a later
    // `ready(true)` it still names the old epoch.
    epoch = *ready;
    images = ctx.states().manage(std::make_shared<media::ImageState>());
    auto generation = std::make_shared<media::ImageGeneration>();
    // The run registry's rule: the active, uncancelled run of this owner in this epoch.
    generation->run_flag = [this](const std::string& request_id, const RunOwner& who,
                                  std::uint64_t at) -> Result<media::CancelFlag, NativeError> {
      // Only "req-1" passes. Once the flag is raised, later checks are refused too, so a test
      // cannot start another job after cancelling its run.
      if (request_id != "req-1" || !(who == owner) || at != epoch || run_flag->load())
        return fail(NativeError::cancelled());
      // Hands out the shared flag itself, not its present value, so a job already running sees it
      // change.
      return run_flag;
    };
    generation->generate = [this](const std::string& brief, const media::CancelFlag& cancel,
                                  const std::vector<std::string>& references) {
      return agent.generate(brief, cancel, references);
    };
    ctx.states().manage(std::move(generation));

    const auto doc = make_owner("notes");
    const auto conversation = write_conversation("notes", test::kId, test::ready_transcript());
    owner = {"owner-doc", "doc-1", test::kId, fs::canonical(doc), fs::canonical(conversation)};
    // The reference goes in through the real import command, so the jobs read a file laid out as
    // the application stores it.
    ASSERT_TRUE(call("creator_import_image", {{"ownerPath", owner.owner_path},
                                              {"imageId", kRef},
                                              {"imageData", kPngBase64}})
                    .ok());
  }
  void TearDown() override {
    // No job outlives the test: every one still waiting stops now.
    media::cancel_all(ctx.states());
    // Without this wake-up a generation would sleep on to its 10 s limit before noticing the
    // raised flag, while it still uses the fixture's agent.
    agent.poke();
    (void)mcp->enable(false);
    // The overload with an error code does not throw for a file that cannot be removed, so
    // clean-up cannot hide the test's own result.
    std::error_code ec;
    fs::remove_all(bridge_dir, ec);
  }

  Json start_args(const std::string& id, std::vector<std::string> refs = {}, std::string prompt = "A red fox") {
    // The request id is the one the run check accepts; a test that needs another overwrites it in
    // the returned JSON.
    return {{"owner", owner.to_json()}, {"requestId", "req-1"}, {"jobId", id},
            {"prompt", prompt},         {"referenceImageIds", refs}};
  }
  catalogue::Answer start(const std::string& id, std::vector<std::string> refs = {}) {
    return call("creator_generate_image", start_args(id, std::move(refs)));
  }
  // Taking the owner separately lets a test ask about a job on behalf of someone who did not start
  // it.
  catalogue::Answer status(const std::string& id, const RunOwner& who) {
    return call("creator_image_status", {{"owner", who.to_json()}, {"jobId", id}});
  }
  catalogue::Answer status(const std::string& id) { return status(id, owner); }
  // The record once the job has left "running"; bounded.
  Json finished(const std::string& id) {
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    for (;;) {
      auto a = status(id);
      // A refused status counts as not finished and is asked again, so a job that stays unreadable
      // ends in the timeout below.
      if (a.ok() && a.value()["state"] != "running") return a.value();
      if (std::chrono::steady_clock::now() > deadline) {
        ADD_FAILURE() << "job " << id << " is still running: " << error_of(a).dump();
        return Json();
      }
      std::this_thread::sleep_for(1ms);
    }
  }
  // The job id doubles as the image id and so as the file name in the document's Images folder.
  fs::path image_path(const std::string& id) { return root / "notes" / "Images" / (id + ".png"); }

  std::shared_ptr<automation::testing::FakePage> page = std::make_shared<automation::testing::FakePage>();
  fs::path bridge_dir;
  std::shared_ptr<automation::McpState> mcp;
  std::shared_ptr<media::ImageState> images;
  std::uint64_t epoch = 0;
  // Raised either by a test directly or by `cancel_all`, when a job of this run is still running.
  media::CancelFlag run_flag = std::make_shared<std::atomic<bool>>(false);
  ScriptedAgent agent;
  RunOwner owner;
};

// Returns what the command prints, or an empty string if it cannot be started, which makes the
// caller's search for the expected text fail.
std::string run(const std::string& command) {
  std::string out;
  if (FILE* p = ::popen(command.c_str(), "r")) {
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, p)) out += buffer;
    ::pclose(p);
  }
  return out;
}

TEST_F(ImageGeneration, ACompletedJobIsTheImageNamedAfterIt) {
  const std::string brief = "  A red fox, watercolour\n";
  auto started = call("creator_generate_image", start_args(kJob, {kRef}, brief));
  ASSERT_TRUE(started.ok()) << error_of(started).dump();
  // Comparing the dumped text pins the order of the fields and the explicit nulls, not just the
  // values.
  EXPECT_EQ(started.value().dump(), R"({"id":")" + std::string(kJob) + R"(","state":"running","asset":null,"error":null})");
  // The brief goes on untrimmed, the reference as the stored PNG's bytes.
  const auto calls = agent.started(1);
  EXPECT_EQ(calls[0].brief, brief);
  ASSERT_EQ(calls[0].references.size(), 1u);
  EXPECT_EQ(calls[0].references[0], *decode_base64_canonical(kPngBase64));
  // Reliable without a wait: no answer has been queued, so the agent is still holding the job.
  EXPECT_EQ(status(kJob).value()["state"], "running");

  agent.answer(png_answer);
  const Json done = finished(kJob);
  EXPECT_EQ(done["state"], "completed");
  EXPECT_EQ(done["asset"], (Json{{"id", kJob}, {"path", image_path(kJob).string()}, {"mimeType", "image/png"}}));
  EXPECT_EQ(done["error"], nullptr);

  // Our own reader and a real PNG reader both accept the stored file.
  auto read = call("creator_read_image", {{"ownerPath", owner.owner_path}, {"imageId", kJob}});
  ASSERT_TRUE(read.ok()) << error_of(read).dump();
  EXPECT_EQ(read.value()["data"], kPngBase64);
  // Needs the `file` program on the machine; without it the output is empty and the check fails.
  EXPECT_NE(run("file -b '" + image_path(kJob).string() + "'").find("PNG image data, 1 x 1"), std::string::npos);
  struct stat info {};
  ASSERT_EQ(::stat(image_path(kJob).c_str(), &info), 0);
  // Only the nine permission bits are compared: the image may be read and written by its owner
  // alone.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(ImageGeneration, RefusedStartsRegisterNothing) {
  RunOwner stranger = owner;
  stranger.owner_document_id = "other-doc";
  const Json busy_ref = start_args(kJob, {kRef, kRef, kRef, "not-an-id"});
  // The limit counts bytes: 16 × 1024 = 16,384, so 16,385 letters are one too many. The blank
  // brief ends in U+3000, a wide space outside ASCII, which must count as blank as well.
  struct Case {
    const char* what;
    Json args;
    std::string window;
    Json error;
  } cases[] = {
      {"another window", start_args(kJob), "browser", invalid("Canvas tools require the main app")},
      {"upper-case job id", start_args("1C2D3E4F-5A6B-4C7D-8E9F-0A1B2C3D4E5F"), "main",
       invalid("Invalid Canvas image ID")},
      {"blank brief", start_args(kJob, {}, " \n\t\u3000"), "main", invalid("Give the image a brief of up to 16 KiB")},
      {"brief one byte too long", start_args(kJob, {}, std::string(16'385, 'a')), "main",
       invalid("Give the image a brief of up to 16 KiB")},
      // Four ids are refused before the bad fourth one is looked at.
      {"four references", busy_ref, "main", invalid("Use up to three reference images")},
      {"bad reference id", start_args(kJob, {kRef, "../x"}), "main", invalid("Invalid Canvas image ID")},
      {"unknown run", [&] { auto a = start_args(kJob); a["requestId"] = "req-2"; return a; }(), "main",
       Json{{"code", "cancelled"}}},
  };
  for (const auto& c : cases) {
    // Dispatched directly because each case chooses its window.
    auto a = test::dispatch_and_wait(handlers, ctx, "creator_generate_image", c.args, c.window);
    ASSERT_FALSE(a.ok()) << c.what;
    Json got = error_of(a);
    // An expected error that carries a message is compared whole; the cancelled one lists only its
    // code, so only the code is compared.
    if (c.error.contains("message")) EXPECT_EQ(got, c.error) << c.what;
    else EXPECT_EQ(got["code"], c.error["code"]) << c.what << got.dump();
  }
  // A missing reference fails on its path; a mismatched owner fails its check.
  auto missing = start(kJob, {job_id(7)});
  EXPECT_FALSE(missing.ok());
  EXPECT_NE(error_of(missing).dump().find(job_id(7) + ".png"), std::string::npos) << error_of(missing).dump();
  auto foreign = call("creator_generate_image", [&] { auto a = start_args(kJob); a["owner"] = stranger.to_json(); return a; }());
  EXPECT_FALSE(foreign.ok());
  // The refused starts above used this id with the rightful owner too, so this answer shows that
  // none of them left an entry.
  EXPECT_EQ(error_of(status(kJob)), invalid("This image job does not belong to the conversation"));
  // Zero calls are already there, so this returns at once; the empty list shows that no refused
  // start reached the agent.
  EXPECT_TRUE(agent.started(0).empty());

  // Exactly 16 KiB is a brief.
  auto full = call("creator_generate_image", start_args(kJob, {}, std::string(16'384, 'a')));
  EXPECT_TRUE(full.ok()) << error_of(full).dump();
}

TEST_F(ImageGeneration, TwoRunAtOnceAndAnIdIsNeverReused) {
  ASSERT_TRUE(start(job_id(1)).ok());
  ASSERT_TRUE(start(job_id(2)).ok());
  agent.started(2);
  const Json busy = {{"code", "busy"}, {"operation", "Canvas image generation"}};
  EXPECT_EQ(error_of(start(job_id(3))), busy);
  // With both places taken this would be busy for a new id too; the reuse rule is shown on its own
  // further down, when a place is free.
  EXPECT_EQ(error_of(start(job_id(1))), busy);

  // A single answer for two waiting jobs: one ends and the other stays in its place, so exactly
  // one place becomes free.
  agent.answer([] { return Result<std::string, NativeError>(fail(NativeError::invalid("no image"))); });
  // Either job may take the answer: whichever ends first frees a place.
  std::string ended;
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (ended.empty() && std::chrono::steady_clock::now() < deadline) {
    for (int n : {1, 2})
      if (status(job_id(n)).value()["state"] != "running") ended = job_id(n);
    std::this_thread::sleep_for(1ms);
  }
  ASSERT_FALSE(ended.empty()) << "neither job ended";
  EXPECT_EQ(finished(ended)["error"], "no image");
  // A finished id stays taken; a new id starts.
  EXPECT_EQ(error_of(start(ended)), busy);
  // The refused second start must not have reset the earlier record.
  EXPECT_EQ(finished(ended)["state"], "failed");
  EXPECT_TRUE(start(job_id(3)).ok());
}

TEST_F(ImageGeneration, SixteenEntriesMakeRoomByDroppingFinishedJobs) {
  // Queued in advance, so each job fails as soon as it reaches the agent.
  agent.answer_all([] { return Result<std::string, NativeError>(fail(NativeError::invalid("no image"))); });
  for (int n = 1; n <= 16; ++n) {
    ASSERT_TRUE(start(job_id(n)).ok()) << n;
    // Waiting for each job before the next start keeps at most one running, so the limit of two
    // never interferes with the count of entries.
    EXPECT_EQ(finished(job_id(n))["state"], "failed");
  }
  // The 16 finished entries are still readable until a 17th start.
  EXPECT_TRUE(status(job_id(1)).ok());
  ASSERT_TRUE(start(job_id(17)).ok());
  // The first and the last of the sixteen are both gone, so the 17th start does more than drop the
  // oldest entry.
  for (int n : {1, 16})
    EXPECT_EQ(error_of(status(job_id(n))), invalid("This image job does not belong to the conversation")) << n;
  EXPECT_EQ(finished(job_id(17))["state"], "failed");
}

TEST_F(ImageGeneration, StatusBelongsToTheOwnerAndTheEpoch) {
  ASSERT_TRUE(start(kJob).ok());
  // Changes one field at a time, so each must matter to the ownership check by itself.
  for (auto field : {&RunOwner::owner_document_id, &RunOwner::document_id}) {
    RunOwner other = owner;
    other.*field += "x";
    EXPECT_EQ(error_of(status(kJob, other)), invalid("This image job does not belong to the conversation"));
  }
  auto off_window = test::dispatch_and_wait(handlers, ctx, "creator_image_status",
                                            {{"owner", owner.to_json()}, {"jobId", kJob}}, "browser");
  EXPECT_EQ(error_of(off_window), invalid("Canvas tools require the main app"));
  EXPECT_EQ(error_of(call("creator_image_status", {{"owner", owner.to_json()}, {"jobId", "x"}})),
            invalid("Invalid Canvas image ID"));
  // While the page is not ready the status answers cancelled, a different refusal from the one for
  // a job of another epoch.
  ASSERT_TRUE(mcp->ready(false));
  EXPECT_EQ(error_of(status(kJob))["code"], "cancelled");
  // The page reloaded: a new epoch, so the old job is no longer readable,
  // and it can no longer publish either.
  ASSERT_TRUE(mcp->ready(true));
  EXPECT_EQ(error_of(status(kJob)), invalid("This image job does not belong to the conversation"));
  // The agent delivers a good PNG, so the failure expected below comes from the ended epoch and
  // not from the image.
  agent.answer(png_answer);
  agent.started(1);
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  // Seen only through the registry now: the job ends failed with no file.
  Result<media::ImageJob, NativeError> seen = fail(NativeError::cancelled());
  do {
    // The command no longer reads this job, so the registry is asked directly with the epoch the
    // job was started in, which the fixture still holds.
    seen = images->status(kJob, owner, epoch);
    if (seen && seen->state != "running") break;
    std::this_thread::sleep_for(1ms);
  } while (std::chrono::steady_clock::now() < deadline);
  ASSERT_TRUE(seen);
  EXPECT_EQ(seen->state, "failed");
  // The text speaks of cancelling but the state is "failed", since the run's flag was never
  // raised; compare the next test, where it is.
  EXPECT_EQ(seen->error, "Operation cancelled");
  EXPECT_FALSE(fs::exists(image_path(kJob)));
}

TEST_F(ImageGeneration, ACancelledRunCancelsItsJob) {
  ASSERT_TRUE(start(kJob).ok());
  agent.started(1);
  // The run's flag raised while the agent is still at work: the job reads
  // cancelled until it records its outcome, then says so itself.
  run_flag->store(true);
  // The flag has to be up before the wake-up: a generation woken earlier would find nothing
  // changed and go back to sleep.
  agent.poke();
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  catalogue::Answer a = status(kJob);
  while (!a.ok() && std::chrono::steady_clock::now() < deadline) {
    // A refusal is acceptable in between, but only with this code.
    EXPECT_EQ(error_of(a)["code"], "cancelled");
    std::this_thread::sleep_for(1ms);
    a = status(kJob);
  }
  ASSERT_TRUE(a.ok());
  EXPECT_EQ(a.value()["state"], "cancelled");
  EXPECT_EQ(a.value()["error"], "Operation cancelled");
  EXPECT_FALSE(fs::exists(image_path(kJob)));
}

TEST_F(ImageGeneration, StoppingAllAiWorkStopsRunningJobsOnly) {
  // One answer for the first job only; the second finds the queue empty and stays with the agent
  // until it is cancelled.
  agent.answer(png_answer);
  ASSERT_TRUE(start(job_id(1)).ok());
  EXPECT_EQ(finished(job_id(1))["state"], "completed");
  media::cancel_all(ctx.states());  // nothing running: nothing changes
  // Matters for the next start as well: both jobs belong to the same run, and a raised flag would
  // refuse the second.
  EXPECT_FALSE(run_flag->load());
  ASSERT_TRUE(start(job_id(2)).ok());
  // Calls are counted over the whole test, so the second call is the second job's.
  agent.started(2);
  media::cancel_all(ctx.states());
  agent.poke();
  EXPECT_TRUE(run_flag->load());
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (!status(job_id(2)).ok() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(1ms);
  EXPECT_EQ(status(job_id(2)).value()["state"], "cancelled");
  // The flag this job ran under is raised by now, yet its recorded outcome stands.
  EXPECT_EQ(status(job_id(1)).value()["state"], "completed");
  EXPECT_TRUE(fs::exists(image_path(job_id(1))));
  EXPECT_FALSE(fs::exists(image_path(job_id(2))));
}

// Whatever goes wrong inside a job, it ends "failed" with the error's text
// and leaves no image behind.
TEST_F(ImageGeneration, AFailedJobNeverStaysRunning) {
  // 600 characters, a two-byte one at the cut.
  const std::string long_text = std::string(511, 'e') + "\u00e9" + std::string(88, 'x');
  // Errors are cut to 512 characters: of 511 + 1 + 88 the first 512 remain, which are 513 bytes
  // because the last takes two. For the size case, 32 MiB is 33,554,432 bytes; Base64 turns that
  // into 11,184,811 groups of four, or 44,739,244 characters, and the answer has one more.
  struct Case {
    const char* what;
    ScriptedAgent::Answer answer;
    std::string error;
  } cases[] = {
      {"agent error", [] { return Result<std::string, NativeError>(fail(NativeError::invalid("Install Codex and sign in to generate images"))); },
       "Install Codex and sign in to generate images"},
      {"long error", [&] { return Result<std::string, NativeError>(fail(NativeError::invalid(long_text))); },
       std::string(511, 'e') + "\u00e9"},
      {"one over the size limit", [] { return Result<std::string, NativeError>(std::string(44'739'245, 'A')); },
       "Generated PNG exceeds 32 MiB. Preserve the requested art style; do not substitute a simpler style."},
      {"not Base64", [] { return Result<std::string, NativeError>(std::string("iVBOR!")); },
       "Generated image data is invalid"},
      {"not a PNG", [] { return Result<std::string, NativeError>(encode_base64(std::string(64, 'G'))); },
       "Canvas requires a bounded PNG image"},
      {"agent throws", []() -> Result<std::string, NativeError> { throw std::runtime_error("agent crashed"); },
       "Canvas image generation failed: agent crashed"},
  };
  int n = 0;
  for (const auto& c : cases) {
    const std::string id = job_id(++n);
    // Queued before the start and used up before the next round, so each answer reaches its own
    // case.
    agent.answer(c.answer);
    ASSERT_TRUE(start(id).ok()) << c.what;
    const Json done = finished(id);
    EXPECT_EQ(done["state"], "failed") << c.what;
    EXPECT_EQ(done["asset"], nullptr) << c.what;
    EXPECT_EQ(done["error"], c.error) << c.what;
    EXPECT_FALSE(fs::exists(image_path(id))) << c.what;
  }
}

TEST(ImageJobText, CutsByCharactersNotBytes) {
  // A limit beyond the end returns the whole text.
  EXPECT_EQ(media::first_chars("abc", 5), "abc");
  // The three characters kept take 2 + 3 + 4 = 9 bytes; a cut at three bytes would have split the
  // second.
  EXPECT_EQ(media::first_chars("\u00e9\u4e2d\U0001F98A!", 3), "\u00e9\u4e2d\U0001F98A");
  EXPECT_EQ(media::first_chars("", 512), "");
}

}  // namespace
}  // namespace velmar
