// Organize in the core against `cp -a` of the same folder, the sides taking
// turns:
// - the recovery copy alone of a 10,000-file / 64 MB library: ours also
//   hashes the bytes as it copies them, flushes the copy, puts the times
//   back and proves it equal to the library's manifest;
// - the whole organize of a 2,000-note library waiting to be organized
//   (twenty plain Folders moved into one new Project), with the time each
//   phase the page is told about began, so the core's share of Organize
//   from the window can be read beside the web bench.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>

#include "bench_peers.hpp"
#include "bench_timing.hpp"
#include "fs/revision.hpp"
#include "layout_relocation/recovery_manifest.hpp"
#include "organize/organize_commands.hpp"
#include "organize/organize_driver.hpp"
#include "organize/recovery_copy.hpp"
#include "support/system_temp_dir.hpp"

namespace fs = std::filesystem;
using namespace velmar;

namespace {

void clear_beside(const fs::path& dir, const fs::path& keep) {
  for (const auto& e : fs::directory_iterator(dir))
    if (e.path() != keep) fs::remove_all(e.path());
  ::sync();
}

int recovery_copy_alone(const fs::path& dir) {
  constexpr int kFiles = 10000;
  constexpr std::size_t kFileBytes = 64'000'000 / kFiles;
  const fs::path library = dir / "Velmar";
  bench::write_library(library, kFiles, kFileBytes);
  auto manifest = layout_relocation::capture_recovery_manifest(library);
  if (!manifest) {
    std::fprintf(stderr, "manifest failed: %s\n", manifest.error().text().c_str());
    return 1;
  }
  auto [ours, peer] = bench::paired_median_ms(
      3,
      [&] {
        RevisionCache revisions;
        auto copy = organize::create_recovery_copy(library, *manifest, "{}", revisions);
        if (!copy) {
          std::fprintf(stderr, "recovery copy failed: %s\n", copy.error().text().c_str());
          std::exit(1);
        }
        copy->keep = true;  // removed untimed
      },
      [&] { bench::spawn_quiet({"cp", "-a", library.string(), (dir / "peer").string()}); },
      [&] { clear_beside(dir, library); });
  std::printf("Organize recovery copy (%d files, %zu MB)\n", kFiles, kFiles * kFileBytes / 1'000'000);
  bench::report("recovery copy (flushed and verified)", ours, "cp -a", peer);
  return 0;
}

// Twenty plain Folders of a hundred small notes each at the library root,
// and the request that moves them all into a new Project.
organize::OrganizeRequest pending_library(const fs::path& dir) {
  const fs::path root = dir / "Velmar", project = root / "Work -- Project";
  organize::OrganizeRequest r;
  r.root = root;
  r.projects = {{"work", project.string()}};
  for (int f = 0; f < 20; ++f) {
    const std::string name = "Folder " + std::to_string(f) + " -- Folder";
    fs::create_directories(root / name);
    for (int n = 0; n < 100; ++n) {
      const int i = f * 100 + n;
      std::ofstream(root / name / ("Note " + std::to_string(i) + ".md"), std::ios::binary)
          << "# Note " << i << "\n\nA small note with a line of text, number " << i << ".\n";
    }
  }
  for (int f = 0; f < 20; ++f) {
    const std::string name = "Folder " + std::to_string(f) + " -- Folder";
    r.groups.push_back({"group-" + std::to_string(f), (root / name).string(), (project / name).string(), "work",
                        entry_token(root / name).value()});
  }
  r.expected_root_entry_token = entry_token(root).value();
  const std::string old_state = R"({"layout":"pending"})";
  r.app_state_path = dir / "appstate.json";
  std::ofstream(r.app_state_path, std::ios::binary) << old_state;
  r.expected_app_state_revision = revision_for_bytes(old_state);
  r.app_state_text = R"({"layout":"organized"})";
  return r;
}

int whole_organize(const fs::path& dir) {
  organize::install_organize_recovery();
  const fs::path library = dir / "Velmar", source = dir / "Source";
  fs::create_directories(dir);
  std::vector<double> ours, peer;
  std::map<std::string, std::vector<double>> phases;
  for (int round = 0; round < 3; ++round) {
    clear_beside(dir, fs::path());
    auto request = pending_library(dir);
    ::sync();
    const auto start = std::chrono::steady_clock::now();
    auto since = [&] { return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count(); };
    auto done = organize::organize_project_layout_with_progress(
        std::move(request), [&](std::string_view phase) { phases[std::string(phase)].push_back(since()); });
    ours.push_back(since());
    if (!done) {
      std::fprintf(stderr, "organize failed: %s\n", done.error().text().c_str());
      return 1;
    }
    clear_beside(dir, fs::path());
    pending_library(dir);
    fs::rename(library, source);
    ::sync();
    peer.push_back(bench::time_ms([&] { bench::spawn_quiet({"cp", "-a", source.string(), library.string()}); }));
  }
  std::printf("Organize in the core (2000 notes in 20 Folders moved into a new Project)\n");
  for (const char* phase : {organize::kCheckingLibraryStarted, organize::kRecoveryCopyStarted,
                            organize::kRecoveryCopyComplete, organize::kMutationStarted})
    std::printf("  %-28s at %7.1f ms\n", phase, bench::median(phases[phase]));
  bench::report("organize (copied, verified, moved, committed)", bench::median(ours), "cp -a", bench::median(peer));
  return 0;
}

}  // namespace

int main() {
  const fs::path dir = system_temp_dir() / ("velmar-organize-bench-" + std::to_string(::getpid()));
  int rc = whole_organize(dir / "whole");
  if (rc == 0) rc = recovery_copy_alone(dir / "copy");
  fs::remove_all(dir);
  return rc;
}
