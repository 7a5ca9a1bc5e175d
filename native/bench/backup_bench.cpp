// A backup of 10,000 notes (64 MB) against `zip -q -r` of the same folder,
// the sides taking turns. Ours also flushes the archive and reads it back
// before publishing it.
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "backup/backup_engine.hpp"
#include "bench_peers.hpp"
#include "bench_timing.hpp"
#include "support/system_temp_dir.hpp"

namespace fs = std::filesystem;
using namespace velmar;

int main() {
  constexpr int kFiles = 10000;
  constexpr std::size_t kFileBytes = 64'000'000 / kFiles;
  const fs::path dir = system_temp_dir() / ("velmar-backup-bench-" + std::to_string(::getpid()));
  const fs::path library = dir / "Library";
  const auto paths = bench::write_library(library, kFiles, kFileBytes);
  auto clear = [&] {
    fs::remove(dir / "ours.zip");
    fs::remove(dir / "peer.zip");
    ::sync();
  };
  auto [ours, peer] = bench::paired_median_ms(
      3,
      [&] {
        std::vector<GrantedPath> files;
        for (const auto& p : paths) files.push_back(open_parent_by_path(p).value());
        auto done = backup::create_backup(files, open_parent_by_path(dir / "ours.zip").value(), [](const auto&) {});
        if (!done) {
          std::fprintf(stderr, "backup failed: %s\n", done.error().text().c_str());
          std::exit(1);
        }
      },
      [&] { bench::spawn_quiet({"zip", "-q", "-r", (dir / "peer.zip").string(), library.string()}); }, clear);
  std::printf("Backups (%d files, %zu MB)\n", kFiles, kFiles * kFileBytes / 1'000'000);
  bench::report("backup (flushed and read back)", ours, "zip -q -r", peer);
  fs::remove_all(dir);
  return 0;
}
