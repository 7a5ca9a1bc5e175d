// The organize recovery copy of a 10,000-file / 64 MB library against
// `cp -a` of the same folder, the sides taking turns. Ours also flushes
// every copied file and folder, puts the times back and hashes the whole
// copy to prove it equal to the library's manifest.
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "bench_peers.hpp"
#include "bench_timing.hpp"
#include "layout_relocation/recovery_manifest.hpp"
#include "organize/recovery_copy.hpp"
#include "support/system_temp_dir.hpp"

namespace fs = std::filesystem;
using namespace velmar;

int main() {
  constexpr int kFiles = 10000;
  constexpr std::size_t kFileBytes = 64'000'000 / kFiles;
  const fs::path dir = system_temp_dir() / ("velmar-organize-bench-" + std::to_string(::getpid()));
  const fs::path library = dir / "Velmar";
  bench::write_library(library, kFiles, kFileBytes);
  auto manifest = layout_relocation::capture_recovery_manifest(library);
  if (!manifest) {
    std::fprintf(stderr, "manifest failed: %s\n", manifest.error().text().c_str());
    return 1;
  }
  auto clear = [&] {
    for (const auto& e : fs::directory_iterator(dir))
      if (e.path() != library) fs::remove_all(e.path());
    ::sync();
  };
  auto [ours, peer] = bench::paired_median_ms(
      3,
      [&] {
        auto copy = organize::create_recovery_copy(library, *manifest, "{}");
        if (!copy) {
          std::fprintf(stderr, "recovery copy failed: %s\n", copy.error().text().c_str());
          std::exit(1);
        }
        copy->keep = true;  // removed untimed
      },
      [&] { bench::spawn_quiet({"cp", "-a", library.string(), (dir / "peer").string()}); }, clear);
  std::printf("Organize recovery copy (%d files, %zu MB)\n", kFiles, kFiles * kFileBytes / 1'000'000);
  bench::report("recovery copy (flushed and verified)", ours, "cp -a", peer);
  fs::remove_all(dir);
  return 0;
}
