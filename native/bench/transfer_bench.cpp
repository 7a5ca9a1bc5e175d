// The transfer archive beside its peers, in one run with the sides taking
// turns: an export of 10,000 Markdown files (64 MB) against `zip -q -r` of
// the same folder, and an inspection of that archive against `unzip -tq`.
// The export also flushes its archive and inspects it again before it
// publishes; the inspection copies the archive into its private snapshot
// and hashes every document as well as inflating it.
#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <vector>

#include "bench_timing.hpp"
#include "fs/revision.hpp"
#include "support/system_temp_dir.hpp"
#include "transfer/export.hpp"
#include "transfer/inspection.hpp"

namespace fs = std::filesystem;
using namespace velmar;

extern char** environ;

namespace {

using bench::time_ms;

constexpr int kFiles = 10000;
constexpr std::size_t kFileBytes = 64'000'000 / kFiles;
constexpr int kRuns = 3;

std::pair<double, double> paired_median_ms(const std::function<void()>& ours, const std::function<void()>& peer) {
  std::vector<double> a, b;
  for (int i = 0; i < kRuns; ++i) {
    a.push_back(time_ms(ours));
    b.push_back(time_ms(peer));
  }
  return {bench::median(std::move(a)), bench::median(std::move(b))};
}

void spawn_quiet(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  pid_t pid;
  if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
    std::perror(argv[0]);
    std::exit(1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  posix_spawn_file_actions_destroy(&actions);
}

void report(const char* what, double ours, const char* peer, double theirs) {
  std::printf("%-44s %9.2f ms   %-20s %9.2f ms   ratio %.2f\n", what, ours, peer, theirs, ours / theirs);
}

// Prose-like text: words from a small vocabulary, so it compresses as
// notes do.
std::string note(std::uint64_t seed) {
  static const char* kWords[] = {"garden", "plan", "the", "tomatoes", "water", "and", "north", "bed",
                                 "seeds",  "week", "of",  "notes",    "light", "soil", "a",     "harvest"};
  std::string text = "# Note " + std::to_string(seed) + "\n\n";
  while (text.size() < kFileBytes) {
    seed = seed * 6364136223846793005ull + 1442695040888963407ull;
    text += kWords[seed >> 60];
    text += (seed >> 56) % 13 == 0 ? ".\n" : " ";
  }
  text.resize(kFileBytes);
  return text;
}

}  // namespace

int main() {
  const fs::path dir = system_temp_dir() / ("velmar-transfer-bench-" + std::to_string(::getpid()));
  const fs::path library = dir / "Library";
  fs::create_directories(library);
  ::setenv("XDG_CACHE_HOME", (dir / "cache").c_str(), 1);
  transfer::ExportRequest request;
  for (int i = 0; i < kFiles; ++i) {
    const fs::path folder = library / ("Folder " + std::to_string(i / 100));
    fs::create_directories(folder);
    const fs::path file = folder / ("Note " + std::to_string(i) + ".md");
    const std::string text = note(static_cast<std::uint64_t>(i));
    std::ofstream(file, std::ios::binary) << text;
    request.preconditions.emplace_back(file, revision_for_bytes(text));
  }
  const std::string state = R"({"schemaVersion":1,"data":{}})";
  request.app_state_path = dir / "appstate.json";
  std::ofstream(request.app_state_path, std::ios::binary) << state;
  request.expected_app_state_revision = revision_for_bytes(state);
  request.portable_app_state_text = state;
  request.roots.push_back({{"library", library.string(), "Library"}, library});

  int run = 0;
  std::string last;
  auto [ours, peer] = paired_median_ms(
      [&] {
        request.destination = dir / ("Export " + std::to_string(run++) + ".velmar");
        auto receipt = transfer::export_transfer_archive(request);
        if (!receipt) {
          std::fprintf(stderr, "export failed: %s\n", receipt.error().text().c_str());
          std::exit(1);
        }
        last = request.destination;
      },
      [&] {
        fs::remove(dir / "peer.zip");
        spawn_quiet({"zip", "-q", "-r", (dir / "peer.zip").string(), library.string()});
      });
  std::printf("Transfer archives (%d files, %zu MB)\n", kFiles, kFiles * kFileBytes / 1'000'000);
  report("export (with flush and re-inspection)", ours, "zip -q -r", peer);

  auto [inspect, test] = paired_median_ms(
      [&] {
        auto inspection = transfer::inspect_transfer_archive_from_path(last, true);
        if (!inspection) {
          std::fprintf(stderr, "inspection failed: %s\n", inspection.error().text().c_str());
          std::exit(1);
        }
      },
      [&] { spawn_quiet({"unzip", "-tq", last}); });
  report("inspection", inspect, "unzip -tq", test);
  fs::remove_all(dir);
  return 0;
}
