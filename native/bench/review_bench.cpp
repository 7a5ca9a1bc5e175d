// The review of a workspace copy after 100 changed files beside
// `git status --porcelain` on the same tree, warm cache, medians of several
// runs. A copy holds at most 2,000 files, so that is the tree's size.
#include <fcntl.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench_peers.hpp"
#include "bench_timing.hpp"
#include "coding_review/limits.hpp"
#include "coding_review/review.hpp"
#include "fs/revision.hpp"
#include "support/system_temp_dir.hpp"
#include "support/unique_fd.hpp"

namespace fs = std::filesystem;
using namespace velmar;

namespace {

constexpr int kRuns = 7;
constexpr int kChanged = 100;

fs::path source_file(const fs::path& root, int i) {
  return root / ("pkg" + std::to_string(i / 100)) / ("mod" + std::to_string(i % 100) + ".js");
}

}  // namespace

int main() {
  std::string pattern = (fs::canonical(system_temp_dir()) / "velmar-review-bench-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) return 1;
  const fs::path root = pattern;
  const fs::path project = root / "project", baseline = root / "baseline";
  const int files = static_cast<int>(coding_review::kMaxFiles);

  coding_review::BaselineMap map;
  for (int i = 0; i < files; ++i) {
    const std::string text = bench::note(static_cast<std::uint64_t>(i), 2048);
    for (const fs::path& copy : {project, baseline}) {
      fs::create_directories(source_file(copy, i).parent_path());
      std::ofstream(source_file(copy, i), std::ios::binary) << text;
    }
    map.emplace(fs::relative(source_file(project, i), project).string(), revision_for_bytes(text));
  }
  const std::string dir = project.string();
  bench::spawn_quiet({"git", "-C", dir, "init", "-q"});
  bench::spawn_quiet({"git", "-C", dir, "add", "-A"});
  bench::spawn_quiet({"git", "-C", dir, "-c", "user.name=bench", "-c", "user.email=bench@localhost", "commit", "-qm", "base"});
  for (int i = 0; i < kChanged; ++i)
    std::ofstream(source_file(project, i * (files / kChanged)), std::ios::app) << "\n// changed\n";

  UniqueFd p(::open(project.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  UniqueFd b(::open(baseline.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  // The git folder is not part of a copy; it is left out as the review
  // leaves out every `.git`.
  std::size_t listed = 0;
  auto [ours, theirs] = bench::paired_median_ms(
      kRuns,
      [&] {
        auto r = coding_review::review({p.get(), project, b.get(), baseline}, map);
        if (!r) {
          std::fprintf(stderr, "review failed: %s\n", r.error().text().c_str());
          std::exit(1);
        }
        listed = r->review.changes.size();
      },
      [&] { bench::spawn_quiet({"git", "-C", dir, "status", "--porcelain"}); });
  bench::report(("review, 2,000 files, " + std::to_string(listed) + " changed").c_str(), ours,
                "git status --porcelain", theirs);
  fs::remove_all(root);
  return 0;
}
