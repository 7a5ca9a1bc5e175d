// Locking a 32 MiB document beside Debian's `age` encrypting the same file to
// the same recipient with armour. Ours is the whole conversion: read under
// its revision, encrypt, write durably, read back and decrypt to verify,
// remove the original.
//
// The figure has to hold on a shared, loaded machine: both sides run on the
// same two CPUs, take turns going first, start with no dirty pages left by
// the other (our flush would otherwise write out age's output too), and the
// figure is the median of the per-pair ratios, printed with the load. The
// CPU-time ratio beside it tells the work apart from the waits (for the
// disk, and for CPUs other processes hold).
#include <sched.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench_timing.hpp"
#include "fs/authorize.hpp"
#include "fs/revision.hpp"
#include "locked/locked_core.hpp"
#include "locked/locked_file_ops.hpp"
#include "support/system_temp_dir.hpp"

namespace fs = std::filesystem;
using namespace velmar;

extern char** environ;

namespace {

using bench::time_ms;

constexpr int kPairs = 21;
constexpr std::size_t kDocumentBytes = 32u << 20;

// Keeps the identity in memory: the bench measures the file work, not a keyring.
class BenchStore final : public locked::LockedSecretStore {
 public:
  Result<std::optional<age::WipedBytes>, NativeError> load(locked::LockedSecret secret) override {
    if (secret != locked::LockedSecret::Identity || text_.empty()) return std::optional<age::WipedBytes>();
    return std::optional(age::wiped_copy(text_));
  }
  Result<Ok, NativeError> store(locked::LockedSecret secret, std::string_view text, locked::StoreMode) override {
    if (secret == locked::LockedSecret::Identity) text_ = text;
    return Ok{};
  }
  Result<Ok, NativeError> remove(locked::LockedSecret) override { return Ok{}; }

 private:
  std::string text_;
};

// Runs the command to its end; answers the CPU time it took in ms, or -1.
double run(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0) return -1;
  int status = 0;
  rusage usage{};
  ::wait4(pid, &status, 0, &usage);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  const auto ms = [](const timeval& t) { return t.tv_sec * 1e3 + t.tv_usec / 1e3; };
  return ms(usage.ru_utime) + ms(usage.ru_stime);
}

double process_cpu_ms() {
  timespec t{};
  ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// Pins this process, and so every child it starts, to the last two CPUs it
// may use (the first ones take most device interrupts); answers them as text.
std::string pin_to_two_cpus() {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (::sched_getaffinity(0, sizeof allowed, &allowed) != 0) return "unpinned";
  cpu_set_t chosen;
  CPU_ZERO(&chosen);
  std::string names;
  for (int cpu = CPU_SETSIZE - 1, taken = 0; cpu >= 0 && taken < 2; --cpu) {
    if (!CPU_ISSET(cpu, &allowed)) continue;
    CPU_SET(cpu, &chosen);
    names = std::to_string(cpu) + (taken++ ? "," : "") + names;
  }
  if (::sched_setaffinity(0, sizeof chosen, &chosen) != 0) return "unpinned";
  return "CPUs " + names;
}

double load_average() {
  double load[1] = {0};
  return ::getloadavg(load, 1) == 1 ? load[0] : -1;
}

}  // namespace

int main() {
  const fs::path dir = system_temp_dir() / ("velmar-lock-bench-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  std::string text;
  text.reserve(kDocumentBytes);
  for (std::size_t line = 0; text.size() < kDocumentBytes; ++line)
    text += "- item " + std::to_string(line) + ": a line of notes that goes on for a while\n";
  text.resize(kDocumentBytes);

  auto core = std::make_shared<locked::LockedFilesCore>(std::make_shared<BenchStore>());
  const auto key = core->setup("2468");
  if (!key) {
    std::fprintf(stderr, "setup failed: %s\n", key.error().message.c_str());
    return 1;
  }
  const auto identity = locked::parse_identity(*key);
  const std::string recipient = age::recipient_text(identity->recipient());

  const fs::path doc = dir / "Doc.md";
  const fs::path ours_out = dir / "Doc.mdlock";
  const fs::path peer_in = dir / "peer.md";
  const fs::path peer_out = dir / "peer.age";
  std::ofstream(peer_in, std::ios::binary) << text;

  const std::string cpus = pin_to_two_cpus();
  // Each side's wall time, and its CPU time beside it.
  struct Sample {
    double wall = 0, cpu = 0;
  };
  const auto lock_ours = [&] {
    const std::string revision = *revision_for_file(doc);
    auto source = open_parent_by_path(doc);
    auto target = open_parent_by_path(ours_out);
    Sample out;
    const double cpu = process_cpu_ms();
    out.wall = time_ms([&] {
      auto done = locked::lock_markdown(*core, *source, revision, *target);
      if (!done) std::fprintf(stderr, "lock failed: %s\n", done.error().message.c_str());
    });
    out.cpu = process_cpu_ms() - cpu;
    return out;
  };
  const auto lock_peer = [&] {
    Sample out;
    out.wall = time_ms([&] { out.cpu = run({"age", "-a", "-r", recipient, "-o", peer_out.string(), peer_in.string()}); });
    if (out.cpu < 0) std::fprintf(stderr, "age failed\n");
    return out;
  };
  const double load_before = load_average();
  std::vector<double> ours, peer, ratios, cpu_ratios;
  for (int i = 0; i <= kPairs; ++i) {
    std::ofstream(doc, std::ios::binary | std::ios::trunc) << text;
    fs::remove(ours_out);
    fs::remove(peer_out);
    ::sync();
    Sample a, b;
    if (i % 2 == 0) {
      a = lock_ours();
      ::sync();
      b = lock_peer();
    } else {
      b = lock_peer();
      ::sync();
      a = lock_ours();
    }
    if (i == 0) continue;  // warm-up
    ours.push_back(a.wall);
    peer.push_back(b.wall);
    ratios.push_back(a.wall / b.wall);
    cpu_ratios.push_back(a.cpu / b.cpu);
  }
  const double load_after = load_average();
  std::printf(
      "lock a 32 MiB document: velmar %.1f ms, age -a -r %.1f ms (medians), ratio %.2f (median of %d pairs, "
      "%.2f-%.2f; goal <= 1.20) on %s, load %.1f-%.1f; CPU time ratio %.2f\n",
      bench::median(ours), bench::median(peer), bench::median(ratios), kPairs,
      *std::min_element(ratios.begin(), ratios.end()), *std::max_element(ratios.begin(), ratios.end()), cpus.c_str(),
      load_before, load_after, bench::median(cpu_ratios));
  fs::remove_all(dir);
  return 0;
}
