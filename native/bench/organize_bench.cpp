// Organize in the core against `cp -a` of the same folder, the sides taking
// turns:
// - the recovery copy alone of a 10,000-file / 64 MB library: ours also
//   hashes the bytes as it copies them, flushes the copy, puts the times
//   back and proves it equal to the library's manifest;
// - the core's share of Organize from the window for a 2,000-note library
//   waiting to be organized (twenty plain Folders moved into one new
//   Project): the page's inventory of the notes that may mention a moved
//   Folder, then the organize itself, with the time each phase the page is
//   told about began, so it can be read beside the web bench.
// BENCH_ROUNDS (3) sets the rounds of each; BENCH_ONLY=organize or copy runs
// only that one. BENCH_BUSY=1 has a child leave 64 MB of unwritten data on
// the same file system just before each timed run, ours and the peer's
// alike, as a build beside does.
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string_view>

#include "bench_peers.hpp"
#include "bench_timing.hpp"
#include "fs/granted_path.hpp"
#include "fs/revision.hpp"
#include "layout_relocation/recovery_manifest.hpp"
#include "organize/organize_commands.hpp"
#include "organize/organize_driver.hpp"
#include "organize/recovery_copy.hpp"
#include "support/system_temp_dir.hpp"
#include "transfer/inventory.hpp"

namespace fs = std::filesystem;
using namespace velmar;

namespace {

int rounds() {
  const char* set = std::getenv("BENCH_ROUNDS");
  return set ? std::max(1, std::atoi(set)) : 3;
}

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
      rounds(),
      [&] {
        RevisionCache revisions;
        auto copy = organize::create_recovery_copy(library, *manifest, "{}", revisions);
        if (!copy) {
          std::fprintf(stderr, "recovery copy failed: %s\n", copy.error().text().c_str());
          std::exit(1);
        }
        if (auto flushed = organize::wait_recovery_copy_flushed(*copy); !flushed) {
          std::fprintf(stderr, "recovery copy flush failed: %s\n", flushed.error().text().c_str());
          std::exit(1);
        }
        copy->keep = true;  // removed untimed
      },
      [&] { bench::spawn_quiet({"cp", "-a", library.string(), (dir / "peer").string()}); },
      [&] {
        clear_beside(dir, library);
        bench::maybe_busy(dir);
      });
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

// The page's inventory of the notes that may mention a moved Folder, as
// Organize sends it just before the organize, which is handed what it read.
void page_inventory(const fs::path& dir, organize::OrganizeRequest& request) {
  std::vector<std::string> moved;
  for (const auto& g : request.groups) moved.push_back(g.source_path);
  KeptReads reads;
  auto root = open_granted(dir, request.root);
  auto listed = root ? transfer::list_markdown_inventory_paths_mentioning(*root, moved, &reads)
                     : Result<std::vector<fs::path>, NativeError>(fail(std::move(root).error()));
  if (!listed) {
    std::fprintf(stderr, "inventory failed: %s\n", listed.error().text().c_str());
    std::exit(1);
  }
  request.kept_reads = std::make_shared<const KeptReads>(std::move(reads));
}

int whole_organize(const fs::path& dir) {
  organize::install_organize_recovery();
  const fs::path library = dir / "Velmar", source = dir / "Source";
  fs::create_directories(dir);
  std::vector<double> inventories, ours, peer;
  std::map<std::string, std::vector<double>> phases;
  for (int round = 0; round < rounds(); ++round) {
    clear_beside(dir, fs::path());
    auto request = pending_library(dir);
    ::sync();
    bench::maybe_busy(dir);
    inventories.push_back(bench::time_ms([&] { page_inventory(dir, request); }));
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
    bench::maybe_busy(dir);
    peer.push_back(bench::time_ms([&] { bench::spawn_quiet({"cp", "-a", source.string(), library.string()}); }));
  }
  std::vector<double> both;
  for (std::size_t i = 0; i < ours.size(); ++i) both.push_back(inventories[i] + ours[i]);
  std::printf("Organize in the core (2000 notes in 20 Folders moved into a new Project)\n");
  std::printf("  %-28s    %7.1f ms\n", "page's inventory", bench::median(inventories));
  for (const char* phase : {organize::kCheckingLibraryStarted, organize::kRecoveryCopyStarted,
                            organize::kRecoveryCopyComplete, organize::kMutationStarted})
    std::printf("  %-28s at %7.1f ms\n", phase, bench::median(phases[phase]));
  bench::report("organize (copied, verified, moved, committed)", bench::median(ours), "cp -a", bench::median(peer));
  bench::report("inventory and organize", bench::median(both), "cp -a", bench::median(peer));
  return 0;
}

}  // namespace

int main() {
  const fs::path dir = system_temp_dir() / ("velmar-organize-bench-" + std::to_string(::getpid()));
  const char* only = std::getenv("BENCH_ONLY");
  int rc = 0;
  if (!only || std::string_view(only) == "organize") rc = whole_organize(dir / "whole");
  if (rc == 0 && (!only || std::string_view(only) == "copy")) rc = recovery_copy_alone(dir / "copy");
  fs::remove_all(dir);
  return rc;
}
