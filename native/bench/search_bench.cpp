// The query search beside `rg -l -i -j4` (the same four-worker budget) on
// generated trees of 10,000 and 50,000 Markdown files with a warm cache:
// the same query, the same files, medians of several runs, and the peak
// memory the search added.
#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <vector>

#include "search/query_search.hpp"
#include "support/system_temp_dir.hpp"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// For each tree size, generates the files, searches them in turn with search_paths in this process
// and with rg in a child, and prints one row of medians, match count and memory growth. An rg pass
// and a search whose times are dropped come before the measured pairs. Both sizes share one
// process whose peak memory never falls, so the smaller tree goes first: after the larger one, its
// own growth could stay hidden.
extern char** environ;

namespace {

constexpr int kFilesPerFolder = 100;
constexpr int kRuns = 5;
constexpr const char* kQuery = "zephyr ledger";

// About 4 KiB of ASCII prose per file; one file in fifty mentions the query.
void generate(const fs::path& root, int files) {
  // The fixed seed gives the same texts on every call, so results compare between runs of the
  // bench. No word in the list is part of the query, so a match can come only from the line added
  // below.
  std::mt19937 random(42);
  const std::vector<std::string> words = {"plan", "notes", "meeting", "draft", "review", "the", "and", "project",
                                          "timeline", "Budget", "quarterly", "owner", "status", "next", "steps"};
  for (int i = 0; i < files; ++i) {
    // File 12345 goes to group12/folder123: 100 files to a folder and ten folders to a group. The
    // folder is made when its first file comes up, so the files must be written in ascending
    // order.
    const auto dir = root / ("group" + std::to_string(i / kFilesPerFolder / 10)) /
                     ("folder" + std::to_string(i / kFilesPerFolder));
    if (i % kFilesPerFolder == 0) fs::create_directories(dir);
    std::string text = "# Note " + std::to_string(i) + "\n\n";
    while (text.size() < 4096) {
      for (int w = 0; w < 12; ++w) text += words[random() % words.size()] + " ";
      text += "\n";
    }
    // The capitals make the match depend on ignoring case. Remainder 7 of 50 gives 200 matches in
    // 10,000 files and 1,000 in 50,000, which the matches column should show.
    if (i % 50 == 7) text += "The Zephyr Ledger is due.\n";
    std::ofstream(dir / ("note" + std::to_string(i) + ".md"), std::ios::binary) << text;
  }
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

double run_ripgrep(const fs::path& root) {
  const std::string r = root.string();
  // The strings behind these pointers must live until the spawn, hence the named copy of the root
  // path. -F takes the query as plain text, not as a pattern.
  const char* argv[] = {"rg", "-l", "-i", "-F", "-j4", "--no-ignore", "--one-file-system", "--iglob", "*.md",
                        "--iglob", "*.markdown", "-e", kQuery, r.c_str(), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  // The clock starts before the spawn, so rg's process start-up counts towards its time.
  const auto start = Clock::now();
  pid_t pid;
  if (posix_spawnp(&pid, "rg", &actions, nullptr, const_cast<char**>(argv), environ) != 0) {
    std::fprintf(stderr, "search bench: rg (ripgrep) is not installed\n");
    std::exit(1);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  posix_spawn_file_actions_destroy(&actions);
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

std::size_t run_search(const fs::path& root, double& ms) {
  const auto start = Clock::now();
  auto reply = velmar::search::search_paths("bench", {root.string()}, kQuery);
  ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  if (!reply.ok()) {
    std::fprintf(stderr, "search bench: %s\n", reply.error().text().c_str());
    std::exit(1);
  }
  // A search that stopped early is still timed and counted; the message on stderr tells that its
  // row covers less than the whole tree.
  if ((*reply).contains("stopReason"))
    std::fprintf(stderr, "search bench: stopped early (%s)\n", (*reply)["stopReason"].get<std::string>().c_str());
  return (*reply)["results"].size();
}

long peak_kib() {
  // Linux gives this high-water mark in KiB, and RUSAGE_SELF leaves out the rg children.
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

}  // namespace

int main() {
  std::string pattern = (velmar::system_temp_dir() / "velmar-search-bench-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) return 1;
  const fs::path base = pattern;
  std::printf("%-8s %12s %12s %7s %9s %14s\n", "files", "velmar ms", "rg -j4 ms", "ratio", "matches", "peak +MiB");
  for (const int files : {10'000, 50'000}) {
    const auto root = base / std::to_string(files);
    generate(root, files);
    // Warm the page cache and the walk once for both.
    run_ripgrep(root);
    double ms = 0;
    const long before = peak_kib();
    // This first search supplies the match count; its time is overwritten in the loop.
    const auto matches = run_search(root, ms);
    std::vector<double> ours, theirs;
    for (int i = 0; i < kRuns; ++i) {
      run_search(root, ms);
      ours.push_back(ms);
      theirs.push_back(run_ripgrep(root));
    }
    const double a = median(ours), b = median(theirs);
    std::printf("%-8d %12.1f %12.1f %6.2fx %9zu %14.1f\n", files, a, b, a / b, matches,
                static_cast<double>(peak_kib() - before) / 1024.0);
  }
  fs::remove_all(base);
  return 0;
}
