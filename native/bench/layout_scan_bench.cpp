// The marker scan of a 10,000-folder library beside `find -name` for the
// marker files on the same tree: the scan reads every marker and sorts its
// report, so `find` is the floor it is measured against.
#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>

#include "project_layout/marker_scan.hpp"
#include "support/system_temp_dir.hpp"

namespace fs = std::filesystem;
using namespace velmar::project_layout;
using Clock = std::chrono::steady_clock;

// Builds a throwaway tree of marked project and group folders, then times the in-process scan and
// a spawned find over it in alternating rounds. Both sides read the same unchanged tree, which is
// removed once the last round ends. The medians of the two lists give the printed ratio, where a
// value above 1 means the scan took longer.
extern char** environ;

namespace {

constexpr int kProjects = 50;
constexpr int kGroupsPerProject = 199;  // 50 × (1 + 199) = 10,000 folders
constexpr int kRuns = 7;

// Creates one level only, so a project must be marked before the groups inside it.
void marked(const fs::path& dir, LayoutMarkerKind kind, const std::string& id) {
  fs::create_directory(dir);
  std::ofstream(dir / marker_file_name(kind), std::ios::binary) << marker_bytes(kind, id).value();
  std::ofstream(dir / "notes.md") << "# notes\n";
}

// Sorts its own copy and needs at least one sample. With 7 runs it takes index 3, the fourth
// smallest; an even count would give the upper of the two middle values.
double median_ms(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

double run_find(const fs::path& root) {
  std::string r = root.string();
  // No shell is involved, so find receives the pattern unexpanded and matches it itself.
  const char* argv[] = {"find", r.c_str(), "-name", ".velmar-*.json", nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  // The clock covers starting the process as well as its walk, up to its exit.
  auto start = Clock::now();
  pid_t pid;
  if (posix_spawnp(&pid, "find", &actions, nullptr, const_cast<char**>(argv), environ) != 0) {
    std::perror("find");
    std::exit(1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  posix_spawn_file_actions_destroy(&actions);
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

}  // namespace

int main() {
  std::string pattern = (velmar::system_temp_dir() / "velmar-scan-bench-XXXXXX").string();
  // mkdtemp replaces the X's in place, so pattern holds the real directory name afterwards.
  if (!mkdtemp(pattern.data())) return 1;
  const fs::path root = fs::canonical(pattern);
  for (int p = 0; p < kProjects; ++p) {
    fs::path project = root / ("P" + std::to_string(p) + " -- Project");
    marked(project, LayoutMarkerKind::Project, "p" + std::to_string(p));
    for (int g = 0; g < kGroupsPerProject; ++g)
      marked(project / ("G" + std::to_string(g) + " -- Folder"), LayoutMarkerKind::Group,
             "g" + std::to_string(p) + "-" + std::to_string(g));
  }

  std::vector<double> scan_ms, find_ms;
  std::size_t listed = 0;
  for (int i = 0; i < kRuns; ++i) {
    auto start = Clock::now();
    auto scan = scan_markers(root);
    scan_ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    if (!scan.ok()) {
      std::fprintf(stderr, "scan failed: %s\n", scan.error().text().c_str());
      return 1;
    }
    // A complete scan lists 50 projects and 9,950 groups, 10,000 in all.
    listed = scan->projects.size() + scan->groups.size();
    find_ms.push_back(run_find(root));
  }
  fs::remove_all(root);

  double ours = median_ms(scan_ms), peer = median_ms(find_ms);
  std::printf("layout marker scan, %zu folders: velmar %.1f ms, find -name %.1f ms, ratio %.2f\n", listed, ours, peer,
              ours / peer);
  return 0;
}
