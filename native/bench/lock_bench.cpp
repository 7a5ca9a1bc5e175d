// Locking a 32 MiB document beside Debian's `age` encrypting the same file to
// the same recipient with armour, the two sides taking turns in one run.
// Ours is the whole conversion: read under its revision, encrypt, write
// durably, read back and decrypt to verify, remove the original.
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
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

constexpr int kRuns = 7;
constexpr std::size_t kDocumentBytes = 32u << 20;

// Keeps the identity in memory: the bench measures the file work, not a keyring.
class BenchStore final : public locked::LockedSecretStore {
 public:
  Result<std::optional<locked::WipedBytes>, NativeError> load(locked::LockedSecret secret) override {
    if (secret != locked::LockedSecret::Identity || text_.empty()) return std::optional<locked::WipedBytes>();
    return std::optional(locked::wiped_copy(text_));
  }
  Result<Ok, NativeError> store(locked::LockedSecret secret, std::string_view text) override {
    if (secret == locked::LockedSecret::Identity) text_ = text;
    return Ok{};
  }
  Result<Ok, NativeError> remove(locked::LockedSecret) override { return Ok{}; }

 private:
  std::string text_;
};

int run(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0) return -1;
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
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
  const std::string recipient = locked::recipient_text(identity->recipient());

  const fs::path doc = dir / "Doc.md";
  const fs::path ours_out = dir / "Doc.mdlock";
  const fs::path peer_in = dir / "peer.md";
  const fs::path peer_out = dir / "peer.age";
  std::ofstream(peer_in, std::ios::binary) << text;

  std::vector<double> ours, peer;
  for (int i = 0; i <= kRuns; ++i) {
    std::ofstream(doc, std::ios::binary | std::ios::trunc) << text;
    fs::remove(ours_out);
    fs::remove(peer_out);
    const std::string revision = *revision_for_file(doc);
    auto source = open_parent_by_path(doc);
    auto target = open_parent_by_path(ours_out);
    const double a = time_ms([&] {
      auto done = locked::lock_markdown(*core, *source, revision, *target);
      if (!done) std::fprintf(stderr, "lock failed: %s\n", done.error().message.c_str());
    });
    const double b = time_ms([&] { run({"age", "-a", "-r", recipient, "-o", peer_out.string(), peer_in.string()}); });
    if (i == 0) continue;  // warm-up
    ours.push_back(a);
    peer.push_back(b);
  }
  const double o = bench::median(ours), p = bench::median(peer);
  std::printf("lock a 32 MiB document: velmar %.1f ms, age -a -r %.1f ms, ratio %.2f (goal <= 1.20)\n", o, p, o / p);
  fs::remove_all(dir);
  return 0;
}
