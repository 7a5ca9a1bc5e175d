// The Socials media upload of a 200 MiB file to the loopback storage fake
// (the presign call answered by the fake posting service) beside `curl -T`
// sending the same file to the same fake, per upload; and the resident
// memory each side grows by while it sends (ours: the process's peak over
// the upload against its size before; curl: its own peak). Ratios are
// printed, never asserted.
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bench_timing.hpp"
#include "cloud/fake_cloud.hpp"
#include "cloud/test_pki.hpp"
#include "fs/grant_registry.hpp"
#include "socials/fake_storage.hpp"
#include "socials/media_upload.hpp"
#include "support/coroutine_frames.hpp"
#include "support/temp_dir.hpp"
#include "support/tls.hpp"

// Uploads one generated file through socials::upload_media and then through a curl child, both to
// the same in-program storage fake, and prints median times, throughput and memory use. main first
// sets up certificates, fakes, file, folder grant and HTTP clients, then ties them together in
// UploadParts, whose callbacks point back at main's locals. Each run resets the peak memory,
// uploads, and waits for the fake to confirm every byte before the other side starts, so a partial
// transfer cannot pass as a fast one. Problems end the program through give_up.
extern char** environ;

namespace asio = boost::asio;
using namespace velmar;

namespace {

constexpr std::uint64_t kMiB = 1'048'576;
constexpr std::uint64_t kFileBytes = 200 * kMiB;
constexpr int kRuns = 3;
constexpr const char* kUploadId = "6f1c2a3b-4d5e-4f60-8a1b-2c3d4e5f6a7b";

// Being noreturn, it can close a function that must return a value, as status_kib does when the
// field is not found.
[[noreturn]] void give_up(const std::string& why) {
  std::fprintf(stderr, "socials upload bench: %s\n", why.c_str());
  std::exit(1);
}

// A field of /proc/self/status in KiB ("VmRSS", "VmHWM").
std::uint64_t status_kib(const std::string& field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line)) {
    // The colon keeps a field from matching a longer name that starts the same way. strtoull skips
    // the blanks and stops at the unit, so "VmRSS:   5120 kB" gives 5120.
    if (line.rfind(field + ":", 0) == 0) return std::strtoull(line.c_str() + field.size() + 1, nullptr, 10);
  }
  give_up("no " + field + " in /proc/self/status");
}

// Starts the peak resident size over again at the current size.
void reset_peak() {
  std::ofstream clear("/proc/self/clear_refs");
  clear << "5";
  if (!clear) give_up("cannot reset the peak resident size");
}

struct CurlRun {
  double ms = 0;
  std::uint64_t peak_kib = 0;
};

// One `curl -T` of `file` to `url`, timed by wall clock around the child
// (its start-up included, a few milliseconds against seconds of transfer).
CurlRun curl_put(const std::string& ca, const std::string& file, const std::string& url) {
  // With --fail an HTTP error becomes a non-zero exit status, which the check after the wait turns
  // into give_up; otherwise curl would exit with 0 on a refused upload.
  std::vector<std::string> args = {"curl", "-s", "--fail", "--cacert", ca, "-A", "Velmar/0.3.1",
                                   "-H", "Content-Type: video/mp4",
                                   // The fake sends no interim 100: curl would wait a second for it.
                                   "-H", "Expect:", "-T", file, "-o", "/dev/null", url};
  // The pointers lead into the strings of args, so args must not change or grow from here until
  // the child has been started.
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  CurlRun out;
  int status = 0;
  struct rusage usage {};
  out.ms = bench::time_ms([&] {
    pid_t pid = 0;
    if (::posix_spawnp(&pid, "curl", nullptr, nullptr, argv.data(), environ) != 0) give_up("curl did not start");
    // wait4 reports the usage of this one child, so each run gets its own peak; RUSAGE_CHILDREN
    // would hold the largest of all children so far.
    if (::wait4(pid, &status, 0, &usage) != pid) give_up("lost the curl child");
  });
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) give_up("curl did not upload the file");
  out.peak_kib = static_cast<std::uint64_t>(usage.ru_maxrss);
  return out;
}

template <class T>
T run_on(asio::io_context& io, std::function<asio::awaitable<T>()> make) {
  // Stays empty when the task throws, because detached drops the exception; the check after
  // io.run() then ends the bench. It also spares T a default constructor.
  std::optional<T> out;
  // An io_context that has run out of work stays stopped, and run() would return at once.
  // Restarting it lets every run share the same context.
  io.restart();
  // The references to make and out hold because io.run() blocks here until the task is over.
  asio::co_spawn(io, [&]() -> asio::awaitable<void> { out.emplace(co_await make()); }, asio::detached);
  io.run();
  if (!out) give_up("the upload task did not end");
  return std::move(*out);
}

}  // namespace

int main() {
  test::TestPki pki;
  if (!pki.ready()) give_up("openssl could not make the certificates");
  auto trusting = tls::client_config_trusting(pki.ca_pem());
  if (!trusting) give_up(trusting.error());
  const auto tls = std::move(trusting).value();
  test::FakeCloud service(pki.server());
  test::FakeStorage storage(pki.server());
  test::TempDir dir;
  const std::string ca = (dir.path() / "ca.pem").string();
  // The temporary stream closes at the end of this statement, so the certificate is on file before
  // curl is told to read it.
  std::ofstream(ca) << pki.ca_pem();

  // Real bytes, not a sparse file, so both sides read what a video would be.
  const auto granted = dir.path() / "granted";
  std::filesystem::create_directories(granted);
  std::filesystem::create_directories(dir.path() / "config");
  std::filesystem::create_directories(dir.path() / "docs");
  const std::string file = (granted / "clip.mp4").string();
  {
    std::ofstream out(file, std::ios::binary);
    std::string block(kMiB, '\0');
    for (std::uint64_t i = 0; i < kFileBytes / kMiB; ++i) {
      // Every 64th byte is set, and the start value moves with the block. Block 3 holds 3, 67, 131
      // and 195 at offsets 0, 64, 128 and 192, then 3 again at 256, so no two of the 200 blocks
      // are alike.
      for (std::size_t j = 0; j < block.size(); j += 64) block[j] = static_cast<char>(i + j);
      out.write(block.data(), static_cast<std::streamsize>(block.size()));
    }
    if (!out) give_up("cannot write the file to upload");
  }
  auto grants = GrantRegistry::load(dir.path() / "config", dir.path() / "docs");
  if (!grants) give_up(grants.error().text());
  // The file lies inside this folder. The grant is made and handed to states before the first
  // upload, since upload_media is given states along with the path.
  if (!(*grants)->grant_trusted_selection(GrantRole::Workspace, granted)) give_up("cannot grant the folder");
  StateRegistry states;
  states.manage(*grants);

  // The upload client's own settings: connect 15 s, no overall limit.
  auto api_built = HttpClientBuilder(*tls).user_agent("Velmar/0.3.1").build();
  auto upload_built = HttpClientBuilder(*tls).user_agent("Velmar/0.3.1").connect_timeout(Millis(15'000)).overall_timeout(std::nullopt).build();
  if (!api_built || !upload_built) give_up("cannot build the HTTP clients");
  const HttpClient api = std::move(api_built).value();
  const HttpClient uploader = std::move(upload_built).value();
  const std::string target = "https://127.0.0.1:" + std::to_string(storage.port()) + "/bucket/clip.mp4";
  const std::string presigned = nlohmann::json{{"uploadUrl", target + "?sig=x"}, {"publicUrl", "https://media.test/m/clip.mp4"}}.dump();
  // Every request to the service gets this same reply. It is held by reference, so presigned must
  // stay alive and unchanged while uploads run.
  service.answer_with([&](const test::SeenRequest&) {
    return test::http_reply(200, {{"Content-Type", "application/json"}}, presigned);
  });

  socials::UploadParts parts;
  parts.api.base_url = service.url("/api/v1");
  // Hands out a pointer to main's own client, so api, like uploader below, must outlive every use
  // of parts.
  parts.api.client = [&]() -> const HttpClient* { return &api; };
  parts.api.require_key = []() -> asio::awaitable<Result<std::string, NativeError>> { co_return std::string("sk_") + std::string(64, 'a'); };
  parts.hosts = socials::DocumentedHosts{".0.0.1", "media.test", storage.port()};
  parts.upload_client = [&]() -> const HttpClient* { return &uploader; };
  std::uint64_t events = 0;
  parts.progress = [&](Json) { ++events; };
  // Runs the job inline on the thread that drives io, so its whole cost falls inside the timed
  // span.
  parts.run_blocking = [](std::function<Result<socials::PreparedMedia, NativeError>()> job)
      -> asio::awaitable<Result<socials::PreparedMedia, NativeError>> { co_return job(); };

  asio::io_context io;
  std::vector<double> ours_ms, curl_ms;
  std::uint64_t ours_growth_kib = 0, curl_peak_kib = 0;
  for (int run = 0; run < kRuns; ++run) {
    // Reset for each run, so the count printed at the end is that of the last upload, not a sum.
    events = 0;
    // The reset must come before the reading of the current size; otherwise the peak could stem
    // from writing the file or from an earlier run.
    reset_peak();
    const std::uint64_t before = status_kib("VmRSS");
    std::optional<Result<Json, NativeError>> answer;
    ours_ms.push_back(bench::time_ms([&] {
      answer = run_on<Result<Json, NativeError>>(io, [&]() { return socials::upload_media(parts, states, file, kUploadId); });
    }));
    if (!*answer) give_up("our upload failed: " + answer->error().text());
    const std::uint64_t peak = status_kib("VmHWM");
    // The values are unsigned, so a peak below the starting size counts as 0 instead of wrapping
    // to a huge number. From 40,000 to 46,144 KiB is a growth of 6,144 KiB, printed as 6.0 MiB.
    // The largest run is kept, not the median.
    ours_growth_kib = std::max(ours_growth_kib, peak > before ? peak - before : 0);
    // Waits outside the timed span, and before curl starts, so that this upload is not taken for
    // curl's.
    auto stored = storage.wait_for_upload(Millis(10'000));
    if (!stored || !stored->complete || stored->body_bytes != kFileBytes) give_up("the fake did not get our whole upload");

    const CurlRun peer = curl_put(ca, file, target);
    curl_ms.push_back(peer.ms);
    curl_peak_kib = std::max(curl_peak_kib, peer.peak_kib);
    stored = storage.wait_for_upload(Millis(10'000));
    if (!stored || !stored->complete || stored->body_bytes != kFileBytes) give_up("the fake did not get curl's whole upload");
  }

  const double ours = bench::median(ours_ms);
  const double peer = bench::median(curl_ms);
  const double mib = static_cast<double>(kFileBytes) / static_cast<double>(kMiB);
  // Throughput divides by seconds: 200 MiB in 500 ms is 400 MiB/s. A time ratio above 1 means that
  // our upload took longer than curl.
  std::printf("socials upload of %.0f MiB to the loopback storage fake (median of %d):\n", mib, kRuns);
  std::printf("  ours %.0f ms (%.0f MiB/s, %llu progress events)  curl -T %.0f ms (%.0f MiB/s)  ratio %.2f\n", ours,
              mib / (ours / 1000.0), static_cast<unsigned long long>(events), peer, mib / (peer / 1000.0), ours / peer);
  std::printf("  resident memory while sending: ours grew by at most %.1f MiB  curl's whole peak %.1f MiB  file %.0f MiB\n",
              static_cast<double>(ours_growth_kib) / 1024.0, static_cast<double>(curl_peak_kib) / 1024.0, mib);
  return 0;
}
