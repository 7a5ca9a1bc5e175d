// Renaming a Project that holds 1,000 documents, as one journalled
// transaction with its app-state commit, beside `mv` of the same folder plus
// one atomic write of appstate.json (temporary file, flush, rename, folder
// flush): the floor of moving the folder and committing the state.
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
#include <string>
#include <vector>

#include "fs/revision.hpp"
#include "layout_relocation/directory_relocation.hpp"
#include "project_layout/layout_marker.hpp"
#include "support/system_temp_dir.hpp"

namespace fs = std::filesystem;
using namespace velmar;
using Clock = std::chrono::steady_clock;

// Times relocate_project_directory_v2 against a spawned mv plus atomic_write, taking turns on one
// folder, and prints both medians and their ratio. Each run renames the folder forward, has the
// peer rename it back under the clock, then moves it forward again untimed. The folder's name and
// the app state carry over from run to run, so the request is built anew each time, before its
// clock starts.
extern char** environ;

namespace {

constexpr int kDocuments = 1000;
constexpr int kRuns = 7;

// Sorts its own copy, so the caller's order stays. It needs at least one value: 7 runs give index
// 3, the fourth smallest, and an even count would give the upper of the two middle values.
double median_ms(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

double since_ms(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void write_text(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

// What a bare program does to replace a file durably.
void atomic_write(const fs::path& path, const std::string& text) {
  // The temporary file sits beside its target because a rename works only within one filesystem.
  const fs::path temp = path.parent_path() / ".appstate.tmp";
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  // A short write counts as a failure, since the rename below would put a cut-off file in place.
  // The flush comes first so that the new name does not reach the disk ahead of its data.
  if (fd < 0 || ::write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size()) || ::fsync(fd) != 0) std::exit(1);
  ::close(fd);
  if (::rename(temp.c_str(), path.c_str()) != 0) std::exit(1);
  // Flushing the file does not cover its name; the rename lasts through a crash only once the
  // folder itself is flushed.
  int dir = ::open(path.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ::fsync(dir);
  ::close(dir);
}

void run_mv(const fs::path& from, const fs::path& to) {
  std::string a = from.string(), b = to.string();
  // With -T the destination is the new name itself; without it, mv would put the source inside a
  // folder already standing there.
  const char* argv[] = {"mv", "-T", a.c_str(), b.c_str(), nullptr};
  pid_t pid;
  if (posix_spawnp(&pid, "mv", nullptr, nullptr, const_cast<char**>(argv), environ) != 0) std::exit(1);
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) std::exit(1);
}

}  // namespace

int main() {
  std::string pattern = (system_temp_dir() / "velmar-relocation-bench-XXXXXX").string();
  if (!mkdtemp(pattern.data())) return 1;
  const fs::path base = fs::canonical(pattern);
  const fs::path root = base / "Velmar";
  const fs::path app_state = base / "appstate.json";
  const std::array<std::string, 2> names{"Plans -- Project", "Plans renamed -- Project"};
  fs::create_directories(root / names[0]);
  write_text(root / names[0] / ".velmar-project.json",
             project_layout::marker_bytes(project_layout::LayoutMarkerKind::Project, "plans").value());
  for (int i = 0; i < kDocuments; ++i)
    write_text(root / names[0] / ("note " + std::to_string(i) + ".md"), "# Note " + std::to_string(i) + "\n\nSome text.\n");
  write_text(app_state, R"({"run":0})");

  std::vector<double> ours, floor;
  for (int run = 0; run < kRuns; ++run) {
    const fs::path from = root / names[run % 2];
    layout_relocation::DirectoryRelocationRequest r;
    r.root = root;
    r.id = "plans";
    r.expected_entry_token = entry_token(from).value();
    r.new_folder_name = names[(run + 1) % 2];
    r.app_state_path = app_state;
    // The peer's atomic_write changes this file in every run, so a revision read once before the
    // loop would be stale from run 1 on.
    r.expected_app_state_revision = revision_for_file(app_state).value();
    r.app_state_text = R"({"run":)" + std::to_string(run + 1) + "}";
    auto start = Clock::now();
    auto moved = layout_relocation::relocate_project_directory_v2(r);
    ours.push_back(since_ms(start));
    if (!moved.ok()) {
      std::fprintf(stderr, "relocation failed: %s\n", moved.error().text().c_str());
      return 1;
    }
    // The peer moves it back the same way a script would.
    start = Clock::now();
    run_mv(root / names[(run + 1) % 2], from);
    atomic_write(app_state, R"({"peer":)" + std::to_string(run) + "}");
    floor.push_back(since_ms(start));
    // The next run starts from names[(run + 1) % 2], but the peer has just restored the old name.
    // Without this untimed move, entry_token would look for a folder that is not there.
    run_mv(from, root / names[(run + 1) % 2]);
  }
  const double a = median_ms(ours), b = median_ms(floor);
  std::printf("rename a Project of %d documents: journalled relocation %.2f ms, mv + atomic appstate.json write %.2f ms, "
              "ratio %.1f\n",
              kDocuments, a, b, a / b);
  fs::remove_all(base);
  return 0;
}
