// Narration jobs as the page starts and polls them: through the dispatcher,
// with a real agent run's flag, the automation gate, a granted document
// with its conversation, keys in a store over in-memory keyring items, and
// a loopback HTTPS speech service with its own CA.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <thread>

#include "agents/run_registry.hpp"
#include "automation/fake_page.hpp"
#include "automation/mcp_state.hpp"
#include "cloud/fake_cloud.hpp"
#include "cloud/test_pki.hpp"
#include "cloud_session/memory_secrets.hpp"
#include "conversations/conversation_world.hpp"
#include "fs/granted_path.hpp"
#include "narration/asset_files.hpp"
#include "narration/narration_commands.hpp"
#include "narration/segment_key.hpp"
#include "narration/stored_voice_settings.hpp"
#include "narration/wav.hpp"
#include "narration_jobs/job_commands.hpp"
#include "narration_jobs/speech_services.hpp"
#include "support/bounded_child.hpp"
#include "support/file_bytes.hpp"
#include "support/temp_dir.hpp"
#include "support/tls.hpp"

namespace velmar {
namespace {

namespace fs = std::filesystem;
using namespace narration;

// Job IDs are taken in lower case only; RefusedStartsRegisterNothing sends this same ID in
// capitals and expects a refusal.
const std::string kJob = "0f8fad5b-d9cb-469f-a165-70867728950e";
const std::string kSecondJob = "7c9e6679-7425-40de-944b-e07fc1f90ae7";
const std::string kKey = "xai-test_0123456789abcdefXYZ";

// `seconds` of 24 kHz mono 16-bit PCM.
std::string pcm_of(double seconds) {
  // 24,000 samples of 2 bytes make 48,000 bytes a second, so 1.5 seconds give 72,000 bytes. The
  // durations used here are multiples of a quarter second, which a double holds exactly and which
  // give an even number of bytes.
  std::string out(static_cast<std::size_t>(seconds * 48'000), '\0');
  for (std::size_t i = 0; i < out.size(); ++i) out[i] = static_cast<char>((i * 7) % 251);
  return out;
}

// The service answers with bare samples and no WAV header; the job adds the header when it stores
// them.
std::string pcm_reply(const std::string& pcm) { return test::http_reply(200, {{"Content-Type", "audio/pcm"}}, pcm); }

// The certificates, TLS context and HTTPS server are made once for the suite, while the document,
// run, registry and settings are new for each test. A test scripts the server's replies, calls
// start(), waits with finished() and then looks at the record, the Audio folder and the number of
// requests.
class NarrationJobs : public test::ConversationWorld {
 protected:
  static void SetUpTestSuite() {
    pki_ = std::make_unique<test::TestPki>();
    // Returning early leaves server_ empty, and the first check in SetUp then fails each test with
    // a clear message.
    if (!pki_->ready()) return;
    auto trusting = tls::client_config_trusting(pki_->ca_pem());
    ASSERT_TRUE(trusting.ok()) << trusting.error();
    tls_ = std::move(trusting).value();
    server_ = std::make_unique<test::FakeCloud>(pki_->server());
  }
  static void TearDownTestSuite() {
    // Taken down in the reverse order of creation, so the server goes before the certificates it
    // was started with.
    server_.reset();
    tls_.reset();
    pki_.reset();
  }

  void SetUp() override {
    ConversationWorld::SetUp();
    ASSERT_TRUE(server_) << "the speech service stand-in is not running";
    // The server outlives a single test, so replies a former test left unused must not answer this
    // one.
    server_->script({});
    const auto doc = make_owner("notes");
    const auto conversation = write_conversation("notes", test::kId, test::ready_transcript());
    // fs::canonical fails on a missing path, so both the document and its conversation have to be
    // written before the owner is built.
    owner = {"owner-doc", "doc-1", test::kId, fs::canonical(doc), fs::canonical(conversation)};

    // The callback reads `ai` when it runs, not now. `ai` is still empty at this point, so it has
    // to be set before the gate is enabled below.
    automation::McpState::Options options{tmp.path() / "desc" / "desktop.json", tmp.path() / "mcp" / "bridge.sock",
                                          {}, [this] { ai->cancel(std::nullopt); }};
    mcp = ctx.states().manage(std::make_shared<automation::McpState>(page, options));
    ai = ctx.states().manage(std::make_shared<agents::AiState>());
    ASSERT_TRUE(mcp->enable(true));
    // A run is reserved under the epoch that ready() returns, so the gate comes first and the
    // lease second. Jobs are tied to this epoch as well: a later ready(true) cuts the owner off
    // from them.
    auto epoch = mcp->ready(true);
    ASSERT_TRUE(epoch);
    auto lease = ai->reserve("req-1", owner, *epoch);
    ASSERT_TRUE(lease) << lease.error().text();
    run.emplace(std::move(*lease));

    // The settings get this same registry. That link lets deleting a key end a job that is waiting
    // on the service.
    registry = ctx.states().manage(std::make_shared<JobRegistry>());
    const fs::path config = tmp.path() / "config";
    fs::create_directories(config);
    auto locate = [config]() -> Result<fs::path, std::string> { return config; };
    settings = std::make_shared<StoredVoiceSettings>(secrets, SettingsFolder{locate, locate}, registry);
    // The explicit type registers the object as the VoiceSettings interface; left to deduction it
    // would be the concrete class.
    ctx.states().manage<VoiceSettings>(settings);
    ASSERT_TRUE(settings->store_key(Provider::Grok, kKey));

    auto services = std::make_shared<SpeechServices>();
    // All three providers point at the loopback server, so a request for any of them stays on this
    // machine.
    services->hosts.gemini = services->hosts.xai = services->hosts.openai = server_->url("/speech");
    // The client trusts the test CA through tls_, a static member, which is why the lambda needs
    // no capture. Without that context the server's certificate would not be accepted.
    services->build_client = [] { return HttpClientBuilder(*tls_).connect_timeout(Millis(5'000)).build(); };
    ctx.states().manage(services);

    register_narration_job_handlers(handlers);
    register_narration_handlers(handlers);
  }
  void TearDown() override {
    // A job still waiting on the service ends before the world goes.
    ai->cancel(std::nullopt);
    (void)finished(kJob);
    (void)mcp->enable(false);
  }

  Json owner_json(const conversations::RunOwner& who) const { return who.to_json(); }

  // Apart from the sections, the request is fixed. Model, voice, language and style here must stay
  // equal to those in cache() and in the tests that call segment_key, or a planted file would have
  // another name and the job would ask the service instead.
  Json input(std::vector<std::pair<std::string, std::string>> sections) const {
    Json list = Json::array();
    for (auto& [title, text] : sections) list.push_back({{"title", title}, {"text", text}});
    return {{"provider", "grok"}, {"title", "Tour"},   {"model", "grok-tts"},
            {"voice", "eve"},     {"language", "en"},  {"style", "slow"},
            {"sections", list}};
  }

  // Returns the answer to the start request, not the outcome of the job, which goes on in the
  // background. The request ID is the one reserved in SetUp; with another ID the start ends as
  // cancelled.
  catalogue::Answer start(const std::string& job_id, Json in, const std::string& window = "main") {
    return test::dispatch_and_wait(
        handlers, ctx, "narration_generate",
        {{"owner", owner_json(owner)}, {"requestId", "req-1"}, {"jobId", job_id}, {"input", std::move(in)}}, window);
  }
  // The owner and window are parameters so that a test can ask as another conversation or from
  // another window.
  catalogue::Answer poll(const std::string& job_id, const conversations::RunOwner& who,
                         const std::string& window = "main") {
    return test::dispatch_and_wait(handlers, ctx, "narration_job", {{"owner", owner_json(who)}, {"jobId", job_id}},
                                   window);
  }
  // The job's record once it has left "running"; bounded.
  std::optional<Json> finished(const std::string& job_id) {
    // 2,000 rounds with a pause of 10 ms bound the wait at about 20 seconds plus the time of the
    // polls. An empty result means that the poll was refused or that the job was still running at
    // the end.
    for (int i = 0; i < 2'000; ++i) {
      auto answer = poll(job_id, owner);
      if (answer.ok() && answer->at("state") != "running") return *answer;
      // A poll that itself answers "cancelled" is tried again. A job that ended by cancellation is
      // seen differently: as a good answer whose state is "cancelled".
      if (!answer.ok() && answer.error().at("code") != "cancelled") return std::nullopt;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return std::nullopt;
  }
  fs::path audio() const { return root / "notes" / "Audio"; }
  std::vector<std::string> audio_files() const {
    std::vector<std::string> names;
    // The folder does not exist before something is stored, and directory_iterator would throw on
    // a missing one.
    if (!fs::exists(audio())) return names;
    for (const auto& entry : fs::directory_iterator(audio())) names.push_back(entry.path().filename().string());
    // Directory order is unspecified; sorting lets two listings be compared as they are.
    std::sort(names.begin(), names.end());
    return names;
  }
  // script() does not reset this count: AFailureKeepsProgressAndTheSectionsVoicedBeforeIt scripts
  // twice and expects three requests from one starting count.
  std::size_t requests() const { return server_->seen().size(); }
  // Puts `wav_bytes` in the segment cache as the audio of `text` with the
  // delivery of input(): the file a former job would have left.
  fs::path cache(const std::string& text, const std::string& wav_bytes) const {
    auto entry = open_parent_by_path(owner.owner_path);
    EXPECT_TRUE(entry.ok()) << entry.error().text();
    EXPECT_TRUE(directory(*entry, true).ok());
    // The name comes from provider, model, voice, language, style and text. The section's title is
    // not part of it, so a renamed section still finds its audio.
    const fs::path file =
        audio() / (segment_key(SegmentSource{Provider::Grok, "grok-tts", "eve", "en", "slow", text}) + ".wav");
    test::write_file(file, wav_bytes);
    return file;
  }
  // wav() refuses more than ten minutes, so `seconds` may be at most 600. Longer recordings are
  // made in the tests by joining sections.
  static std::string wav_of(double seconds) {
    auto bytes = wav(pcm_of(seconds));
    EXPECT_TRUE(bytes.ok());
    return *bytes;
  }

  test::TempDir tmp;
  conversations::RunOwner owner;
  std::shared_ptr<automation::testing::FakePage> page = std::make_shared<automation::testing::FakePage>();
  std::shared_ptr<automation::McpState> mcp;
  std::shared_ptr<agents::AiState> ai;
  // Optional so that a test can give up the lease and reserve a new one. It is declared after
  // `ai`, so it is destroyed before that pointer.
  std::optional<agents::Lease> run;
  std::shared_ptr<JobRegistry> registry;
  std::shared_ptr<cloud_session::test::MemorySecrets> secrets = std::make_shared<cloud_session::test::MemorySecrets>();
  std::shared_ptr<StoredVoiceSettings> settings;

  static inline std::unique_ptr<test::TestPki> pki_;
  static inline std::shared_ptr<boost::asio::ssl::context> tls_;
  static inline std::unique_ptr<test::FakeCloud> server_;
};

// What `sox --i -<flag>` says of a file.
std::string soxi(const fs::path& file, const char* flag) {
  // Error output is merged into the result, so when SoX fails its message appears in the failed
  // comparison.
  const std::string command = std::string("sox --i ") + flag + " '" + file.string() + "' 2>&1";
  std::FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return "<no sox>";
  std::array<char, 256> buffer{};
  std::string out;
  while (std::fgets(buffer.data(), buffer.size(), pipe) != nullptr) out += buffer.data();
  ::pclose(pipe);
  while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
  return out;
}

TEST_F(NarrationJobs, GeneratesStoresAndReadsBackThenReusesTheCache) {
  // One reply for each section, in the order in which they are voiced; the different lengths would
  // show a swap in the times below.
  server_->script({pcm_reply(pcm_of(1.5)), pcm_reply(pcm_of(2.0))});
  const Json sections = input({{"Intro", "Hello there."}, {"Close", "Goodbye."}});
  auto started = start(kJob, sections);
  ASSERT_TRUE(started.ok()) << started.error().dump();
  // The start answers before any section is counted, so the record is complete in shape but has no
  // asset yet.
  EXPECT_EQ(*started, (Json{{"id", kJob}, {"state", "running"}, {"completedSections", 0}, {"totalSections", 2},
                            {"asset", nullptr}, {"error", nullptr}}));
  auto done = finished(kJob);
  ASSERT_TRUE(done);
  ASSERT_EQ(done->at("state"), "completed") << done->dump();
  EXPECT_EQ(done->at("completedSections"), 2);
  // This refers into `done`, which therefore has to stay alive and unchanged until the comparison
  // with the second job.
  const Json& asset = done->at("asset");
  EXPECT_EQ(asset.at("durationSeconds"), 3.5);
  EXPECT_EQ(asset.at("sections")[0].at("startSeconds"), 0.0);
  EXPECT_EQ(asset.at("sections")[0].at("endSeconds"), 1.5);
  EXPECT_EQ(asset.at("sections")[1].at("startSeconds"), 1.5);
  EXPECT_EQ(asset.at("sections")[1].at("endSeconds"), 3.5);
  EXPECT_EQ(asset.at("path"), (audio() / (kJob + ".wav")).string());
  EXPECT_EQ(requests(), 2u);

  // Our own read-back and SoX agree on what was stored.
  auto read = test::dispatch_and_wait(handlers, ctx, "narration_read",
                                      {{"ownerPath", owner.owner_path}, {"audioId", kJob}, {"metadataOnly", true}});
  ASSERT_TRUE(read.ok()) << read.error().dump();
  EXPECT_EQ(read->at("asset").at("durationSeconds"), 3.5);
  const fs::path wav_file = audio() / (kJob + ".wav");
  EXPECT_EQ(soxi(wav_file, "-r"), "24000");
  EXPECT_EQ(soxi(wav_file, "-c"), "1");
  EXPECT_EQ(soxi(wav_file, "-b"), "16");
  EXPECT_EQ(soxi(wav_file, "-s"), "84000");  // 3.5 s of samples

  // The same sections again: every one from the cache, no request at all.
  auto again = start(kSecondJob, sections);
  ASSERT_TRUE(again.ok()) << again.error().dump();
  auto second = finished(kSecondJob);
  ASSERT_TRUE(second);
  ASSERT_EQ(second->at("state"), "completed") << second->dump();
  EXPECT_EQ(second->at("asset").at("sections"), asset.at("sections"));
  EXPECT_EQ(requests(), 2u);
  EXPECT_EQ(audio_files().size(), 6u);  // two segments, two recordings with their metadata
}

// A section repeated under another title is one cache entry: voiced once,
// taken from the cache the second time, and the recording holds it twice.
// FFmpeg's prober reads the saved file as that audio.
TEST_F(NarrationJobs, ARepeatedSectionIsVoicedOnceAndSharesItsCacheFile) {
  // Only one reply is scripted, so a second request for the same text would find none waiting.
  server_->script({pcm_reply(pcm_of(1.0))});
  const std::size_t before = requests();
  ASSERT_TRUE(start(kJob, input({{"Chorus", "Sing along."}, {"Chorus again", "Sing along."}})).ok());
  auto done = finished(kJob);
  ASSERT_TRUE(done);
  ASSERT_EQ(done->at("state"), "completed") << done->dump();
  EXPECT_EQ(requests() - before, 1u);
  const Json& sections = done->at("asset").at("sections");
  EXPECT_EQ(sections[1].at("startSeconds"), 1.0);
  EXPECT_EQ(sections[1].at("endSeconds"), 2.0);
  const std::string key = segment_key(SegmentSource{Provider::Grok, "grok-tts", "eve", "en", "slow", "Sing along."});
  // The recording has a WAV file and its metadata, the shared segment only a WAV file. Where the
  // key sorts among them is not fixed, hence the sort.
  std::vector<std::string> expected = {kJob + ".json", kJob + ".wav", key + ".wav"};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(audio_files(), expected);
  EXPECT_EQ(*pcm_from_wav(test::read_file(audio() / (key + ".wav"))), pcm_of(1.0));

  auto probe = test::run_bounded({"ffprobe", "-v", "error", "-show_entries",
                                  "stream=codec_name,sample_rate,channels,bits_per_sample,duration_ts", "-of",
                                  "default=noprint_wrappers=1", (audio() / (kJob + ".wav")).string()});
  ASSERT_TRUE(probe.started);
  ASSERT_EQ(probe.exit_code, 0) << probe.out;
  // The duration is in ticks of 1/24000 second: 48,000 are two seconds, the one-second section
  // held twice.
  EXPECT_EQ(probe.out, "codec_name=pcm_s16le\nsample_rate=24000\nchannels=1\nbits_per_sample=16\nduration_ts=48000\n");
}

TEST_F(NarrationJobs, AFailedJobIsRecordedAndLeavesNothingUnderItsName) {
  struct Case {
    const char* name;
    std::vector<std::string> replies;
    bool without_key;
    bool name_taken;
    // Left empty where only the failed state is checked and not the wording.
    std::string error;
    std::size_t requests;
  };
  const std::vector<Case> cases = {
      {"HTTP 500", {test::http_reply(500)}, false, false,
       "Grok narration returned HTTP 500. Check Settings \u2192 Voice and API quota. No automatic retry was made.", 1},
      {"no key", {}, true, false, "Add a Grok API key in Settings \u2192 Voice to generate narration.", 0},
      {"recording already there", {pcm_reply(pcm_of(0.5))}, false, true, "", 1},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    char id[40];
    // Each case gets its own UUID, such as 00000001-0000-4000-8000-000000000000, so no file or
    // record of an earlier case carries its name. Its 36 characters and the NUL fit in 40.
    std::snprintf(id, sizeof id, "%08d-0000-4000-8000-000000000000", ++n);
    if (c.without_key) {
      ASSERT_TRUE(settings->delete_key(Provider::Grok));
    }
    if (c.name_taken) {
      fs::create_directories(audio());
      test::write_file(audio() / (std::string(id) + ".wav"), "not ours");
    }
    server_->script(c.replies);
    const std::size_t before = requests();
    // Taken after the clashing file is planted, so that file is not counted as new below.
    const auto listed = audio_files();
    // The text contains the case name and so has its own cache key; with one shared text, a
    // section voiced earlier would be served from the cache and the request count would be off.
    auto started = start(id, input({{"Intro", std::string("Section of ") + c.name}}));
    ASSERT_TRUE(started.ok()) << started.error().dump();
    auto done = finished(id);
    ASSERT_TRUE(done);
    EXPECT_EQ(done->at("state"), "failed");
    if (!c.error.empty()) {
      EXPECT_EQ(done->at("error"), c.error);
    }
    EXPECT_EQ(requests() - before, c.requests);
    // No metadata under the job's name, and only the section's own cache
    // file (when it was voiced) is new.
    EXPECT_FALSE(fs::exists(audio() / (std::string(id) + ".json")));
    const auto now = audio_files();
    // With the name taken, the section is voiced and cached before the clash ends the job, so one
    // file is added. The other two cases get no audio and add none.
    EXPECT_EQ(now.size(), listed.size() + (c.name_taken ? 1 : 0)) << ::testing::PrintToString(now);
    if (c.name_taken) {
      EXPECT_EQ(test::read_file(audio() / (std::string(id) + ".wav")), "not ours");
    }
    // The store is shared by the cases, so the key has to be back before the next one runs.
    if (c.without_key) {
      ASSERT_TRUE(settings->store_key(Provider::Grok, kKey));
    }
  }
}

TEST_F(NarrationJobs, CachedAudioIsTakenAsStoredAndBoundsTheRecording) {
  std::string damaged = wav_of(1.0);
  // Offset 22 is the low byte of the channel count. The length stays right, so only this field can
  // cause the refusal.
  damaged[22] = 2;  // two channels: no longer our own layout
  const auto refusal = pcm_from_wav(damaged);
  ASSERT_FALSE(refusal.ok());
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> cached;  // text, file bytes
    std::vector<std::pair<std::string, std::string>> sections;
    std::vector<std::string> replies;
    std::string error;
    std::size_t requests;
    int completed;
  };
  // The limit is 600 seconds for the whole recording. 300 + 300.5 = 600.5 is passed by cached
  // audio alone, so no request is made; 599.75 + 0.5 = 600.25 is passed only after the service has
  // answered, which gives one request and another message. In both, the first section still counts
  // as completed.
  const std::vector<Case> cases = {
      {"a damaged cache file", {{"Damaged.", damaged}}, {{"One", "Damaged."}}, {}, refusal.error().text(), 0, 0},
      {"cached audio past ten minutes",
       {{"Long a.", wav_of(300.0)}, {"Long b.", wav_of(300.5)}},
       {{"A", "Long a."}, {"B", "Long b."}},
       {},
       "Combined narration exceeds ten minutes. Create separate presentations.",
       0,
       1},
      {"voiced audio past ten minutes",
       {{"Nearly all.", wav_of(599.75)}},
       {{"A", "Nearly all."}, {"B", "One more."}},
       {pcm_reply(pcm_of(0.5))},
       "Generated narration exceeds ten minutes.",
       1,
       1},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    char id[40];
    std::snprintf(id, sizeof id, "%08d-0000-4000-9000-000000000000", ++n);
    std::vector<fs::path> files;
    for (const auto& [text, bytes] : c.cached) files.push_back(cache(text, bytes));
    // Listed once the cache files are planted. The equal listing at the end also shows that audio
    // voiced past the limit is not kept as a segment.
    const auto listed = audio_files();
    server_->script(c.replies);
    const std::size_t before = requests();
    ASSERT_TRUE(start(id, input(c.sections)).ok());
    auto done = finished(id);
    ASSERT_TRUE(done);
    EXPECT_EQ(done->at("state"), "failed");
    EXPECT_EQ(done->at("error"), c.error);
    EXPECT_EQ(done->at("completedSections"), c.completed);
    EXPECT_EQ(requests() - before, c.requests);
    // Cached files are neither replaced nor removed, and nothing is added.
    for (std::size_t i = 0; i < files.size(); ++i) EXPECT_EQ(test::read_file(files[i]), c.cached[i].second);
    EXPECT_EQ(audio_files(), listed);
  }
}

TEST_F(NarrationJobs, AFailureKeepsProgressAndTheSectionsVoicedBeforeIt) {
  const std::size_t before = requests();
  // The second section fails with 429. Two requests in total show that it was not tried again.
  server_->script({pcm_reply(pcm_of(0.5)), test::http_reply(429)});
  ASSERT_TRUE(start(kJob, input({{"Intro", "First part."}, {"Close", "Second part."}})).ok());
  auto failed = finished(kJob);
  ASSERT_TRUE(failed);
  EXPECT_EQ(failed->at("state"), "failed");
  EXPECT_EQ(failed->at("completedSections"), 1);
  EXPECT_EQ(failed->at("error"),
            "Grok narration returned HTTP 429. Check Settings \u2192 Voice and API quota. No automatic retry was made.");
  EXPECT_EQ(requests() - before, 2u);
  EXPECT_EQ(audio_files().size(), 1u);  // the first section's audio only

  // Again, the first section renamed: its audio comes from the cache.
  server_->script({pcm_reply(pcm_of(1.0))});
  // One reply is enough here: 0.5 seconds come from the cache and 1.0 from the service, which
  // gives the 1.5 seconds and the third request checked below.
  ASSERT_TRUE(start(kSecondJob, input({{"Opening", "First part."}, {"Close", "Second part."}})).ok());
  auto done = finished(kSecondJob);
  ASSERT_TRUE(done);
  ASSERT_EQ(done->at("state"), "completed") << done->dump();
  EXPECT_EQ(requests() - before, 3u);
  EXPECT_EQ(done->at("asset").at("durationSeconds"), 1.5);
  EXPECT_EQ(done->at("asset").at("sections")[0].at("title"), "Opening");
}

TEST_F(NarrationJobs, CancellingTheRunOrDeletingTheKeyMidRequestEndsCancelled) {
  // The key case has to come last, since it leaves the store without a key and a job started after
  // it would fail for that reason.
  for (const bool by_key : {false, true}) {
    SCOPED_TRACE(by_key ? "key deleted" : "run cancelled");
    if (by_key) {
      // A fresh run: the first one's flag stays set.
      run.reset();
      // The current epoch is read, not renewed: ready(true) would begin another one.
      auto epoch = mcp->status()->epoch;
      auto lease = ai->reserve("req-1", owner, epoch);
      ASSERT_TRUE(lease) << lease.error().text();
      run.emplace(std::move(*lease));
    }
    const std::string id = by_key ? kSecondJob : kJob;
    // The reply never comes, so the job can end only through the cancellation.
    server_->script({test::kNeverAnswer});
    const std::size_t before = requests();
    ASSERT_TRUE(start(id, input({{"Intro", by_key ? "Slow two." : "Slow one."}})).ok());
    // Waiting until the request has arrived makes sure that the cancellation meets a job in the
    // middle of a request and not one that has yet to send it.
    ASSERT_TRUE(server_->wait_for_requests(before + 1, std::chrono::seconds(10)));
    if (by_key) {
      ASSERT_TRUE(settings->delete_key(Provider::Grok));
    } else {
      // Only the run is cancelled here; the other branch leaves the run alone and reaches the job
      // through the settings and the registry they share.
      ai->cancel(std::string("req-1"));
    }
    auto done = finished(id);
    ASSERT_TRUE(done);
    EXPECT_EQ(done->at("state"), "cancelled");
    EXPECT_EQ(done->at("error"), "Operation cancelled");
    EXPECT_FALSE(fs::exists(audio() / (id + ".wav")));
  }
}

TEST_F(NarrationJobs, OnlyTheStartingTurnInItsEpochReadsAJob) {
  server_->script({pcm_reply(pcm_of(0.5))});
  ASSERT_TRUE(start(kJob, input({{"Intro", "Short."}})).ok());
  // The job is finished first, so the refusals below depend on who asks and not on its progress.
  ASSERT_TRUE(finished(kJob));
  const Json not_main = NativeError::invalid("Narration requires the main app").to_json();
  const Json foreign = NativeError::invalid("This narration job belongs to another conversation.").to_json();
  auto other = owner;
  // One differing field is enough to make it another owner; the paths and the conversation stay
  // the same.
  other.document_id = "doc-2";
  EXPECT_EQ(poll(kJob, owner, "browser-controls").error(), not_main);
  EXPECT_EQ(poll(kJob, owner, "").error(), not_main);
  EXPECT_EQ(start(kSecondJob, input({{"Intro", "Short."}}), "").error(), not_main);
  EXPECT_EQ(poll(kJob, other).error(), foreign);
  // An unknown job gets the same answer as one of another conversation. It also shows that the
  // start refused just above registered nothing.
  EXPECT_EQ(poll(kSecondJob, owner).error(), foreign);
  // The rightful owner can still read the record, so the refused polls changed nothing.
  EXPECT_TRUE(poll(kJob, owner).ok());
  // The interface declared itself ready again: the same owner no longer reads it.
  ASSERT_TRUE(mcp->ready(true));
  EXPECT_EQ(poll(kJob, owner).error(), foreign);
}

TEST_F(NarrationJobs, RefusedStartsRegisterNothing) {
  const Json sections = input({{"Intro", "Hi."}});
  EXPECT_EQ(start("0F8FAD5B-D9CB-469F-A165-70867728950E", sections).error(),
            NativeError::invalid("Invalid narration job ID.").to_json());
  // A copy is changed, because `sections` is used again for the valid request at the end.
  Json unknown = sections;
  unknown["speed"] = 2;
  EXPECT_EQ(start(kJob, unknown).error().at("code"), "invalid_argument");
  // Another request id names no active run.
  auto stranger = test::dispatch_and_wait(
      handlers, ctx, "narration_generate",
      {{"owner", owner_json(owner)}, {"requestId", "req-2"}, {"jobId", kJob}, {"input", sections}});
  EXPECT_EQ(stranger.error().at("code"), "cancelled");
  // After three refused starts the ID is still unknown, and the last start in this test can use
  // it.
  EXPECT_EQ(poll(kJob, owner).error(),
            NativeError::invalid("This narration job belongs to another conversation.").to_json());
  // The seven-field array form is the same request.
  const Json array{"grok", "Tour", "grok-tts", "eve", "en", "slow", sections.at("sections")};
  server_->script({pcm_reply(pcm_of(0.5))});
  ASSERT_TRUE(start(kJob, array).ok());
  auto done = finished(kJob);
  ASSERT_TRUE(done);
  EXPECT_EQ(done->at("state"), "completed");
}

}  // namespace
}  // namespace velmar
