#pragma once
// What the benches that race a command-line peer share: a library of
// prose-like notes, running the peer quietly, and one line per comparison.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "bench_timing.hpp"

extern char** environ;

namespace velmar::bench {

// Prose-like text of `bytes` bytes: words from a small vocabulary, so it
// compresses as notes do.
inline std::string note(std::uint64_t seed, std::size_t bytes) {
  static const char* kWords[] = {"garden", "plan", "the", "tomatoes", "water", "and", "north", "bed",
                                 "seeds",  "week", "of",  "notes",    "light", "soil", "a",     "harvest"};
  std::string text = "# Note " + std::to_string(seed) + "\n\n";
  while (text.size() < bytes) {
    seed = seed * 6364136223846793005ull + 1442695040888963407ull;
    text += kWords[seed >> 60];
    text += (seed >> 56) % 13 == 0 ? ".\n" : " ";
  }
  text.resize(bytes);
  return text;
}

// `files` notes of `bytes` each, a hundred to a folder; their paths.
inline std::vector<std::filesystem::path> write_library(const std::filesystem::path& library, int files,
                                                        std::size_t bytes) {
  std::vector<std::filesystem::path> paths;
  for (int i = 0; i < files; ++i) {
    const auto folder = library / ("Folder " + std::to_string(i / 100));
    std::filesystem::create_directories(folder);
    paths.push_back(folder / ("Note " + std::to_string(i) + ".md"));
    std::ofstream(paths.back(), std::ios::binary) << note(static_cast<std::uint64_t>(i), bytes);
  }
  return paths;
}

// Runs the peer with its standard output discarded and waits for it.
inline void spawn_quiet(std::vector<std::string> args) {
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

// With BENCH_BUSY=1, another program's 64 MB in `dir`, written and not yet
// flushed: what a flush of the whole file system must also wait for.
inline void maybe_busy(const std::filesystem::path& dir) {
  const char* busy = std::getenv("BENCH_BUSY");
  if (!busy || std::string_view(busy) != "1") return;
  spawn_quiet({"dd", "if=/dev/zero", "of=" + (dir / "busy.bin").string(), "bs=1M", "count=64", "status=none"});
}

// Two lines per comparison run in alternating rounds: the medians, and the
// 95th percentiles, each with its ratio.
inline void report_spread(const char* what, const std::vector<double>& ours, const char* peer,
                          const std::vector<double>& theirs) {
  const double m = median(ours), pm = median(theirs);
  const double t = percentile(ours, 0.95), pt = percentile(theirs, 0.95);
  std::printf("%-44s median %9.2f ms   %-34s median %9.2f ms   ratio %.2f\n", what, m, peer, pm, m / pm);
  std::printf("%-44s p95    %9.2f ms   %-34s p95    %9.2f ms   ratio %.2f\n", "", t, "", pt, t / pt);
  std::fflush(stdout);
}

inline void report(const char* what, double ours, const char* peer, double theirs) {
  std::printf("%-44s %9.2f ms   %-34s %9.2f ms   ratio %.2f\n", what, ours, peer, theirs, ours / theirs);
}

}  // namespace velmar::bench
